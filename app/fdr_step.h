// The FDR's side of the driver: its settings, built once from the command
// line, and the subscribers that hand it the blocks of the observed run and
// of every relabelled one.
#ifndef ZELVAR_APP_FDR_STEP_H
#define ZELVAR_APP_FDR_STEP_H

#include "app/block_subscriber.h"
#include "app/options.h"
#include "fdr/fdr_run.h"

namespace zelvar {

inline FdrSettings fdr_settings(const Options& o)
{
    return FdrSettings{o.fdr_report, o.fdr_level, o.permutations, o.input,
                       o.output1,    o.output2,   o.fdr_statistic};
}

// The observed run's modelled blocks: the regions whose FDR is estimated.
class FdrObserved : public BlockSubscriber {
public:
    explicit FdrObserved(FdrRun& fdr) : fdr_(fdr) {}
    bool take(const BlockDone& done) override
    {
        if (done.out.modelled)
            fdr_.add_observed(done.index, done.block, done.out.bases, done.out.regions);
        return true;
    }

private:
    FdrRun& fdr_;
};

// A relabelled run's modelled blocks: the null.
class FdrNull : public BlockSubscriber {
public:
    explicit FdrNull(FdrRun& fdr) : fdr_(fdr) {}
    bool take(const BlockDone& done) override
    {
        if (done.out.modelled)
            fdr_.add_null(done.index, done.block, done.out.bases);
        return true;
    }

private:
    FdrRun& fdr_;
};

}  // namespace zelvar

#endif
