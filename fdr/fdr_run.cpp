/*
 * Carries the permutation FDR of one run from the loading of the input to the finished reports.
 * watch() wraps the input while it loads, prepare() settles the null runs and opens the report
 * files, and add_observed() and observed_done() complete the observed table. Each null run then
 * goes through relabelled_input(), null_regions() and add_nulls(), and write() and write_sites()
 * finish. The calls must keep this order, as later steps use the sample counts, design and fits of
 * earlier ones. Null runs share one numbering: relabellings come first, model draws follow from
 * relabellings_.size() on.
 */
#include "fdr/fdr_run.h"

#include <sstream>
#include <sys/stat.h>
#include <utility>

#include "design/design_file.h"
#include "design/design_matrix.h"
#include "design/relabel_count.h"
#include "fdr/design_relabel.h"
#include "fdr/fdr_estimate.h"
#include "fdr/fdr_report.h"
#include "fdr/group_depths.h"
#include "fdr/site_report.h"

namespace zelvar {

std::string check_fdr_settings(const FdrSettings& s, bool level_given)
{
    if (s.report.empty() && level_given)
        return "--fdr keeps regions of the FDR report; give --fdr-report FILE too";
    // Written as a negated range so that a NaN level is refused too: both comparisons are false
    // for NaN.
    if (!(s.level >= 0 && s.level <= 1))
        return "the argument for option '--fdr' must be a q-value from 0 to 1";
    if (s.permutations == 0)
        return "the argument for option '--permutations' must be at least 1";
    // Filled by the parse and read again below, where pooled-z is refused together with --design.
    SiteStatistic kind;
    if (!parse_statistic(s.statistic, kind))
        return "the argument ('" + s.statistic +
            "') for option '--fdr-statistic' is invalid: pooled-z, beta-binomial, moderated-t, "
            "group-prior or likelihood-ratio";
    if (s.training != "warm" && s.training != "own")
        return "the argument ('" + s.training +
            "') for option '--fdr-training' is invalid: warm or own";
    if (!s.design.empty() && s.report.empty() && s.site_report.empty())
        return "--design sets the site model of the FDR report and of the site report; give "
               "--fdr-report FILE or --site-report FILE too";
    if (!s.design.empty() && kind == SiteStatistic::pooled_z)
        return "--fdr-statistic pooled-z pools each group's reads and cannot adjust for the pairs "
               "and covariates of --design; use likelihood-ratio, beta-binomial, group-prior or "
               "moderated-t";
    if (s.site_levels && s.site_report.empty())
        return "--site-levels adds each sample's level to the site report; give --site-report "
               "FILE too";
    // An empty value means the option was not given and passes; prepare_relabellings() then takes
    // relabellings, and turns to model draws only when there are none.
    if (!s.null.empty() && s.null != "relabel" && s.null != "model" && s.null != "both")
        return "the argument ('" + s.null +
            "') for option '--fdr-null' is invalid: relabel, model or both";
    if (s.draws == 0)
        return "the argument for option '--fdr-draws' must be at least 1";
    if (!s.design.empty() && (s.null == "model" || s.null == "both"))
        return "--fdr-null " + s.null +
            " draws each site's reads under no group difference without the pairs and "
            "covariates of --design; use the design's relabellings (--fdr-null relabel)";
    return "";
}

bool FdrRun::stamp(const std::string& path, FileStamp& s)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;
    s.device = st.st_dev;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    return true;
}

std::istream& FdrRun::watch(InputFile& input)
{
    std::streambuf* source = input.stream().rdbuf();
    // The stamp is taken before any line is loaded, so a change made during the load also shows
    // when relabelled_input() compares stamps. Standard input, a file that is not regular or a
    // failed stat() leaves reread_ false, and the null runs then work from the held copy.
    reread_ = input.regular() && settings_.input != "-" && stamp(settings_.input, loaded_);
    // The site report alone needs the samples' count, not a copy.
    if (reread_ || !active())
        watch_buffer_.reset(new SampleCountingBuffer(source, held_));
    else
        watch_buffer_.reset(new CopyingBuffer(source, held_.text));
    // The stream only points at watch_buffer_, which in turn reads from the buffer of `input`, so
    // both must live until loading is over.
    watch_stream_.reset(new std::istream(watch_buffer_.get()));
    return *watch_stream_;
}

