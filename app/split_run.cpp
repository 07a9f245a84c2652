/*
 * Carries a run from checking its options to the blocks left to model. start() has to come first,
 * because keeps() and statistics() rely on the shard and the loaded settings it fills. keeps()
 * then adds up the sites, sequences and names block by block, and statistics() compares those
 * totals with the loaded settings or stores them beside a new fit. The options are held by
 * reference and must outlive the object.
 */
#include "app/split_run.h"

#include <algorithm>

#include "app/version.h"
#include "io/console.h"

namespace zelvar {

std::string SplitRun::start(GlobalStatistics& stats, FileGuard& guard)
{
    const Options& o = options_;
    if (o.fit_only && o.write_stats.empty())
        return "--fit-only needs --write-stats FILE to keep the fit";
    if (o.fit_only && !o.read_stats.empty())
        return "--fit-only with --read-stats leaves nothing to do";
    if (o.fit_only && !o.shard.empty())
        return "--shard selects sequences to model; --fit-only models none";
    // The permutations refit the statistics on the whole relabelled input.
    if (!o.fdr_report.empty() && (!o.read_stats.empty() || !o.shard.empty() || o.fit_only))
        return "--fdr-report needs a whole run: it does not go with --read-stats, "
               "--shard or --fit-only";
    if (!o.site_report.empty() && o.fit_only)
        return "--site-report reports the modelled sites; --fit-only models none";
    std::string error;
    if (!o.shard.empty() && !parse_shard(o.shard, shard_, error))
        return error;
    // A list of names is no file, and has no identity.
    if (!o.shard.empty())
        error = guard.add_input("the --shard file " + o.shard, identity_of_path(o.shard));
    // Runs only when the guard raised no objection to the shard file, so that an earlier error is
    // not overwritten.
    if (error.empty() && !o.read_stats.empty())
        error = guard.add_input("the --read-stats file " + o.read_stats,
                                identity_of_path(o.read_stats));
    if (!error.empty())
        return error + "; nothing was written";
    if (o.read_stats.empty())
        return "";
    error = read_stats_file(o.read_stats, loaded_, stats);
    if (!error.empty())
        return error + "; nothing was written";
    // No block has passed through keeps() yet, so run_settings() still holds zero sites and no
    // sequences here. statistics() compares again, with true, once they are counted.
    const std::string mismatch = stats_mismatch(loaded_, run_settings(), false);
    if (!mismatch.empty())
        return "statistics file " + o.read_stats + " " + mismatch + "; nothing was written";
    return "";
}

bool SplitRun::keeps(const MethylList& block)
{
    // Counted before the block is accepted or refused, so the totals also cover blocks that are
    // dropped.
    sites_ += block.positions.size();
    add_sequence_sites(sequences_, block.name, block.positions.size());
    if (shard_.active)
        names_.insert(block.name);
    // Without loaded statistics even blocks outside the shard are kept, because the fit in
    // statistics() takes them all; keep_modelled() removes them afterwards.
    return options_.read_stats.empty() || shard_.selects(block.name);
}

std::string SplitRun::statistics(std::vector<MethylList>& blocks, GlobalStatistics& stats,
                                 FileGuard& guard)
{
    const Options& o = options_;
    const std::string absent = absent_name(shard_, names_);
    if (!absent.empty())
        return "--shard names the sequence " + absent + ", which the input " + o.input +
            " does not hold; nothing was written";
    if (o.read_stats.empty()) {
        progress("calculate global statistics");
        stats.reset(blocks, o.mixture, o.nobeta, o.iteration, o.sample, o.verbose);
    } else {
        const std::string mismatch =
            stats_mismatch(within_shard(loaded_), within_shard(run_settings()), true);
        if (!mismatch.empty())
            return "statistics file " + o.read_stats + " " + mismatch +
                (shard_.active ? " (counting the sequences of --shard only)" : "") +
                "; nothing was written";
        // In place of the fit: the loaded mixtures, listed as a fit lists them.
        progress("global statistics read from " + o.read_stats);
        if (!stats.nobeta_) {
            stats.print_param(1);
            stats.print_param(2);
        }
    }
    if (!o.write_stats.empty()) {
        // Loaded statistics are written with the settings of the run that fitted them, since this
        // run's own counts may cover no more than a shard.
        const FitSettings fit = o.read_stats.empty() ? run_settings() : loaded_;
        const std::string error = write_stats_file(o.write_stats, fit, stats, guard);
        if (!error.empty())
            return error;
        progress("global statistics written to " + o.write_stats);
    }
    // Has to follow the fit: dropping blocks earlier would fit the statistics on the shard alone.
    keep_modelled(blocks);
    return "";
}

void SplitRun::keep_modelled(std::vector<MethylList>& blocks) const
{
    if (!shard_.active)
        return;
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [this](const MethylList& b) { return !shard_.selects(b.name); }),
                 blocks.end());
}

// A shard run needs the input to agree with the fitted one only on the
// shard's own sequences: it may read the whole input or a part that holds
// just those.
FitSettings SplitRun::within_shard(const FitSettings& fit) const
{
    if (!shard_.active)
        return fit;
    // The site total is rebuilt from the selected sequences. With 100 sites on sequence a and 50
    // on b, a shard of b gives 50, whether the input held both or b alone.
    FitSettings kept = fit;
    kept.sequences.clear();
    kept.sites = 0;
    for (const SequenceRun& run : fit.sequences)
        if (shard_.selects(run.name)) {
            kept.sequences.push_back(run);
            kept.sites += run.sites;
        }
    return kept;
}

FitSettings SplitRun::run_settings() const
{
    FitSettings s;
    s.version = ZELVAR_VERSION;
    s.mixture = options_.mixture;
    s.nobeta = options_.nobeta;
    s.iteration = options_.iteration;
    s.sample = options_.sample;
    s.separate = options_.separate;
    s.noncpg = options_.noncpg;
    s.input = options_.input;
    s.sites = sites_;
    s.sequences = sequences_;
    return s;
}

}  // namespace zelvar
