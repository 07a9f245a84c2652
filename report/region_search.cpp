// Repeated best-run search: a left-to-right programme over the unmasked
// sites scores the best run ending at each site; the best run is written if
// it reaches the threshold, and its sites are masked for the rest of the pass.
#include "report/region_search.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "hmm/state_layout.h"
#include "stats/log_add.h"

namespace zelvar {

namespace {

// Per-site terms of every site state, fixed for the whole call.
struct SiteTerms {
    std::vector<double> stay, start, leave;  // [k * S + s]
};

SiteTerms site_terms(const RegionInput& in, StateLayout layout)
{
    const Table& A = *in.trans;
    const Table& E = *in.emit;
    const uint32_t S = layout.site_states(), n = static_cast<uint32_t>(in.columns.size());
    const uint32_t z = layout.shared_gap();
    SiteTerms t;
    t.stay.assign(static_cast<size_t>(n) * S, kLogZero);
    t.start.assign(static_cast<size_t>(n) * S, kLogZero);
    t.leave.assign(static_cast<size_t>(n) * S, kLogZero);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t c = in.columns[k];
        for (uint32_t s = 0; s < S; ++s) {
            uint32_t p, q;
            layout.partners(s, p, q);
            const size_t at = static_cast<size_t>(k) * S + s;
            const bool joined_before = k >= 1 && in.distances[k - 1] == 1;
            if (k >= 1) {
                const uint32_t gamma = layout.gap(s);
                if (joined_before) {
                    t.stay[at] = A[s][s] + E[s][c];
                } else {
                    const double g = static_cast<double>(in.distances[k - 1] - 2);
                    t.stay[at] = A[s][gamma] + g * A[gamma][gamma] + A[gamma][s] + E[s][c];
                }
            }
            if (joined_before)
                t.start[at] = log_add(A[p][s], A[q][s]) + E[s][c];
            else if (layout.own_nochange_gap(s))
                t.start[at] = log_add(A[z][s], A[layout.gap(s)][s]) + E[s][c];
            else
                t.start[at] = A[z][s] + E[s][c];
            if (k + 2 <= n && in.distances[k] == 1)
                t.leave[at] = log_add(A[s][p], A[s][q]);
            else if (layout.own_nochange_gap(s))
                t.leave[at] = log_add(A[s][z], A[s][layout.gap(s)]);
            else
                t.leave[at] = A[s][z];
        }
    }
    return t;
}

// Log-likelihood ratio of the region class against the two other classes.
double ratio(const double* v, StateLayout layout, Kind region)
{
    double cls[kKinds];
    for (uint32_t c = 0; c < kKinds; ++c) {
        const Kind k = static_cast<Kind>(c);
        cls[c] = layout.sets == 1 ? v[layout.site(0, k)]
                                  : log_add(v[layout.site(0, k)], v[layout.site(1, k)]);
    }
    const Kind other = region == kUp ? kDown : kUp;
    return cls[region] - log_add(cls[kNoChange], cls[other]);
}

struct Pass {
    const RegionInput& in;
    StateLayout layout;
    const SiteTerms& terms;
    Kind region;
    std::vector<double> R, F;  // score of the best run ending at each site; path values
    std::vector<char> X, M;    // extends-the-previous-run and masked flags
    std::vector<double> start_score;
    uint32_t unmasked = 0;  // sites of the pass not masked yet
    bool filled = false;    // R, F and X hold the scores under the current mask
    std::vector<ReportedRegion>* reported = nullptr;