std::string FdrRun::prepare(FileGuard& guard)
{
    const FdrSettings& o = settings_;
    // The stream goes before the buffer it points at. The reference that watch() returned is dead
    // from here on, so the whole input must have been loaded.
    watch_stream_.reset();
    watch_buffer_.reset();
    if (active()) {
        const std::string reason = prepare_relabellings(guard);
        if (!reason.empty())
            return reason;
    } else if (!o.design.empty()) {
        const std::string refused = prepare_design(false);  // the site report's model alone
        if (!refused.empty())
            return refused;
    }
    if (!reports_sites())
        return "";
    held_site_report_.reset(new OutputFile());
    if (!held_site_report_->open(o.site_report))
        return held_site_report_->error();
    const std::string clash =
        guard.add_output("--site-report " + o.site_report, held_site_report_->identity());
    return clash.empty() ? "" : clash + "; nothing was written";
}

std::string FdrRun::prepare_relabellings(FileGuard& guard)
{
    const FdrSettings& o = settings_;
    // When the file is to be read again, the counting buffer has filled in the counts during the
    // load. A held copy is only text so far, and must be counted here before n1 and n2 are used
    // below.
    if (!reread_)
        count_samples(held_);
    if (!o.design.empty()) {
        const std::string refused = prepare_design(true);
        if (!refused.empty())
            return refused;
    } else if (o.null != "model") {
        // Not reached with --fdr-null model: relabellings_ then stays empty and every null run is
        // a model draw.
        relabellings_ = choose_relabellings(held_.n1, held_.n2, o.permutations);
    }
    // Without a relabelling (1 v 1) the model's null stands alone unless
    // the relabellings alone were asked for (a design always has some).
    one_sample_ = relabellings_.empty() && o.null != "model" && o.null != "relabel";
    if (o.null == "model" || o.null == "both" || one_sample_)
        model_draws_ = o.draws;
    // Without any null run there is nothing to compare the observed regions with. This happens
    // when --fdr-null relabel is given for samples that have no relabelling.
    if (relabellings_.empty() && model_draws_ == 0)
        return "--fdr-report needs a relabelling of the samples into two groups of " +
            std::to_string(held_.n1) + " and " + std::to_string(held_.n2) +
            " other than the observed split and its mirror image, and " + std::to_string(held_.n1) +
            " v " + std::to_string(held_.n2) + " samples have none";
    // Opened, not emptied: a run that fails before the end leaves the file
    // as it was.
    held_report_.reset(new OutputFile());
    if (!held_report_->open(o.report))
        return held_report_->error();
    const std::string clash =
        guard.add_output("--fdr-report " + o.report, held_report_->identity());
    return clash.empty() ? "" : clash + "; nothing was written";
}

