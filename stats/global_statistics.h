// What a run learns once from all blocks: the beta component sets of both
// groups (or the pseudo-count switch) and the log-gamma and digamma tables,
// with the per-site emission log-probabilities under up, down and no change.
#ifndef ZELVAR_STATS_GLOBAL_STATISTICS_H
#define ZELVAR_STATS_GLOBAL_STATISTICS_H

#include <cstdint>
#include <vector>

#include "data/methyl_list.h"

namespace zelvar {

// One training item of the beta-mixture estimation.
struct IJR {
    uint32_t block_index;
    uint32_t site_index;
    uint32_t sample_index;
};

// The six component vectors of one group: its high set (densities rising
// towards full methylation, every b 1) and its low set (every a 1).
template <typename Weights, typename Shapes>
struct GroupSets {
    Weights& high_weight;
    Shapes& high_a;
    Shapes& high_b;
    Weights& low_weight;
    Shapes& low_a;
    Shapes& low_b;
};

class GlobalStatistics {
public:
    typedef GroupSets<std::vector<double>, std::vector<float> > Sets;
    typedef GroupSets<const std::vector<double>, const std::vector<float> > ConstSets;

    // The --jobs threads a fit may spread over.
    explicit GlobalStatistics(uint32_t jobs = 1) : jobs_(jobs) {}
    uint32_t jobs() const { return jobs_; }

    uint32_t num_components_ = 0;
    bool nobeta_ = false;
    std::vector<double> high1_weight_;
    std::vector<float> high1_a_;
    std::vector<float> high1_b_;
    std::vector<double> low1_weight_;
    std::vector<float> low1_a_;
    std::vector<float> low1_b_;
    std::vector<double> high2_weight_;
    std::vector<float> high2_a_;
    std::vector<float> high2_b_;
    std::vector<double> low2_weight_;
    std::vector<float> low2_a_;
    std::vector<float> low2_b_;
    uint32_t lgamma_size_ = 0;
    std::vector<double> lgamma_table_;
    uint32_t digamma_size_ = 0;
    std::vector<double> digamma_table_;

    bool reset(const std::vector<MethylList>& blocks, uint32_t mixture, bool nobeta,
               uint32_t iteration, uint32_t sample, bool verbose);
    // Fits one group's two sets; the fit is stats/beta_mixture.cpp.
    void reset_beta_mixture(const std::vector<MethylList>& blocks, uint32_t group,
                            uint32_t iteration, uint32_t sample, bool verbose);
    // Both groups' fits; with more than one thread group 2's beside group 1's, each
    // spreading its per-item terms over the --jobs threads: the same
    // draws, the same values, the same console text.
    void reset_beta_mixtures(const std::vector<MethylList>& blocks, uint32_t iteration,
                             uint32_t sample, bool verbose);
    void print_param(uint32_t group) const;
    // Entries 1 ... size - 1 of both tables from the special functions.
    void fill_tables(uint32_t lgamma_size, uint32_t digamma_size);

    // Group 1 selects group 1's sets, any other number group 2's.
    Sets group_sets(uint32_t group);
    ConstSets group_sets(uint32_t group) const;

    double pup(const MethylList& list, uint32_t site) const;
    double pdown(const MethylList& list, uint32_t site) const;
    double pnochange(const MethylList& list, uint32_t site) const;

    double pup_pseudo_count(const MethylList& list, uint32_t site) const;
    double pdown_pseudo_count(const MethylList& list, uint32_t site) const;
    double pnochange_pseudo_count(const MethylList& list, uint32_t site) const;

    double pup_beta_mixture(const MethylList& list, uint32_t site) const;
    double pdown_beta_mixture(const MethylList& list, uint32_t site) const;
    double pnochange_beta_mixture(const MethylList& list, uint32_t site) const;
    double pup_beta_mixture(float m1, float u1, float m2, float u2) const;
    double pdown_beta_mixture(float m1, float u1, float m2, float u2) const;
    double pnochange_beta_mixture(float m1, float u1, float m2, float u2) const;

    double gamma(float x) const;
    double digamma(float x) const;
    double beta(float a, float b) const;
    double comb(float n, float k) const;

    // Fixes the terms of the emission formulas that do not depend on the
    // site; called after the component sets have their final values.
    void prepare_emissions();

private:
    uint32_t jobs_;

    // A component set with its site-independent terms.
    struct SetTerms {
        std::vector<double> log_weight;  // ln w'[i]
        std::vector<double> beta_ab;     // beta(a[i], b[i])
        std::vector<float> a;
        std::vector<float> b;
    };
    // One (X, Y) component pair of the no-change sum.
    struct PairTerms {
        double log_weights;  // ln wX + ln wY
        double beta_x;       // beta(aX, bX)
        double beta_y;       // beta(aY, bY)
        float ax, bx, ay, by;
    };

    // gamma, beta and comb of the per-site emissions: the same values, with
    // ln Gamma of a fractional argument remembered by the calling thread.
    double emission_gamma(float x) const;
    double emission_beta(float a, float b) const;
    double emission_comb(float n, float k) const;

    SetTerms trained_terms(const std::vector<double>& weight, const std::vector<float>& a,
                           const std::vector<float>& b) const;
    double mixture_likelihood(float m, float u, const SetTerms& set) const;

    SetTerms up1_, up2_, down1_, down2_;  // high1/low2 and low1/high2, K entries
    std::vector<PairTerms> pairs_;        // in summation order
    double nochange_d_ = 0;               // D of the no-change formula
};

}  // namespace zelvar

#endif