    void start(Kind kind);
    bool score_site(uint32_t k);
    void fill();
    void mask(uint32_t first, uint32_t last);
    bool best_site(uint32_t& m, double& best) const;
    void take(std::ostream& out, uint32_t m, double best);
    // One cycle; false when the pass ends.
    bool cycle(std::ostream& out, double threshold)
    {
        if (!filled) {
            fill();
            filled = true;
        }
        uint32_t m;
        double best;
        if (unmasked == 0 || !best_site(m, best) || threshold > best)
            return false;
        take(out, m, best);
        return true;
    }
};

void Pass::start(Kind kind)
{
    region = kind;
    std::fill(M.begin(), M.end(), 0);
    unmasked = static_cast<uint32_t>(M.size());
    filled = false;
}

// Scores site k from site k - 1 as the left-to-right programme does: the
// best run ending at k either extends the run ending at k - 1 or starts at
// k; a masked site scores log 0. True when its score, path values or flag
// changed, bit for bit.
bool Pass::score_site(uint32_t k)
{
    const uint32_t S = layout.site_states();
    const size_t at = static_cast<size_t>(k) * S;
    double r = kLogZero, f[kMaxSiteStates];
    char x = 0;
    for (uint32_t s = 0; s < S; ++s)
        f[s] = kLogZero;
    if (!M[k] && k == 0) {
        for (uint32_t s = 0; s < S; ++s)
            f[s] = terms.start[s];
        r = start_score[0];
    } else if (!M[k]) {
        const size_t prev = at - S;
        double v[kMaxSiteStates] = {};  // the first S are read; set all for the compiler
        for (uint32_t s = 0; s < S; ++s)
            v[s] = F[prev + s] + terms.stay[at + s] + terms.leave[at + s];
        const double extend = ratio(v, layout, region);
        if (extend > start_score[k] && !M[k - 1]) {
            r = extend;
            for (uint32_t s = 0; s < S; ++s)
                f[s] = F[prev + s] + terms.stay[at + s];
            x = 1;
        } else {
            r = start_score[k];
            for (uint32_t s = 0; s < S; ++s)
                f[s] = terms.start[at + s];
        }
    }
    const bool changed = std::memcmp(&r, &R[k], sizeof r) != 0 ||
        std::memcmp(f, &F[at], S * sizeof(double)) != 0 || x != X[k];
    R[k] = r;
    std::copy(f, f + S, F.begin() + static_cast<std::ptrdiff_t>(at));
    X[k] = x;
    return changed;
}

// Scores every site, left to right.
void Pass::fill()
{
    for (uint32_t k = 0; k < R.size(); ++k)
        score_site(k);
}

// Masks sites first..last. A site's scores depend only on the site before
// it, so only the sites after the masked ones are scored again, up to the
// first whose scores come out the same: from there on nothing changes.
void Pass::mask(uint32_t first, uint32_t last)
{
    for (uint32_t k = first; k <= last; ++k) {
        M[k] = 1;
        --unmasked;
        score_site(k);
    }
    for (uint32_t k = last + 1; k < R.size(); ++k)
        if (!score_site(k))
            break;
}

// The site with the best score, the lowest index among equal ones; NaN is
// never taken. Nothing above log 0 can only be reselected forever, whatever
// the threshold, so it ends the pass.
bool Pass::best_site(uint32_t& m, double& best) const
{
    best = kLogZero;
    m = 0;
    bool found = false;
    for (uint32_t k = 0; k < R.size(); ++k)
        if (R[k] > best) {
            best = R[k];
            m = k;
            found = true;
        }
    return found;
}

// A best run of one site is only masked; a longer one is written, then masked.
void Pass::take(std::ostream& out, uint32_t m, double best)
{
    if (!X[m]) {
        mask(m, m);
        return;
    }
    uint32_t s = m;
    while (X[s])
        --s;
    const MethylList& list = *in.list;
    // The span is formed in 32 bits; the end is written without wrapping past
    // 2^32 - 1, also in a block whose positions wrap.
    const uint32_t start = list.positions[s];
    const uint32_t span = list.positions[m] + 1 - start;
    const uint64_t end = static_cast<uint64_t>(start) + span;
    std::ostringstream score;
    score << best;
    out << list.name << '\t' << start << '\t' << end << '\t' << (region == kUp ? "UP" : "DOWN")
        << '\t' << score.str() << '\t' << best / static_cast<double>(span) << '\n';
    if (reported)
        reported->push_back(
            ReportedRegion{start, end, region == kUp, as_written(score.str()), score.str()});
    mask(s, m);
}

}  // namespace

void search_regions(std::ostream& out, const RegionInput& in, double threshold,
                    std::vector<ReportedRegion>* reported)
{
    const StateLayout layout = in.dual ? kDualLayout : kNaiveLayout;
    const uint32_t S = layout.site_states(), n = static_cast<uint32_t>(in.columns.size());
    const SiteTerms terms = site_terms(in, layout);
    Pass pass{in,
              layout,
              terms,
              kUp,
              std::vector<double>(n),
              std::vector<double>(size_t(n) * S),
              std::vector<char>(n),
              std::vector<char>(n, 0),
              std::vector<double>(n)};
    pass.reported = reported;
    for (Kind region : {kUp, kDown}) {
        pass.start(region);
        double v[kMaxSiteStates];
        for (uint32_t k = 0; k < n; ++k) {
            for (uint32_t s = 0; s < S; ++s)
                v[s] = terms.start[size_t(k) * S + s] + terms.leave[size_t(k) * S + s];
            pass.start_score[k] = ratio(v, layout, region);
        }
        while (pass.cycle(out, threshold)) {
        }
    }
}

}  // namespace zelvar