std::string FdrRun::prepare_design(bool null)
{
    const FdrSettings& o = settings_;
    DesignRead read = read_design_file(o.design, held_.n1, held_.n2);
    if (!read.ok())
        return read.error + "; nothing was written";
    const MatrixBuild build = build_design_matrix(read.design);
    if (!build.ok())
        return build.error + "; nothing was written";
    design_ = std::move(read.design);
    const uint64_t count = count_design_relabellings(design_);
    // The minimum binds only when the design has to supply a permutation null. The site report
    // alone fits the design without permuting it, so there a design with few relabellings is
    // accepted.
    if (null && count < kMinDesignRelabellings)
        return o.design + ": the design allows " + std::to_string(count) + " relabelling" +
            (count == 1 ? "" : "s") + " of the samples that " + (count == 1 ? "keeps" : "keep") +
            " its pairs and strata, other than the observed split and its mirror image; the "
            "permutation null needs at least " +
            std::to_string(kMinDesignRelabellings) + "; nothing was written";
    if (null)
        relabellings_ = choose_design_relabellings(design_, o.permutations);
    const ModelMatrix& m = build.matrix;
    // These rows keep the observed sample order and are not changed afterwards; null_regions()
    // derives the rows of each relabelling from them.
    design_rows_.samples.rows = m.rows;
    design_rows_.samples.columns = m.columns;
    design_rows_.samples.x = m.x;
    design_rows_.n1 = design_.n1;
    // Set only after every check has passed, since design_rows() hands out the matrix as soon as
    // this is true.
    has_design_ = true;
    std::string names;
    for (const std::string& name : m.names)
        names += (names.empty() ? "" : ", ") + name;
    design_line_ = "fdr: design " + o.design + ": " + std::to_string(m.rows) + " samples, " +
        std::to_string(m.columns) + " columns (" + names + "), " + std::to_string(m.residual_df) +
        " residual degree" + (m.residual_df == 1 ? "" : "s") + " of freedom; " +
        std::to_string(count) + " relabelling" + (count == 1 ? "" : "s") + " allowed";
    return "";
}

void FdrRun::add_observed(uint32_t index, const MethylList& block, const ReportedBlock& reported)
{
    add_block(observed_, index, block, reported.sites);
    // Pushed for every block, even one without regions, because scored_regions() looks these up by
    // the block's position in the table.
    if (active())
        reported_.push_back(reported.regions);
}

std::string FdrRun::relabelling_line(size_t k) const
{
    // With 20 relabellings, k = 22 is the third model draw: 22 - 20 + 1 = 3.
    if (k >= relabellings_.size())
        return "fdr: model draw " + std::to_string(k - relabellings_.size() + 1) + " of " +
            std::to_string(model_draws_);
    const Relabelling& r = relabellings_[k];
    std::string g1;
    // Samples are numbered from 0 inside and from 1 in the message.
    for (const uint32_t s : r.group1)
        g1 += (g1.empty() ? "" : ",") + std::to_string(s + 1);
    return "fdr: relabelling " + std::to_string(k + 1) + " of " +
        std::to_string(relabellings_.size()) + ", group 1 = samples " + g1;
}

std::string FdrRun::relabelled_input(size_t k, std::unique_ptr<RelabelledInput>& in) const
{
    // Emptied first and filled only at the end, so that every error return leaves `in` empty.
    in.reset();
    std::unique_ptr<RelabelledInput> made(new RelabelledInput());
    const bool drawn = k >= relabellings_.size();
    // Draws count from 0 after the relabellings: with 20 of them, k = 22 is draw 2 here, though
    // relabelling_line() shows it as 3.
    const uint32_t draw = static_cast<uint32_t>(k - (drawn ? relabellings_.size() : 0));
    if (!reread_) {
        if (drawn)
            made->buffer_.reset(new ModelDrawBuffer(held_, model_, draw));
        else
            made->buffer_.reset(new RegroupingBuffer(held_, relabellings_[k]));
    } else {
        const std::string& path = settings_.input;
        // Opened before the stamp is taken again, so that a file put in its place before the
        // opening shows up in the comparison. Device and inode tell a replaced file, size and
        // modification time one rewritten in place.
        if (!made->file_.open(path))
            return made->file_.error();
        FileStamp now;
        if (!stamp(path, now) || now.device != loaded_.device || now.inode != loaded_.inode ||
            now.size != loaded_.size || now.modified.tv_sec != loaded_.modified.tv_sec ||
            now.modified.tv_nsec != loaded_.modified.tv_nsec)
            return "input file " + path +
                " changed after it was loaded; the relabellings read it again, so the FDR "
                "report was not written";
        if (drawn)
            made->buffer_.reset(new ModelDrawBuffer(made->file_.stream(), held_, model_, draw));
        else
            made->buffer_.reset(
                new RegroupingBuffer(made->file_.stream(), held_, relabellings_[k]));
    }
    // stream_ was built without a buffer and so began in a failed state; setting the buffer also
    // clears that state, and reading can start.
    made->stream_.rdbuf(made->buffer_.get());
    in = std::move(made);
    return "";
}

