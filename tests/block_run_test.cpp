// The threads over blocks, on a stand-in model whose blocks finish out of
// order: outputs are written in input order, the work ahead of the writing
// stays within its bound, and a failed write stops new blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <tbb/task_arena.h>

#include "app/block_run.h"
#include "app/fdr_step.h"
#include "threads/ordered_work.h"

using namespace zelvar;

namespace {

// Shared by every copy of the stand-in model of one run.
struct Record {
    std::atomic<int> started{0};
    std::atomic<long> ahead{0};  // sites started and not yet written
    std::atomic<long> most_ahead{0};
};

// Takes a varying time per block, so that blocks finish out of order;
// rejects blocks named "skip"; block i has one region, UP for odd i.
class StandInModel {
public:
    explicit StandInModel(Record* record) : record_(record) {}

    bool reset(const MethylList& block, const GlobalStatistics&, bool)
    {
        ++record_->started;
        const long now = record_->ahead += static_cast<long>(block_weight(block));
        long most = record_->most_ahead;
        while (now > most && !record_->most_ahead.compare_exchange_weak(most, now)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (block.positions[0] % 7)));
        fault_ = BlockFault();
        if (block.name == "skip")
            fault_ = BlockFault{"a reason", "skip\t1\t2"};
        return block.name != "skip";
    }
    void em(uint32_t, bool) { console_text("."); }
    void fwdbwd() {}
    void posterior() {}
    void dbase(std::ostream& out, const MethylList& block, std::vector<ReportedSite>* sites) const
    {
        out << block.name << '\t' << block.positions[0] << '\n';
        if (sites)
            sites->push_back(ReportedSite{block.positions[0], 0, 0, 0, 0, 1});
    }
    void dregion_ratio(std::ostream& out, const MethylList& block, double,
                       std::vector<ReportedRegion>* regions) const
    {
        const bool up = block.positions[0] / 100 % 2;
        out << block.name << "\t1\t2\t" << (up ? "UP" : "DOWN") << "\t1\t1\n";
        regions->push_back(ReportedRegion{1, 2, up, 1, "1"});
    }

    BlockFault fault_;
    std::vector<double> initial_;
    Table trans_;
    void after_update() {}

private:
    Record* record_;
};

// Block i has i % 5 + 1 sites at position i * 100 and beyond.
std::vector<MethylList> numbered_blocks(size_t n)
{
    std::vector<MethylList> blocks;
    for (size_t i = 0; i < n; ++i) {
        const size_t sites = i % 5 + 1;
        std::vector<uint32_t> positions;
        for (size_t s = 0; s < sites; ++s)
            positions.push_back(static_cast<uint32_t>(i * 100 + s));
        const CountTable one(sites, std::vector<float>{1});
        blocks.emplace_back(i % 9 == 4 ? "skip" : "b", positions, one, one, one, one);
    }
    return blocks;
}

// The bounds as the rule gives them, without the floors that keep a real
// run's threads busy.
BlockCost exact_cost()
{
    BlockCost cost;
    cost.least_window = cost.least_running = cost.least_run = 0;
    return cost;
}

}  // namespace

TEST(BlockRun, OutputsAreWrittenInInputOrderWithTheirCounts)
{
    const std::vector<MethylList> blocks = numbered_blocks(60);
    const GlobalStatistics stats;
    const Options options;
    // Each block alone, then the short blocks in runs of 7 sites or more.
    for (const auto& [jobs, least_run] :
         {std::pair<uint32_t, size_t>{1, 0}, {3, 0}, {8, 0}, {3, 7}, {8, 7}}) {
        SCOPED_TRACE(jobs);
        SCOPED_TRACE(least_run);
        BlockCost cost = exact_cost();
        cost.least_run = least_run;
        Record record;
        std::vector<uint32_t> written;  // indices of the written blocks
        size_t up = 0, skipped = 0;
        run_blocks(
            StandInModel(&record), blocks, stats, options, jobs,
            [&](const BlockOutput& out) {
                record.ahead -= static_cast<long>(out.sites);
                written.push_back(static_cast<uint32_t>(written.size()));
                if (out.modelled) {
                    EXPECT_EQ(out.bases.substr(out.bases.find('\t') + 1),
                              std::to_string((written.size() - 1) * 100) + "\n");
                    EXPECT_EQ(out.console,
                              "construct a probability model\nestimate parameters\n."
                              "identify differentially methylated bases\nidentify "
                              "differentially methylated regions\n");
                } else {
                    EXPECT_EQ(out.skip_reason, "a reason");
                    EXPECT_EQ(out.bases, "");
                    ++skipped;
                }
                up += out.up_regions;
                EXPECT_EQ(out.up_regions + out.down_regions, out.modelled ? 1u : 0u);
                return true;
            },
            cost);
        EXPECT_EQ(written.size(), blocks.size());
        EXPECT_EQ(skipped, 7u);
        EXPECT_EQ(up, 27u);
        // jobs blocks of the largest size, 5 sites, and one run past them.
        EXPECT_LE(record.most_ahead, static_cast<long>(jobs * 5 + 2 * least_run));
    }
}

