/*
 * Computes, in natural logs, how probable a site's methylated and unmethylated counts in two
 * groups are if group 1 is higher, lower or unchanged. reset fills the tables, fits the component
 * sets unless pseudo counts are chosen, and ends with prepare_emissions, which turns the final
 * sets into terms that do not depend on the site. pup, pdown and pnochange then read those terms,
 * with nobeta_ choosing the model. If a component set changes later, prepare_emissions must run
 * again, or the emissions keep using the old terms.
 */
#include "stats/global_statistics.h"

#include <cstring>
#include <sstream>

#include "io/console.h"
#include "stats/log_add.h"
#include "stats/special_functions.h"

namespace zelvar {

// Whole numbers below the table size are looked up; other arguments go to
// the special function.
static double cached(float x, const std::vector<double>& table, uint32_t size, double (*fn)(double))
{
    // Only 0 <= x < 2^32 can equal its truncation's low 32 bits; testing the
    // range first keeps huge, infinite and NaN arguments off the conversion.
    if (!(x >= 0.0f && x < 4294967296.0f))
        return fn(x);
    const uint32_t n = static_cast<uint32_t>(x);
    if (x == static_cast<float>(n)) {
        if (n < size)
            return table[n];
        return fn(n);
    }
    return fn(x);
}

double GlobalStatistics::gamma(float x) const
{
    return cached(x, lgamma_table_, lgamma_size_, fast_gamma);
}

double GlobalStatistics::digamma(float x) const
{
    return cached(x, digamma_table_, digamma_size_, fast_digamma);
}

double GlobalStatistics::beta(float a, float b) const
{
    return gamma(a) + gamma(b) - gamma(a + b);
}

double GlobalStatistics::comb(float n, float k) const
{
    // ln of the binomial coefficient, through Gamma(1 + n) = n!, which also covers fractional
    // counts. comb(4, 2) is ln 24 - ln 2 - ln 2 = ln 6.
    return gamma(1 + n) - gamma(1 + k) - gamma(1 + (n - k));
}

void GlobalStatistics::fill_tables(uint32_t lgamma_size, uint32_t digamma_size)
{
    lgamma_size_ = lgamma_size;
    // The size is already set, so filling through gamma() would read back these zeros; the loop
    // calls fast_gamma itself. Entry 0 stays 0.0, which a lookup of 0 returns.
    lgamma_table_.assign(lgamma_size_, 0.0);
    for (uint32_t n = 1; n < lgamma_size_; ++n)
        lgamma_table_[n] = fast_gamma(n);
    digamma_size_ = digamma_size;
    digamma_table_.assign(digamma_size_, 0.0);
    for (uint32_t n = 1; n < digamma_size_; ++n)
        digamma_table_[n] = fast_digamma(n);
}

bool GlobalStatistics::reset(const std::vector<MethylList>& blocks, uint32_t mixture, bool nobeta,
                             uint32_t iteration, uint32_t sample, bool verbose)
{
    fill_tables(2000, 2000);
    num_components_ = mixture;
    nobeta_ = nobeta;
    // Pseudo counts skip the fit, and num_components_ keeps the given number, even 0.
    // parse_settings in stats_file.cpp checks files by the same rule.
    if (nobeta) {
        prepare_emissions();
        return true;
    }
    reset_beta_mixtures(blocks, iteration, sample, verbose);
    // With a 0 left here, trained_terms would build empty sets, and up and down would sum no
    // component at all.
    if (num_components_ == 0)
        num_components_ = 1;
    print_param(1);
    print_param(2);
    prepare_emissions();
    return true;
}

void GlobalStatistics::print_param(uint32_t group) const
{
    const ConstSets sets = group_sets(group);
    std::ostringstream os;
    os << "beta mixture for sample " << group << ":\n";
    for (size_t i = 0; i < sets.high_weight.size(); ++i)
        os << "high\t" << sets.high_weight[i] << "\t" << sets.high_a[i] << "\t" << sets.high_b[i]
           << "\n";
    for (size_t i = 0; i < sets.low_weight.size(); ++i)
        os << "low\t" << sets.low_weight[i] << "\t" << sets.low_a[i] << "\t" << sets.low_b[i]
           << "\n";
    os << "\n";
    console_text(os.str());
}

// Both accessors choose the group in one place.
template <typename Sets, typename Stats>
static Sets sets_of(Stats& st, uint32_t group)
{
    if (group == 1)
        return Sets{st.high1_weight_, st.high1_a_, st.high1_b_,
                    st.low1_weight_,  st.low1_a_,  st.low1_b_};
    return Sets{st.high2_weight_, st.high2_a_, st.high2_b_,
                st.low2_weight_,  st.low2_a_,  st.low2_b_};
}

// The references lead into this object: writing through them changes the sets, but not the terms
// prepare_emissions derived from them.
GlobalStatistics::Sets GlobalStatistics::group_sets(uint32_t group)
{
    return sets_of<Sets>(*this, group);
}

GlobalStatistics::ConstSets GlobalStatistics::group_sets(uint32_t group) const
{
    return sets_of<ConstSets>(*this, group);
}

namespace {

// ln Gamma by argument, for the emission step: the sites of a block repeat
// the same counts, and so the same arguments, many times over. A fixed number
// of slots per thread; a clash keeps the newer value. The bit pattern of a
// negative NaN marks an empty slot and is never looked up.
class LgammaMemo {
public:
    // Only the argument is the key, so every call on one memo must pass a compute that stands for
    // the same function.
    template <typename Fn>
    double get(float x, const Fn& compute)
    {
        uint32_t bits;
        // Keys are compared as bits, so a NaN finds its own slot again, which a float comparison
        // would not allow.
        std::memcpy(&bits, &x, sizeof bits);
        if (bits == kEmpty)
            return compute(x);
        if (slots_.empty())
            slots_.assign(kSlots, Slot{kEmpty, 0});
        // The product wraps modulo 2^32 and its top 16 bits are the index, so it stays below
        // kSlots. Bits 1 and 2 go to slots 40503 and 15470.
        Slot& slot = slots_[(bits * 2654435761u) >> (32 - kSlotBits)];
        if (slot.key != bits) {
            slot.key = bits;
            slot.value = compute(x);
        }
        return slot.value;
    }

private:
    static constexpr uint32_t kEmpty = 0xffffffffu;
    static constexpr uint32_t kSlotBits = 16;
    static constexpr uint32_t kSlots = 1u << kSlotBits;
    struct Slot {
        uint32_t key;
        double value;
    };
    std::vector<Slot> slots_;
};

// One memo per thread needs no lock. It can serve several objects because it holds fast_gamma
// values and nothing from their tables.
thread_local LgammaMemo emission_lgamma;

}  // namespace

double GlobalStatistics::emission_gamma(float x) const
{
    // The lookup of gamma, with its range test before the conversion.
    if (x >= 0.0f && x < 4294967296.0f) {
        const uint32_t n = static_cast<uint32_t>(x);
        if (x == static_cast<float>(n) && n < lgamma_size_)
            return lgamma_table_[n];
    }
    // Outside the table, gamma is fast_gamma of the argument, whatever the object.
    return emission_lgamma.get(x, [](float y) { return fast_gamma(y); });
}

double GlobalStatistics::emission_beta(float a, float b) const
{
    return emission_gamma(a) + emission_gamma(b) - emission_gamma(a + b);
}

double GlobalStatistics::emission_comb(float n, float k) const
{
    return emission_gamma(1 + n) - emission_gamma(1 + k) - emission_gamma(1 + (n - k));
}

double GlobalStatistics::pup(const MethylList& list, uint32_t site) const
{
    return nobeta_ ? pup_pseudo_count(list, site) : pup_beta_mixture(list, site);
}

double GlobalStatistics::pdown(const MethylList& list, uint32_t site) const
{
    return nobeta_ ? pdown_pseudo_count(list, site) : pdown_beta_mixture(list, site);
}

double GlobalStatistics::pnochange(const MethylList& list, uint32_t site) const
{
    return nobeta_ ? pnochange_pseudo_count(list, site) : pnochange_beta_mixture(list, site);
}

// Pseudo counts: eight reads pull the level of one group up and of the other
// down. The sum of two unsigned counts is formed before the float + 8, as the
// expression reads from left to right.
double GlobalStatistics::pup_pseudo_count(const MethylList& list, uint32_t site) const
{
    const uint32_t M1 = round(list.meth1_sum[site]), U1 = round(list.unmeth1_sum[site]);
    const uint32_t M2 = round(list.meth2_sum[site]), U2 = round(list.unmeth2_sum[site]);
    // M1 = 2, U1 = 6 gives 10/16 = 0.625, and M2 = 6, U2 = 2 gives 6/16 = 0.375. The 8 also keeps
    // the denominator above 0 for a group without reads.
    const double p1 = static_cast<double>(M1 + 8.0f) / static_cast<double>(U1 + M1 + 8.0f);
    const double p2 = static_cast<double>(M2) / static_cast<double>((M2 + U2) + 8.0f);
    return log_binom(M1, U1, p1) + log_binom(M2, U2, p2);
}

double GlobalStatistics::pdown_pseudo_count(const MethylList& list, uint32_t site) const
{
    const uint32_t M1 = round(list.meth1_sum[site]), U1 = round(list.unmeth1_sum[site]);
    const uint32_t M2 = round(list.meth2_sum[site]), U2 = round(list.unmeth2_sum[site]);
    const double p1 = static_cast<double>(M1) / static_cast<double>((M1 + U1) + 8.0f);
    const double p2 = static_cast<double>(M2 + 8.0f) / static_cast<double>(U2 + M2 + 8.0f);
    return log_binom(M1, U1, p1) + log_binom(M2, U2, p2);
}

double GlobalStatistics::pnochange_pseudo_count(const MethylList& list, uint32_t site) const
{
    const uint32_t M1 = round(list.meth1_sum[site]), U1 = round(list.unmeth1_sum[site]);
    const uint32_t M2 = round(list.meth2_sum[site]), U2 = round(list.unmeth2_sum[site]);
    // One pooled level has to explain both groups: 3 of 4 and 1 of 4 methylated give p = 4/8 =
    // 0.5.
    const double p = static_cast<double>(M1 + M2) / static_cast<double>(M1 + U1 + M2 + U2);
    return log_binom(M1, U1, p) + log_binom(M2, U2, p);
}

double GlobalStatistics::pup_beta_mixture(const MethylList& list, uint32_t site) const
{
    return pup_beta_mixture(list.meth1_sum[site], list.unmeth1_sum[site], list.meth2_sum[site],
                            list.unmeth2_sum[site]);
}

double GlobalStatistics::pdown_beta_mixture(const MethylList& list, uint32_t site) const
{
    return pdown_beta_mixture(list.meth1_sum[site], list.unmeth1_sum[site], list.meth2_sum[site],
                              list.unmeth2_sum[site]);
}

double GlobalStatistics::pnochange_beta_mixture(const MethylList& list, uint32_t site) const
{
    return pnochange_beta_mixture(list.meth1_sum[site], list.unmeth1_sum[site],
                                  list.meth2_sum[site], list.unmeth2_sum[site]);
}

// The first K entries of a set, weights renormalised over them.
GlobalStatistics::SetTerms GlobalStatistics::trained_terms(const std::vector<double>& weight,
                                                           const std::vector<float>& a,
                                                           const std::vector<float>& b) const
{
    SetTerms set;
    const uint32_t k = num_components_;
    double total = 0;
    // A fit's weights sum to 1 over both sets of a group, but up and down use one set, hence the
    // new total: 0.3 and 0.1 become 0.75 and 0.25. Each vector needs at least k entries.
    for (uint32_t i = 0; i < k; ++i)
        total += weight[i];
    for (uint32_t i = 0; i < k; ++i) {
        set.log_weight.push_back(std::log(weight[i] / total));
        set.beta_ab.push_back(beta(a[i], b[i]));
        set.a.push_back(a[i]);
        set.b.push_back(b[i]);
    }
    return set;
}

// ln of the sum of w[i] B(m + a[i], u + b[i]) / B(a[i], b[i]), the unknown level being integrated
// out. The caller adds the binomial coefficient; an empty set gives kLogZero.
double GlobalStatistics::mixture_likelihood(float m, float u, const SetTerms& set) const
{
    double acc = kLogZero;
    for (size_t i = 0; i < set.a.size(); ++i)
        log_sum(acc,
                set.log_weight[i] + emission_beta(m + set.a[i], u + set.b[i]) - set.beta_ab[i]);
    return acc;
}

double GlobalStatistics::pup_beta_mixture(float m1, float u1, float m2, float u2) const
{
    // Up takes group 1 from its high set and group 2 from its low set. A single component with a =
    // b = 1 and m = u = 1 gives ln(1/6); the coefficient ln 2 makes it ln(1/3).
    const double a1 = mixture_likelihood(m1, u1, up1_);
    const double a2 = mixture_likelihood(m2, u2, up2_);
    return ((emission_comb(m1 + u1, m1) + a1) + emission_comb(m2 + u2, m2)) + a2;
}

double GlobalStatistics::pdown_beta_mixture(float m1, float u1, float m2, float u2) const
{
    const double a1 = mixture_likelihood(m1, u1, down1_);
    const double a2 = mixture_likelihood(m2, u2, down2_);
    return ((emission_comb(m1 + u1, m1) + a1) + emission_comb(m2 + u2, m2)) + a2;
}

double GlobalStatistics::pnochange_beta_mixture(float m1, float u1, float m2, float u2) const
{
    const float M = m1 + m2;
    const float U = u1 + u2;
    double n = kLogZero;
    // Two beta densities of one shared level multiply to shapes aX + aY - 1 and bX + bY - 1, to
    // which both groups' counts are added. Shapes a of 3 and 1 give 3 before the counts.
    for (const PairTerms& p : pairs_)
        log_sum(n,
                p.log_weights + emission_beta(M + p.ax + p.ay - 1, U + p.bx + p.by - 1) - p.beta_x -
                    p.beta_y);
    // nochange_d_ is the same sum without counts and normalises the product of densities; for a
    // site without reads it cancels n.
    return ((emission_comb(m1 + u1, m1) - nochange_d_) + emission_comb(m2 + u2, m2)) + n;
}

// Each group's weights normalised over both of its sets, every entry included.
static std::vector<double> log_normalised(const std::vector<double>& weight, double total)
{
    std::vector<double> out;
    for (double w : weight)
        out.push_back(std::log(w / total));
    return out;
}

void GlobalStatistics::prepare_emissions()
{
    // Both are cleared first, so that a repeated call does not add the pairs a second time.
    pairs_.clear();
    nochange_d_ = kLogZero;
    if (nobeta_)
        return;
    up1_ = trained_terms(high1_weight_, high1_a_, high1_b_);
    up2_ = trained_terms(low2_weight_, low2_a_, low2_b_);
    down1_ = trained_terms(low1_weight_, low1_a_, low1_b_);
    down2_ = trained_terms(high2_weight_, high2_a_, high2_b_);

    // The low sets are indexed with these lengths too, so each must be as long as its high set.
    const size_t e1 = high1_weight_.size(), e2 = high2_weight_.size();
    double s1 = 0, s2 = 0;
    for (size_t i = 0; i < e1; ++i)
        s1 += high1_weight_[i] + low1_weight_[i];
    for (size_t j = 0; j < e2; ++j)
        s2 += high2_weight_[j] + low2_weight_[j];
    const std::vector<double> lh1 = log_normalised(high1_weight_, s1);
    const std::vector<double> ll1 = log_normalised(low1_weight_, s1);
    const std::vector<double> lh2 = log_normalised(high2_weight_, s2);
    const std::vector<double> ll2 = log_normalised(low2_weight_, s2);

    // Pairs in the order (high, high), (high, low), (low, high), (low, low).
    for (size_t i = 0; i < e1; ++i) {
        // Each i and j add four pairs, from all entries and not just the first num_components_:
        // groups of 3 entries per set give 36.
        for (size_t j = 0; j < e2; ++j) {
            const double* lw1[2] = {&lh1[i], &ll1[i]};
            const float a1[2] = {high1_a_[i], low1_a_[i]}, b1[2] = {high1_b_[i], low1_b_[i]};
            const double* lw2[2] = {&lh2[j], &ll2[j]};
            const float a2[2] = {high2_a_[j], low2_a_[j]}, b2[2] = {high2_b_[j], low2_b_[j]};
            for (int x = 0; x < 2; ++x) {
                for (int y = 0; y < 2; ++y) {
                    PairTerms p;
                    p.log_weights = *lw1[x] + *lw2[y];
                    p.beta_x = beta(a1[x], b1[x]);
                    p.beta_y = beta(a2[y], b2[y]);
                    p.ax = a1[x];
                    p.bx = b1[x];
                    p.ay = a2[y];
                    p.by = b2[y];
                    pairs_.push_back(p);
                    // Summed in the order pnochange_beta_mixture uses. log_add rounds and drops
                    // much smaller terms, so another order could shift the result.
                    log_sum(nochange_d_,
                            p.log_weights + beta(p.ax + p.ay - 1, p.bx + p.by - 1) - p.beta_x -
                                p.beta_y);
                }
            }
        }
    }
}

}  // namespace zelvar
