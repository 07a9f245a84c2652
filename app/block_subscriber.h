// The receivers of every block's output. The driver hands each block, in
// input order, to one list of subscribers: the console, the end-of-run
// summary, the report files and the FDR each take what they need from it,
// and a new feature subscribes instead of changing the driver.
#ifndef ZELVAR_APP_BLOCK_SUBSCRIBER_H
#define ZELVAR_APP_BLOCK_SUBSCRIBER_H

#include <cstdint>
#include <vector>

#include "app/block_run.h"
#include "data/methyl_list.h"
#include "io/console.h"

namespace zelvar {

// One block as the subscribers receive it, modelled or skipped.
struct BlockDone {
    uint32_t index;  // in input order
    const MethylList& block;
    const BlockOutput& out;
};

class BlockSubscriber {
public:
    virtual ~BlockSubscriber() = default;
    // False when the run has to stop (a report could not be written); the
    // subscriber keeps the reason.
    virtual bool take(const BlockDone& done) = 0;
};

class BlockSubscribers {
public:
    void add(BlockSubscriber& subscriber) { list_.push_back(&subscriber); }

    // Every subscriber receives the block, in the order they were added;
    // false when any of them failed.
    bool deliver(const BlockDone& done) const
    {
        bool go_on = true;
        for (BlockSubscriber* s : list_)
            go_on = s->take(done) && go_on;
        return go_on;
    }

private:
    std::vector<BlockSubscriber*> list_;
};

// What modelling the block printed goes to standard output.
class BlockConsole : public BlockSubscriber {
public:
    bool take(const BlockDone& done) override
    {
        console_text(done.out.console);
        return true;
    }
};

}  // namespace zelvar

#endif