// The regions of each entry of the table given the scores of the reported
// regions of its block.
static std::vector<RegionCall> scored_regions(const SiteTable& t, const RunRule& rule,
                                              SiteStatistic kind, const SampleDesignRows* design,
                                              const std::vector<std::vector<ReportedRegion> >& rep)
{
    // The walk below relies on the regions coming grouped by block, in the order of the table's
    // entries, because `entry` only moves forward. With entries for blocks 0, 1 and 2 and regions
    // in blocks 0, 0 and 2, the first two regions are scored together from rep[0], then `entry`
    // steps over block 1 and the last one takes rep[2].
    std::vector<RegionCall> all = table_regions(t, rule, kind, design), out;
    size_t entry = 0;
    for (size_t from = 0; from < all.size();) {
        while (t.blocks[entry] != all[from].block)
            ++entry;
        size_t to = from;
        while (to < all.size() && all[to].block == all[from].block)
            ++to;
        std::vector<RegionCall> runs(all.begin() + from, all.begin() + to);
        attach_scores(runs, rep[entry]);
        out.insert(out.end(), runs.begin(), runs.end());
        from = to;
    }
    return out;
}

void FdrRun::add_null(SiteTable& sites, uint32_t index, const MethylList& block,
                      const std::vector<ReportedSite>& reported)
{
    add_block(sites, index, block, reported);
}

void FdrRun::reserve_sites(SiteTable& t, const std::vector<MethylList>& blocks)
{
    // The totals are taken in a pass of their own so that each column can be allocated once.
    // Growing step by step would copy the data repeatedly and could leave much of the room unused,
    // for each null run that is in progress at the same time.
    size_t sites = 0, cells = 0;
    for (const MethylList& block : blocks) {
        sites += block.positions.size();
        cells += block.kept_cells();
    }
    t.names.reserve(blocks.size());
    t.blocks.reserve(blocks.size());
    t.first_site.reserve(blocks.size() + 1);
    t.calls.reserve(sites);
    t.first_cell.reserve(sites + 1);
    t.meth.reserve(cells);
    t.total.reserve(cells);
    t.group.reserve(cells);
    t.sample.reserve(cells);
}

void FdrRun::observed_done()
{
    SiteTable& t = observed_;
    t.names.shrink_to_fit();
    t.blocks.shrink_to_fit();
    t.first_site.shrink_to_fit();
    t.calls.shrink_to_fit();
    t.first_cell.shrink_to_fit();
    t.meth.shrink_to_fit();
    t.total.shrink_to_fit();
    t.group.shrink_to_fit();
    reported_.shrink_to_fit();
    // Made once the table is complete. Every call of null_regions() reads these entries, so
    // observed_done() must come before the first null run is evaluated.
    entries_ = sequence_entries(t);
    // The model draws take their reads from this fit, so it must exist before relabelled_input()
    // is asked for a draw. Without draws the fit is skipped.
    if (model_draws_ > 0)
        model_.fit(t, settings_.jobs);
}

std::vector<NullRegion> FdrRun::null_regions(size_t k, SiteTable& sites) const
{
    // Local to the call, as `design` points at it and several null runs may be evaluated side by
    // side, each with its own order of the rows. Using the observed rows here would test the
    // relabelled data against the observed groups.
    SampleDesignRows rows;
    if (has_design_ && k < relabellings_.size())  // a design takes no model draws
        rows = relabelled_rows(design_rows_, relabellings_[k]);
    const SampleDesignRows* design = has_design_ ? &rows : nullptr;
    compute_statistics(sites, statistic_, settings_.jobs, design);
    std::vector<NullRegion> out;
    add_null_regions(sites, table_regions(sites, rule_, statistic_, design), entries_, out);
    return out;
}

