// The FDR's side of the driver: its settings, built once from the command
// line, and the subscribers that hand it the blocks of the observed run and
// of every relabelled one.
#ifndef ZELVAR_APP_FDR_STEP_H
#define ZELVAR_APP_FDR_STEP_H

#include <vector>

#include "app/block_subscriber.h"
#include "app/options.h"
#include "fdr/fdr_run.h"

namespace zelvar {

inline FdrSettings fdr_settings(const Options& o)
{
    return FdrSettings{o.fdr_report,  o.fdr_level,     o.permutations, o.input,     o.output1,
                       o.output2,     o.fdr_statistic, o.fdr_training, o.threads(), o.design,
                       o.site_report, o.site_levels,   o.fdr_null,     o.fdr_draws};
}

// How the relabellings share the --jobs threads: how many run side by
// side, and what each may hold of blocks' tables at once.
struct RelabelLanes {
    size_t lanes = 1;
    BlockCost cost;
};

// The lanes for `count` relabellings of the observed blocks, run on `jobs`
// threads with a model of `states` states.
RelabelLanes relabel_lanes(const std::vector<MethylList>& blocks, uint32_t jobs, uint32_t states,
                           size_t count);

// The observed run's modelled blocks: the sites of the site report, the
// regions whose FDR is estimated, and what each block was trained to,
// which the relabellings may decode under.
class FdrObserved : public BlockSubscriber {
public:
    FdrObserved(FdrRun& fdr, TrainedBlocks& trained) : fdr_(fdr), trained_(trained) {}
    bool take(const BlockDone& done) override
    {
        if (done.out.modelled) {
            fdr_.add_observed(done.index, done.block, done.out.reported);
            if (fdr_.active())
                trained_.add(done.block, done.out.training);
        }
        return true;
    }

private:
    FdrRun& fdr_;
    TrainedBlocks& trained_;
};

// A relabelled run's modelled blocks, into the run's own table of sites.
class FdrNull : public BlockSubscriber {
public:
    explicit FdrNull(SiteTable& sites) : sites_(sites) {}
    bool take(const BlockDone& done) override
    {
        if (done.out.modelled)
            FdrRun::add_null(sites_, done.index, done.block, done.out.reported.sites);
        return true;
    }

private:
    SiteTable& sites_;
};

}  // namespace zelvar

#endif