TEST(BlockRun, AFailedWriteStartsNoFurtherBlock)
{
    const std::vector<MethylList> blocks = numbered_blocks(200);
    const GlobalStatistics stats;
    const Options options;
    for (const size_t least_run : {0, 7})
        for (uint32_t jobs : {1u, 4u}) {
            SCOPED_TRACE(jobs);
            SCOPED_TRACE(least_run);
            BlockCost cost = exact_cost();
            cost.least_run = least_run;
            Record record;
            size_t writes = 0;
            run_blocks(
                StandInModel(&record), blocks, stats, options, jobs,
                [&](const BlockOutput&) { return ++writes < 10; }, cost);
            EXPECT_EQ(writes, 10u);
            // Blocks already started may finish; none is started after the
            // failure, not even within a run.
            EXPECT_LE(record.started, static_cast<int>(10 + jobs * (5 + 2 * least_run)));
        }
}

// A bound on the columns in flight: blocks that reach it run alone, and the
// output is the same.
TEST(BlockRun, AColumnBoundHoldsTheBlocksInFlight)
{
    const std::vector<MethylList> blocks = numbered_blocks(60);
    const GlobalStatistics stats;
    const Options options;
    BlockCost cost = exact_cost();
    cost.most_columns = 3;  // below the largest block, which then runs alone
    Record record;
    size_t written = 0;
    run_blocks(
        StandInModel(&record), blocks, stats, options, 4,
        [&](const BlockOutput& out) {
            record.ahead -= static_cast<long>(out.sites);
            EXPECT_EQ(out.sites, blocks[written].positions.size());
            ++written;
            return true;
        },
        cost);
    EXPECT_EQ(written, blocks.size());
    EXPECT_LE(record.most_ahead, 5);
}

TEST(BlockRun, PerBaseBlocksWeighTheirSpan)
{
    const CountTable one(2, std::vector<float>{1});
    const MethylList near("c", {100, 104}, one, one, one, one);
    const MethylList wrapped("c", {4294967295u, 1}, one, one, one, one);
    BlockCost per_base;
    per_base.per_base = true;
    EXPECT_EQ(per_base.weight(near), 5u);
    EXPECT_EQ(per_base.weight(wrapped), 3u);  // offsets 0 and 2
    EXPECT_EQ(BlockCost().weight(near), 2u);
}

// Short pieces joined into runs: a piece of the least weight or more alone,
// lighter ones until their run reaches it; weight 0 counts 1.
TEST(BlockRun, ShortBlocksAreJoinedIntoRuns)
{
    struct Case {
        std::vector<size_t> weights;
        size_t least;
        std::vector<size_t> first, weight;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3, 4}, 0, {0, 1, 2, 3, 4}, {1, 2, 3, 4}},
        {{1, 2, 3, 4}, 3, {0, 2, 3, 4}, {3, 3, 4}},
        {{2, 9, 1, 1, 0, 5, 1}, 4, {0, 1, 2, 5, 6, 7}, {2, 9, 3, 5, 1}},
        {{3, 3, 3}, 10, {0, 3}, {9}},
        // A piece of exactly the least weight stands alone, and a run that
        // reaches it exactly is closed.
        {{1, 4, 1}, 4, {0, 1, 2, 3}, {1, 4, 1}},
        {{2, 2, 1}, 4, {0, 2, 3}, {4, 1}},
        {{}, 4, {0}, {}},
    };
    for (const Case& c : cases) {
        const PieceRuns runs(c.weights, c.least);
        EXPECT_EQ(runs.first, c.first);
        EXPECT_EQ(runs.weight, c.weight);
    }
}