void FdrRun::add_nulls(size_t k, const std::vector<NullRegion>& regions)
{
    // The two nulls are kept apart because write() passes each on with its own number of runs.
    std::vector<NullRegion>& to = k < relabellings_.size() ? null_ : model_null_;
    to.insert(to.end(), regions.begin(), regions.end());
}

std::string FdrRun::write(const std::vector<std::string>& names, std::string& summary)
{
    // Swapping with an empty string gives the memory back, where clear() may keep it. No stream
    // from relabelled_input() may still be in use, as those made from the copy refer to this text.
    std::string().swap(held_.text);  // every relabelling has been read
    // Must come before scored_regions(), which forms the observed regions from the statistics
    // stored in the table.
    observed_statistics();
    const std::vector<RegionCall> observed =
        scored_regions(observed_, rule_, statistic_, design_rows(), reported_);
    // A kind of null that was not run goes in with no regions and a count of 0.
    const std::vector<NullSet> nulls{NullSet{&null_, static_cast<uint32_t>(relabellings_.size())},
                                     NullSet{&model_null_, model_draws_}};
    const FdrEstimate e = masked_estimate(observed_, observed, nulls);
    SafeFile out;
    std::string reason = out.open(settings_.report, "output file");
    held_report_.reset();  // the new file takes the name when it is complete
    if (reason.empty()) {
        // The level only decides which lines are written; the q-values were already computed over
        // all observed regions, so a different level does not change them.
        write_fdr_report(out.file().stream(), names, observed, e, settings_.level);
        reason = out.commit();
    }
    if (!reason.empty())
        return reason;
    size_t kept = 0;
    // The same test as in write_fdr_report(), so that the number in the summary equals the number
    // of lines below the report's header.
    for (const double q : e.qvalue)
        kept += q <= settings_.level;
    std::ostringstream line;
    line << "fdr: " << observed.size() << " regions, ";
    if (!relabellings_.empty())
        line << null_.size() << " in " << relabellings_.size() << " relabellings";
    if (!relabellings_.empty() && model_draws_ > 0)
        line << " and ";
    if (model_draws_ > 0)
        line << model_null_.size() << " in " << model_draws_ << " model draws";
    line << "; " << kept << " with q <= " << settings_.level;
    if (one_sample_)
        line << "\nfdr: warning: 1 v 1 samples have no relabelling; the q-values come from "
                "the model's draws alone and control read-sampling noise only, not "
                "differences between individuals";
    if (has_design_)
        line << "\n" << design_line_;
    const std::string warning = depth_warning(group_depths(observed_));
    if (!warning.empty())
        line << "\n" << warning;
    // Set only after the report has been committed; on an earlier return the caller's string is
    // untouched.
    summary = line.str();
    return "";
}

void FdrRun::observed_statistics()
{
    // Both write() and write_sites() come through here, and either may be the only one called. The
    // first does the work and the second reuses it, so the two reports rest on the same
    // statistics.
    if (computed_)
        return;
    computed_ = true;
    SiteTable& t = observed_;
    // The per-site results are gathered only when a site report will read them; otherwise results_
    // stays empty.
    const std::vector<double> statistics = site_statistics(
        t, statistic_, settings_.jobs, design_rows(), reports_sites() ? &results_ : nullptr);
    for (size_t s = 0; s < statistics.size(); ++s)
        t.calls[s].statistic = statistics[s];
}

std::string FdrRun::write_sites()
{
    observed_statistics();
    SampleColumns samples;
    // Without --site-levels the counts keep their defaults. The real ones come from held_, whose
    // counts outlast the text that write() releases.
    if (settings_.site_levels) {
        samples.group1 = held_.n1;
        samples.group2 = held_.n2;
    }
    SafeFile out;
    std::string reason = out.open(settings_.site_report, "output file");
    held_site_report_.reset();  // the new file takes the name when it is complete
    if (reason.empty()) {
        write_site_report(out.file().stream(), observed_, results_, samples);
        reason = out.commit();
    }
    return reason;
}

}  // namespace zelvar
