/*
 * Keeps a null fit for each observed site and uses it to redraw the methylated reads of input
 * lines. fit() must run before the draws, as it files the fits by sequence and position;
 * draw_line() then looks up each line's site, draws a count for each usable cell from a keyed
 * uniform number, and writes the line back in its old layout. Lines whose site has no fit pass
 * through unchanged.
 */
#include "fdr/model_null.h"

#include <algorithm>
#include <cmath>

#include "data/data_loader.h"
#include "fdr/draw_hash.h"

namespace zelvar {

void ModelNull::fit(const SiteTable& t, uint32_t jobs)
{
    const std::vector<NullFit> fits = null_fits(t, jobs);
    sites_.clear();
    for (size_t e = 0; e < t.blocks.size(); ++e) {
        Sites& s = sites_[t.names[e]];
        // The fits run parallel to t.calls, so one index serves both; blocks of one sequence
        // append to the same entry.
        for (size_t i = t.first_site[e]; i < t.first_site[e + 1]; ++i) {
            s.positions.push_back(t.calls[i].position);
            s.fits.push_back(fits[i]);
        }
    }
    // Blocks of one sequence come in input order, which the loader keeps
    // increasing; sorted anyway, so that a lookup never misses.
    for (auto& entry : sites_) {
        Sites& s = entry.second;
        if (std::is_sorted(s.positions.begin(), s.positions.end()))
            continue;
        // Sorting an index rather than the positions lets positions and fits move together.
        std::vector<size_t> order(s.positions.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return s.positions[a] < s.positions[b]; });
        Sites sorted;
        for (const size_t i : order) {
            sorted.positions.push_back(s.positions[i]);
            sorted.fits.push_back(s.fits[i]);
        }
        s = std::move(sorted);
    }
}

const NullFit* ModelNull::find(const std::string& sequence, uint32_t position) const
{
    const auto it = sites_.find(sequence);
    if (it == sites_.end())
        return nullptr;
    const std::vector<uint32_t>& p = it->second.positions;
    const auto at = std::lower_bound(p.begin(), p.end(), position);
    if (at == p.end() || *at != position)
        return nullptr;
    const NullFit& f = it->second.fits[static_cast<size_t>(at - p.begin())];
    // A negative mean marks a site without a usable fit, which callers see just like an unknown
    // site.
    return f.mean < 0 ? nullptr : &f;
}

static double log_gamma(double x)
{
    int sign;
    // lgamma_r hands the sign back through a pointer, where plain lgamma may write a global that
    // threads would share.
    return lgamma_r(x, &sign);
}

// The probabilities of 0 .. n by their ratios, in logarithms so that none
// underflows before the largest is known.
uint32_t beta_binomial_draw(uint32_t n, double mean, double phi, double u, std::vector<double>& lp)
{
    // The negated tests send a NaN mean to 0, and means of 0 or 1 never reach the logarithms
    // below.
    if (n == 0 || !(mean > 0))
        return 0;
    if (!(mean < 1))
        return n;
    // phi must lie strictly between 0 and 1. A mean of 0.25 with phi 0.2 gives scale 4, a = 1 and
    // b = 3.
    const double scale = (1 - phi) / phi, a = mean * scale, b = (1 - mean) * scale;
    lp.resize(size_t(n) + 1);
    lp[0] = log_gamma(n + b) + log_gamma(a + b) - log_gamma(b) - log_gamma(n + a + b);
    double top = lp[0];
    for (uint32_t k = 0; k < n; ++k) {
        // This adds the log of P(k + 1) / P(k). With n = 2, a = 1, b = 3 the ratios are 1/2 and
        // 1/3, so the probabilities are 0.6, 0.3 and 0.1.
        lp[k + 1] = lp[k] + std::log((double(n - k) * (k + a)) / (double(k + 1) * (n - k - 1 + b)));
        top = std::max(top, lp[k + 1]);
    }
    double total = 0;
    for (uint32_t k = 0; k <= n; ++k) {
        // Dividing by the largest makes the top weight 1, so the total cannot underflow to 0.
        lp[k] = std::exp(lp[k] - top);
        total += lp[k];
    }
    // Scaling u by the total saves normalising the weights. In the example above the weights are
    // 1, 0.5 and 0.167; u = 0.7 gives a target of 1.167, which the sum passes at k = 1.
    const double target = u * total;
    double sum = 0;
    for (uint32_t k = 0; k < n; ++k) {
        sum += lp[k];
        if (sum >= target)
            return k;
    }
    // What remains belongs to n, also when rounding keeps the sum just short of the target.
    return n;
}

// A pair of counts the loader keeps: numbers, not negative, within its
// bound, not both zero once rounded; the reads drawn from are the rounded
// counts' sum.
static bool kept_pair(const std::string& m, const std::string& u, double& reads)
{
    double dm = 0, du = 0;
    if (m.empty() || u.empty() || !parse_count(m, dm) || !parse_count(u, du))
        return false;
    if (!(dm >= 0 && du >= 0 && dm <= kMaxCount && du <= kMaxCount))
        return false;
    // Each count is rounded by itself: 12.4 and 0.4 make 12 reads, while 0.4 and 0.3 make none and
    // the pair is refused.
    reads = std::round(dm) + std::round(du);
    return reads >= 1;
}

static void append_list(const std::vector<std::string>& values, std::string& out)
{
    out += '\t';
    for (size_t k = 0; k < values.size(); ++k) {
        if (k)
            out += ',';
        out += values[k];
    }
}

void draw_line(const ModelNull& model, const HeldInput& held, uint32_t draw, uint64_t line,
               const std::string& text, std::string& out, std::vector<double>& scratch)
{
    std::string f[6];
    uint32_t position = 0;
    const NullFit* fit = nullptr;
    if (six_fields(text, f) && parse_position(f[1], position))
        fit = model.find(f[0], position);
    if (!fit) {
        out += text;
        out += '\n';
        return;
    }
    out += f[0];
    out += '\t';
    out += f[1];
    std::vector<std::string> meth[2], unmeth[2];
    for (int g = 0; g < 2; ++g) {
        split(meth[g], f[2 + 2 * g]);
        split(unmeth[g], f[3 + 2 * g]);
        const uint32_t first = g == 0 ? 0 : held.n1;
        // Where the two lists differ in length, only the paired entries are drawn; the rest are
        // written back as read.
        const size_t cells = std::min(meth[g].size(), unmeth[g].size());
        for (size_t k = 0; k < cells; ++k) {
            double reads = 0;
            if (!kept_pair(meth[g][k], unmeth[g][k], reads))
                continue;
            const uint32_t n = static_cast<uint32_t>(reads);
            // The key uses the sample's column over both groups, so a skipped cell does not shift
            // the draws of the others, and group 2 does not repeat those of group 1.
            const double u = keyed_uniform(kModelSeed, draw, line, first + k);
            const uint32_t m = beta_binomial_draw(n, fit->mean, fit->phi, u, scratch);
            meth[g][k] = std::to_string(m);
            // Taking the rest of n keeps the cell's depth as observed.
            unmeth[g][k] = std::to_string(n - m);
        }
    }
    append_list(meth[0], out);
    append_list(unmeth[0], out);
    append_list(meth[1], out);
    append_list(unmeth[1], out);
    out += '\n';
}

}  // namespace zelvar
