// The list of subscribers that receives every block's output: each
// subscriber takes each block in the order they were added, also once one
// of them has failed, so that both reports see every block they were given,
// and the run is told to stop.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/block_subscriber.h"

namespace zelvar {
namespace {

class Recorder : public BlockSubscriber {
public:
    Recorder(std::string name, std::vector<std::string>& log, uint32_t fail_at)
        : name_(std::move(name)), log_(log), fail_at_(fail_at)
    {}
    bool take(const BlockDone& done) override
    {
        log_.push_back(name_ + " " + std::to_string(done.index) + " " + done.block.name + " " +
                       done.out.bases);
        return done.index != fail_at_;
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    uint32_t fail_at_;
};

TEST(BlockSubscribers, EachTakesEveryBlockInOrderAndAFailureStopsTheRun)
{
    const CountTable one(1, std::vector<float>{1});
    const MethylList block("chrA", {100}, one, one, one, one);
    std::vector<std::string> log;
    Recorder first("first", log, 1), second("second", log, 99);
    BlockSubscribers subscribers;
    subscribers.add(first);
    subscribers.add(second);
    BlockOutput out;
    out.bases = "lines";
    EXPECT_TRUE(subscribers.deliver(BlockDone{0, block, out}));
    EXPECT_FALSE(subscribers.deliver(BlockDone{1, block, out}));
    EXPECT_EQ(log,
              (std::vector<std::string>{"first 0 chrA lines", "second 0 chrA lines",
                                        "first 1 chrA lines", "second 1 chrA lines"}));
}

}  // namespace
}  // namespace zelvar
