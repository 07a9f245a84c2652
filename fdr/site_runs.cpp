#include "fdr/site_runs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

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

// Reads the next tab-separated number of a line (strtod: no stream per line).
static bool next_number(const char*& at, double& value)
{
    while (*at == '\t' || *at == ' ')
        ++at;
    char* end;
    value = std::strtod(at, &end);
    if (end == at)
        return false;
    at = end;
    return true;
}

std::vector<SiteCall> site_calls(const MethylList& list, const std::string& base_text)
{
    std::vector<SiteCall> out;
    std::istringstream in(base_text);
    std::string line;
    while (out.size() < list.positions.size() && std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            break;
        const char* at = line.c_str() + tab;
        double v[6];  // position, two levels, three posteriors
        bool ok = true;
        for (double& x : v)
            ok = ok && next_number(at, x);
        const uint32_t site = static_cast<uint32_t>(out.size());
        if (!ok || v[0] != static_cast<double>(list.positions[site]))
            break;
        out.push_back(SiteCall{list.positions[site], v[1], v[2], v[3], v[4], site_z(list, site)});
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
    return RegionCall{block,
                      sites[from].position,
                      sites[to - 1].position + 1,
                      up,
                      static_cast<uint32_t>(to - from),
                      l1 / n,
                      l2 / n,
                      run_statistic(sites, from, to, up, rule),
                      "NA"};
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