// While every thread has a piece no thread is idle, so a long block keeps
// its work on its own thread; with fewer pieces than threads the rest are
// idle, and once the work is done every thread counts as idle.
TEST(BlockRun, PiecesSeeWhetherThreadsAreIdle)
{
    if (kPlainThreads)
        GTEST_SKIP() << "the plain threads of ThreadSanitizer builds keep no count";
    struct Case {
        size_t pieces;
        uint32_t jobs;
        uint32_t least;  // idle threads the pieces saw at the fewest
    };
    // A spawned piece counts as running before its thread takes it.
    for (const Case& c : {Case{40, 4, 0}, Case{2, 4, 2}}) {
        SCOPED_TRACE(c.pieces);
        std::mutex mutex;
        uint32_t least = kAllIdle, most = 0;
        run_in_order<int>(
            std::vector<size_t>(c.pieces, 1), SIZE_MAX, SIZE_MAX, 0, c.jobs,
            [&](size_t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                const uint32_t idle = idle_threads();
                std::lock_guard<std::mutex> lock(mutex);
                least = std::min(least, idle);
                most = std::max(most, idle);
                return 0;
            },
            [](int) { return true; });
        EXPECT_EQ(least, c.least);
        EXPECT_LT(most, c.jobs);
        EXPECT_EQ(idle_threads(), kAllIdle);
    }
}

// Pieces of equal weight, as the relabellings run: told as started in index
// order, at most `lanes` at once, handed on in order; what one throws stops
// further pieces from starting and is thrown after the running ones end.
TEST(BlockRun, EqualPiecesStartInOrderAndAFailureStopsTheRest)
{
    const size_t lanes = 3, failing = 5;
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails);
        std::vector<size_t> started, handed_on;
        std::atomic<size_t> running{0}, most{0};
        const auto run = [&] {
            run_in_order<size_t>(
                std::vector<size_t>(12, 1), lanes, lanes, 1, 4,
                [&](size_t k) {
                    most = std::max<size_t>(most, ++running);
                    std::this_thread::yield();
                    --running;
                    if (fails && k == failing)
                        throw std::runtime_error("piece failed");
                    return k;
                },
                [&](size_t k) {
                    handed_on.push_back(k);
                    return true;
                },
                true, [&](size_t k) { started.push_back(k); });
        };
        if (fails)
            EXPECT_THROW(run(), std::runtime_error);
        else
            run();
        for (size_t k = 0; k < started.size(); ++k)
            EXPECT_EQ(started[k], k);
        for (size_t k = 0; k < handed_on.size(); ++k)
            EXPECT_EQ(handed_on[k], k);
        EXPECT_LE(most, lanes);
        if (fails) {
            EXPECT_LT(started.back(), failing + lanes);  // the window past the failed one
            EXPECT_LT(handed_on.size(), failing + 1);
        } else {
            EXPECT_EQ(started.size(), 12u);
            EXPECT_EQ(handed_on.size(), 12u);
        }
    }
}

// Each scheduler keeps its own count: one that ends leaves the pieces of
// another, still running, with theirs (not "all idle").
TEST(BlockRun, SchedulersSideBySideKeepTheirOwnIdleCounts)
{
    if (kPlainThreads)
        GTEST_SKIP() << "the plain threads of ThreadSanitizer builds keep no count";
    std::atomic<bool> other_ended{false};
    uint32_t seen = 0;
    // Isolated, so that its thread never takes the waiting piece below.
    std::thread other([&] {
        tbb::this_task_arena::isolate([] {
            run_in_order<int>(
                std::vector<size_t>(3, 1), SIZE_MAX, SIZE_MAX, 0, 2, [](size_t) { return 0; },
                [](int) { return true; });
        });
        other_ended = true;
    });
    // One piece on 4 threads: 3 idle, also once the other scheduler has ended.
    run_in_order<int>(
        std::vector<size_t>(1, 1), SIZE_MAX, SIZE_MAX, 0, 4,
        [&](size_t) {
            while (!other_ended)
                std::this_thread::yield();
            seen = idle_threads();
            return 0;
        },
        [](int) { return true; });
    other.join();
    EXPECT_EQ(seen, 3u);
    EXPECT_EQ(idle_threads(), kAllIdle);
}

