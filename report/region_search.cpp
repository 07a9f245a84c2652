// Repeated best-run search: a left-to-right programme over the unmasked
// sites scores the best run ending at each site; the best run is written if
// it reaches the threshold, and its sites are masked for the rest of the pass.
#include "report/region_search.h"

#include "stats/log_add.h"

namespace zelvar {

namespace {

enum { kUp = 0, kDown = 1, kNoChange = 2 };

// The roles of the site states under one model.
struct Roles {
    uint32_t site_states;  // 3 or 6
    uint32_t gap_offset;   // gap state of s is s + gap_offset

    // The other two site states of s's set of three.
    void partners(uint32_t s, uint32_t& p, uint32_t& q) const
    {
        const uint32_t base = s - s % 3;
        p = base + (s % 3 + 1) % 3;
        q = base + (s % 3 + 2) % 3;
    }
    // The shared no-change gap state; the second set's no-change state of
    // the dual model also reaches its own gap state 11.
    uint32_t neutral() const { return site_states == 3 ? 5 : 8; }
    bool two_neutral(uint32_t s) const { return site_states == 6 && s == 5; }
};

// Per-site terms of every site state, fixed for the whole call.
struct SiteTerms {
    std::vector<double> stay, start, leave;  // [k * S + s]
};

SiteTerms site_terms(const RegionInput& in, const Roles& roles)
{
    const Table& A = *in.trans;
    const Table& E = *in.emit;
    const uint32_t S = roles.site_states, n = static_cast<uint32_t>(in.columns.size());
    const uint32_t z = roles.neutral();
    SiteTerms t;
    t.stay.assign(static_cast<size_t>(n) * S, kLogZero);
    t.start.assign(static_cast<size_t>(n) * S, kLogZero);
    t.leave.assign(static_cast<size_t>(n) * S, kLogZero);
    for (uint32_t k = 0; k < n; ++k) {
        const uint32_t c = in.columns[k];
        for (uint32_t s = 0; s < S; ++s) {
            uint32_t p, q;
            roles.partners(s, p, q);
            const size_t at = static_cast<size_t>(k) * S + s;
            const bool joined_before = k >= 1 && in.distances[k - 1] == 1;
            if (k >= 1) {
                const uint32_t gamma = s + roles.gap_offset;
                if (joined_before) {
                    t.stay[at] = A[s][s] + E[s][c];
                } else {
                    const double g = static_cast<double>(in.distances[k - 1] - 2);
                    t.stay[at] = A[s][gamma] + g * A[gamma][gamma] + A[gamma][s] + E[s][c];
                }
            }
            if (joined_before)
                t.start[at] = log_add(A[p][s], A[q][s]) + E[s][c];
            else if (roles.two_neutral(s))
                t.start[at] = log_add(A[8][5], A[11][5]) + E[s][c];
            else
                t.start[at] = A[z][s] + E[s][c];
            if (k + 2 <= n && in.distances[k] == 1)
                t.leave[at] = log_add(A[s][p], A[s][q]);
            else if (roles.two_neutral(s))
                t.leave[at] = log_add(A[5][8], A[5][11]);
            else
                t.leave[at] = A[s][z];
        }
    }
    return t;
}

// Log-likelihood ratio of the region class against the two other classes.
double ratio(const double* v, const Roles& roles, int region)
{
    double cls[3];
    for (int c = 0; c < 3; ++c)
        cls[c] = roles.site_states == 3 ? v[c] : log_add(v[c], v[c + 3]);
    const int other = region == kUp ? kDown : kUp;
    return cls[region] - log_add(cls[kNoChange], cls[other]);
}

struct Pass {
    const RegionInput& in;
    const Roles& roles;
    const SiteTerms& terms;
    int region;
    std::vector<double> R, F;      // score of the best run ending at each site; path values
    std::vector<char> X, M;        // extends-the-previous-run and masked flags
    std::vector<double> start_score;

    bool cycle(std::ostream& out, double threshold);
};

// One cycle; false when the pass ends.
bool Pass::cycle(std::ostream& out, double threshold)
{
    const uint32_t S = roles.site_states, n = static_cast<uint32_t>(in.columns.size());
    std::fill(R.begin(), R.end(), kLogZero);
    std::fill(F.begin(), F.end(), kLogZero);
    std::fill(X.begin(), X.end(), 0);
    bool processed = false;
    if (!M[0]) {
        for (uint32_t s = 0; s < S; ++s)
            F[s] = terms.start[s];
        R[0] = start_score[0];
        processed = true;
    }
    double v[6];
    for (uint32_t k = 1; k < n; ++k) {
        if (M[k])
            continue;
        processed = true;
        const size_t at = static_cast<size_t>(k) * S, prev = at - S;
        for (uint32_t s = 0; s < S; ++s)
            v[s] = F[prev + s] + terms.stay[at + s] + terms.leave[at + s];
        const double extend = ratio(v, roles, region);
        if (extend > start_score[k] && !M[k - 1]) {
            R[k] = extend;
            for (uint32_t s = 0; s < S; ++s)
                F[at + s] = F[prev + s] + terms.stay[at + s];
            X[k] = 1;
        } else {
            R[k] = start_score[k];
            for (uint32_t s = 0; s < S; ++s)
                F[at + s] = terms.start[at + s];
            X[k] = 0;
        }
    }
    if (!processed)
        return false;
    // The lowest index among equal best scores wins; NaN is never taken.
    double best = kLogZero;
    uint32_t m = 0;
    bool found = false;
    for (uint32_t k = 0; k < n; ++k)
        if (R[k] > best) {
            best = R[k];
            m = k;
            found = true;
        }
    // Nothing above log 0 can only be reselected forever, whatever the threshold.
    if (!found || threshold > best)
        return false;
    if (!X[m]) {
        M[m] = 1;
        return true;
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
    out << list.name << '\t' << start << '\t' << end << '\t' << (region == kUp ? "UP" : "DOWN")
        << '\t' << best << '\t' << best / static_cast<double>(span) << '\n';
    out.flush();
    for (uint32_t k = s; k <= m; ++k)
        M[k] = 1;
    return true;
}

}  // namespace

void search_regions(std::ostream& out, const RegionInput& in, double threshold)
{
    const Roles roles{in.dual ? 6u : 3u, in.dual ? 6u : 3u};
    const uint32_t S = roles.site_states, n = static_cast<uint32_t>(in.columns.size());
    const SiteTerms terms = site_terms(in, roles);
    Pass pass{in, roles, terms, kUp, std::vector<double>(n), std::vector<double>(size_t(n) * S),
              std::vector<char>(n), std::vector<char>(n, 0), std::vector<double>(n)};
    for (int region : {kUp, kDown}) {
        pass.region = region;
        std::fill(pass.M.begin(), pass.M.end(), 0);
        double v[6];
        for (uint32_t k = 0; k < n; ++k) {
            for (uint32_t s = 0; s < S; ++s)
                v[s] = terms.start[size_t(k) * S + s] + terms.leave[size_t(k) * S + s];
            pass.start_score[k] = ratio(v, roles, region);
        }
        while (pass.cycle(out, threshold)) {
        }
    }
}

}  // namespace zelvar
