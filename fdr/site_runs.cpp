#include "fdr/site_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "report/base_report.h"

namespace zelvar {

double site_z(const MethylList& list, uint32_t site)
{
    const double m1 = list.meth1_sum[site], t1 = list.total1_sum[site];
    const double m2 = list.meth2_sum[site], t2 = list.total2_sum[site];
    if (!(t1 > 0) || !(t2 > 0))
        return 0;
    const double p = (m1 + m2) / (t1 + t2);
    const double var = p * (1 - p) * (1 / t1 + 1 / t2);
    return (m1 / t1 - m2 / t2) / std::sqrt(var + 0.001);
}

std::vector<SiteCall> site_calls(const MethylList& list, const Table& posterior,
                                 uint32_t site_states, uint32_t sites, bool straightforward)
{
    const uint32_t kinds = 3;
    // The dual models add the two states of each kind, as the per-base report does.
    const auto kind = [&](uint32_t k, uint32_t c) {
        return site_states > kinds ? posterior[k][c] + posterior[k + kinds][c] : posterior[k][c];
    };
    std::vector<SiteCall> out(sites);
    for (uint32_t i = 0; i < sites; ++i) {
        const uint32_t c = straightforward ? list.positions[i] - list.positions[0] : i;
        out[i] = SiteCall{list.positions[i],
                          methylation_level(list.meth1[i], list.total1[i]),
                          methylation_level(list.meth2[i], list.total2[i]),
                          kind(0, c),
                          kind(1, c),
                          site_z(list, i)};
    }
    return out;
}

double run_statistic(const std::vector<SiteCall>& sites, size_t from, size_t to, bool up,
                     const RunRule& rule)
{
    double sum = 0;
    for (size_t k = from; k < to; ++k) {
        const double z = up ? sites[k].z : -sites[k].z;
        sum += std::max(-rule.z_bound, std::min(rule.z_bound, z));
    }
    return sum / std::sqrt(static_cast<double>(to - from));
}

static RegionCall make_call(const std::vector<SiteCall>& sites, size_t from, size_t to,
                            uint32_t block, bool up, const RunRule& rule)
{
    double l1 = 0, l2 = 0;
    for (size_t k = from; k < to; ++k) {
        l1 += sites[k].level1;
        l2 += sites[k].level2;
    }
    const double n = static_cast<double>(to - from);
    return RegionCall{block, sites[from].position, sites[to - 1].position + 1, up,
                      static_cast<uint32_t>(to - from), l1 / n, l2 / n,
                      run_statistic(sites, from, to, up, rule), "NA"};
}

std::vector<RegionCall> form_runs(const std::vector<SiteCall>& sites, uint32_t block,
                                  const RunRule& rule)
{
    std::vector<RegionCall> out;
    for (const bool up : {true, false}) {
        const auto leans = [&](size_t k) {
            return (up ? sites[k].up : sites[k].down) >= rule.posterior;
        };
        size_t k = 0;
        while (k < sites.size()) {
            if (!leans(k)) {
                ++k;
                continue;
            }
            const size_t from = k;
            while (k + 1 < sites.size() && leans(k + 1) &&
                   sites[k + 1].position - sites[k].position <= rule.max_gap)
                ++k;
            ++k;
            if (k - from >= rule.min_sites)
                out.push_back(make_call(sites, from, k, block, up, rule));
        }
    }
    return out;
}

std::vector<ReportedRegion> parse_region_lines(const std::string& text)
{
    std::vector<ReportedRegion> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name, direction, score;
        ReportedRegion r{};
        if (!(fields >> name >> r.start >> r.end >> direction >> score))
            continue;
        r.up = direction == "UP";
        r.score = std::strtod(score.c_str(), nullptr);
        r.score_text = score;
        out.push_back(r);
    }
    return out;
}

void attach_scores(std::vector<RegionCall>& runs, const std::vector<ReportedRegion>& regions)
{
    for (RegionCall& run : runs) {
        const ReportedRegion* best = nullptr;
        for (const ReportedRegion& r : regions)
            if (r.up == run.up && r.start < run.end && run.start < r.end &&
                (!best || r.score > best->score))
                best = &r;
        if (best)
            run.score = best->score_text;
    }
}

}  // namespace zelvar
