#include "fdr/fdr_run.h"

#include <filesystem>
#include <sstream>

#include "app/console.h"
#include "fdr/fdr_estimate.h"
#include "fdr/fdr_report.h"

namespace zelvar {

namespace fs = std::filesystem;

static void tell_error(const std::string& text)
{
    stderr_line("error: " + text);
}

std::string check_fdr_settings(const FdrSettings& s, bool level_given)
{
    if (s.report.empty() && level_given)
        return "--fdr keeps regions of the FDR report; give --fdr-report FILE too";
    if (!(s.level >= 0 && s.level <= 1))
        return "the argument for option '--fdr' must be a q-value from 0 to 1";
    if (s.permutations == 0)
        return "the argument for option '--permutations' must be at least 1";
    SiteStatistic kind;
    if (!parse_statistic(s.statistic, kind))
        return "the argument ('" + s.statistic +
            "') for option '--fdr-statistic' is invalid: pooled-z, beta-binomial or moderated-t";
    return "";
}

// Both paths name one file, existing or not yet; a device such as
// /dev/null may be named twice.
static bool same_path(const std::string& a, const std::string& b)
{
    std::error_code ec;
    if (fs::exists(a, ec) && fs::exists(b, ec))
        return fs::is_regular_file(a, ec) && fs::equivalent(a, b, ec);
    return fs::weakly_canonical(fs::absolute(a, ec), ec) ==
        fs::weakly_canonical(fs::absolute(b, ec), ec);
}

bool FdrRun::prepare()
{
    const FdrSettings& o = settings_;
    for (const std::string* other : {&o.input, &o.output1, &o.output2})
        if (same_path(o.report, *other)) {
            tell_error("the FDR report " + o.report + " names the same file as " + *other);
            return false;
        }
    count_samples(held_);
    relabellings_ = choose_relabellings(held_.n1, held_.n2, o.permutations);
    if (relabellings_.empty()) {
        tell_error("--fdr-report needs a relabelling of the samples into two groups of " +
                   std::to_string(held_.n1) + " and " + std::to_string(held_.n2) +
                   " other than the observed split and its mirror image, and " +
                   std::to_string(held_.n1) + " v " + std::to_string(held_.n2) +
                   " samples have none");
        return false;
    }
    // Opened, not yet emptied: a run that fails before the end leaves the
    // file as it was.
    if (!report_.open(o.report)) {
        tell_error(report_.error());
        return false;
    }
    return true;
}

void FdrRun::add_observed(uint32_t index, const MethylList& block, const std::string& base_text,
                          const std::string& region_text)
{
    add_block(observed_, index, block, base_text);
    reported_.push_back(parse_region_lines(region_text));
}

void FdrRun::tell_progress(size_t k) const
{
    const Relabelling& r = relabellings_[k];
    std::string g1;
    for (const uint32_t s : r.group1)
        g1 += (g1.empty() ? "" : ",") + std::to_string(s + 1);
    stderr_line("fdr: relabelling " + std::to_string(k + 1) + " of " +
                std::to_string(relabellings_.size()) + ", group 1 = samples " + g1);
}

// The regions of each entry of the table given the scores of the reported
// regions of its block.
static std::vector<RegionCall> scored_regions(const SiteTable& t, const RunRule& rule,
                                              const std::vector<std::vector<ReportedRegion> >& rep)
{
    std::vector<RegionCall> all = table_regions(t, rule), out;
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

bool FdrRun::write(const std::vector<MethylList>& blocks, const std::vector<NullRegion>& null)
{
    compute_statistics(observed_, statistic_);
    const std::vector<RegionCall> observed = scored_regions(observed_, rule_, reported_);
    const FdrEstimate e =
        masked_estimate(observed_, observed, null, static_cast<uint32_t>(relabellings_.size()));
    std::vector<std::string> names;
    for (const MethylList& b : blocks)
        names.push_back(b.name);
    if (!report_.truncate()) {
        tell_error(report_.error());
        return false;
    }
    write_fdr_report(report_.stream(), names, observed, e, settings_.level);
    if (!report_.close()) {
        tell_error(report_.error());
        return false;
    }
    size_t kept = 0;
    for (const double q : e.qvalue)
        kept += q <= settings_.level;
    std::ostringstream summary;
    summary << "fdr: " << observed.size() << " regions, " << null.size() << " in "
            << relabellings_.size() << " relabellings; " << kept
            << " with q <= " << settings_.level;
    stderr_line(summary.str());
    return true;
}

}  // namespace zelvar
