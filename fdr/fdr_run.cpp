#include "fdr/fdr_run.h"

#include <sstream>

#include "app/console.h"
#include "fdr/fdr_estimate.h"
#include "fdr/fdr_report.h"

namespace zelvar {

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
    return "";
}

bool FdrRun::prepare(FileGuard& guard)
{
    const FdrSettings& o = settings_;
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
    const std::string clash = guard.add_output("--fdr-report " + o.report, report_.identity());
    if (!clash.empty()) {
        tell_error(clash + "; nothing was written");
        return false;
    }
    return true;
}

void FdrRun::add_observed(uint32_t index, const MethylList& block, const std::string& base_text,
                          const std::string& region_text)
{
    std::vector<RegionCall> runs = form_runs(site_calls(block, base_text), index, rule_);
    attach_scores(runs, parse_region_lines(region_text));
    observed_.insert(observed_.end(), runs.begin(), runs.end());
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

bool FdrRun::write(const std::vector<MethylList>& blocks, const std::vector<double>& null)
{
    std::vector<double> observed;
    for (const RegionCall& r : observed_)
        observed.push_back(r.statistic);
    const FdrEstimate e = estimate_fdr(observed, null, static_cast<uint32_t>(relabellings_.size()));
    std::vector<std::string> names;
    for (const MethylList& b : blocks)
        names.push_back(b.name);
    if (!report_.truncate()) {
        tell_error(report_.error());
        return false;
    }
    write_fdr_report(report_.stream(), names, observed_, e, settings_.level);
    if (!report_.close()) {
        tell_error(report_.error());
        return false;
    }
    size_t kept = 0;
    for (const double q : e.qvalue)
        kept += q <= settings_.level;
    std::ostringstream summary;
    summary << "fdr: " << observed_.size() << " regions, " << null.size() << " in "
            << relabellings_.size() << " relabellings; " << kept
            << " with q <= " << settings_.level;
    stderr_line(summary.str());
    return true;
}

}  // namespace zelvar
