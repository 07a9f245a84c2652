// What lets a run be split over many processes: statistics saved after the
// fit (--write-stats) or loaded in its place (--read-stats), a run that stops
// after the fit (--fit-only), and a block phase restricted to some sequences
// (--shard).
#ifndef ZELVAR_APP_SPLIT_RUN_H
#define ZELVAR_APP_SPLIT_RUN_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "app/options.h"
#include "app/shard.h"
#include "data/methyl_list.h"
#include "io/file_guard.h"
#include "stats/global_statistics.h"
#include "stats/stats_file.h"

namespace zelvar {

class SplitRun {
public:
    explicit SplitRun(const Options& options) : options_(options) {}

    // Before anything is read or written: checks the option combination,
    // reads the --shard list and the --read-stats file into stats, and
    // gives the files it reads to the guard. The reason when the run cannot
    // go on, or "".
    std::string start(GlobalStatistics& stats, FileGuard& guard);

    // Called for every loaded block: counts the input's sites and names, and
    // says whether the run has to keep the block (a run with loaded
    // statistics holds only the blocks of its shard).
    bool keeps(const MethylList& block);

    // After loading: fits the statistics, or announces the loaded ones and
    // checks them against the input; then writes --write-stats, which the
    // guard checks again, and leaves only the blocks that the block phase
    // models (those of the shard, or all). The reason when the run cannot go
    // on, or "".
    std::string statistics(std::vector<MethylList>& blocks, GlobalStatistics& stats,
                           FileGuard& guard);

private:
    void keep_modelled(std::vector<MethylList>& blocks) const;
    FitSettings run_settings() const;
    FitSettings within_shard(const FitSettings& fit) const;

    const Options& options_;
    Shard shard_;
    FitSettings loaded_;
    uint64_t sites_ = 0;
    std::vector<SequenceRun> sequences_;
    std::set<std::string> names_;  // sequence names of the whole input
};

}  // namespace zelvar

#endif