// The start order: the heaviest block of the window first, the first of
// equal ones; the window holds the blocks from the next to write on that fit
// the budget together, the next one always; a block starts only beside
// running ones that leave it room in the running budget.
TEST(BlockRun, TheLongestBlocksOfTheWindowStartFirst)
{
    const size_t none = WorkWindow::kNone, any = SIZE_MAX;
    struct Case {
        std::vector<size_t> weights;
        size_t budget, running;
        // 's': start, expecting the block (or none); 'w': the next block is
        // written; 'f': block i has finished.
        std::vector<std::pair<char, size_t> > steps;
    };
    const std::vector<Case> cases = {
        {{1, 5, 2, 5, 1},
         100,
         any,
         {{'s', 1}, {'s', 3}, {'s', 2}, {'s', 0}, {'s', 4}, {'s', none}}},
        // Only 3 + 1 fit at first; each write lets the next ones in.
        {{3, 1, 4, 1, 5},
         5,
         any,
         {{'s', 0},
          {'s', 1},
          {'s', none},
          {'w', 0},
          {'s', 2},
          {'s', none},
          {'w', 0},
          {'s', 3},
          {'w', 0},
          {'w', 0},
          {'s', 4}}},
        // A block above the budget enters alone once it is next to write.
        {{2, 9, 2},
         4,
         any,
         {{'s', 0}, {'s', none}, {'w', 0}, {'s', 1}, {'s', none}, {'w', 0}, {'s', 2}}},
        // Running at most 6: beside the 5 only a 1 fits; the 5 and 4 wait
        // for room, and a block above 6 runs alone.
        {{5, 4, 1, 5, 7},
         100,
         6,
         {{'s', 4},
          {'s', none},
          {'f', 4},
          {'s', 0},
          {'s', 2},
          {'s', none},
          {'f', 0},
          {'s', 3},
          {'f', 3},
          {'s', 1},
          {'s', none}}},
    };
    for (const Case& c : cases) {
        WorkWindow window(c.weights, c.budget, c.running);
        for (size_t k = 0; k < c.steps.size(); ++k) {
            SCOPED_TRACE(k);
            const auto [step, block] = c.steps[k];
            if (step == 's')
                EXPECT_EQ(window.start(), block);
            else if (step == 'w')
                window.handed_on();
            else
                window.finished(block);
        }
    }
}

// Relabellings run side by side as far as the memory they hold allows:
// short blocks take every lane the threads and relabellings give; a block
// whose tables fill the room beside the observed run leaves one lane, which
// still runs it.
TEST(RelabelLanes, TheMemoryOfTheBlocksBoundsTheLanes)
{
    const std::vector<MethylList> short_blocks = numbered_blocks(60);
    const RelabelLanes many = relabel_lanes(short_blocks, 15, 12, 9);
    EXPECT_EQ(many.lanes, 9u);
    EXPECT_EQ(many.cost.most_columns, BlockCost().most_columns);
    EXPECT_EQ(relabel_lanes(short_blocks, 4, 12, 9).lanes, 4u);
    EXPECT_EQ(relabel_lanes(short_blocks, 1, 12, 9).lanes, 1u);
    const size_t sites = 300000;
    std::vector<uint32_t> positions;
    for (size_t s = 0; s < sites; ++s)
        positions.push_back(static_cast<uint32_t>(100 + 2 * s));
    const CountTable three(sites, std::vector<float>{1, 2, 3});
    const std::vector<MethylList> long_block{
        MethylList("c", positions, three, three, three, three)};
    const RelabelLanes one = relabel_lanes(long_block, 15, 12, 9);
    EXPECT_EQ(one.lanes, 1u);
    EXPECT_GE(one.cost.most_columns, sites);
}
