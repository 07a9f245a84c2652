// The slim engine of the block model: one column per site, each gap between
// two sites folded into one closed-form term, since the path can only enter
// one gap state, stay in it and leave it into the next site
// (docs/design.md, "Gap folding").
#ifndef ZELVAR_HMM_SLIM_PROBABILITY_MODEL_H
#define ZELVAR_HMM_SLIM_PROBABILITY_MODEL_H

#include <cstdint>
#include <vector>

#include "data/methyl_list.h"
#include "hmm/block_check.h"
#include "hmm/parameters.h"
#include "hmm/state_layout.h"
#include "stats/global_statistics.h"
#include "stats/log_add.h"

namespace zelvar {

class SlimProbabilityModel {
public:
    uint32_t num_states_;
    uint32_t num_site_states_;
    uint32_t num_gap_states_;
    std::vector<double> initial_;
    Table trans_;
    Table emit_;
    Table gap_stay_;
    std::vector<uint32_t> dist_;
    bool noncpg_ = false;
    uint32_t dp_size_ = 0;
    uint32_t path_size_ = 0;
    Table posterior_;
    Table forward_;
    Table backward_;
    double loglik_ = 0;
    const uint32_t jobs_;  // the --jobs threads, which one long block may share
    BlockFault fault_;     // why the last reset refused its block, if it did

    SlimProbabilityModel(uint32_t num_states, uint32_t num_site_states, uint32_t jobs)
        : num_states_(num_states), num_site_states_(num_site_states),
          num_gap_states_(num_states - num_site_states), jobs_(jobs)
    {}
    virtual ~SlimProbabilityModel() {}

    // Prepares the block; false when it cannot be modelled, with fault_ set
    // unless it is too short.
    bool reset(const MethylList& list, const GlobalStatistics& stats, bool noncpg);
    // Fills forward_ and backward_ (at the same time on a long block when
    // more than one thread is allowed) and sets loglik_.
    void fwdbwd();
    void forward();
    void backward();
    // Both recursions in one thread, a column of each in turn.
    void forward_beside_backward();
    void posterior();
    void em(uint32_t iteration, bool verbose);
    void print_param() const;

    virtual void reset_param(const MethylList& list, const GlobalStatistics& stats) = 0;

    // One round of training: the expected initial and transition counts
    // under the current forward-backward tables; the gap terms follow the
    // updated transitions.
    void expected_counts(std::vector<double>& init_count, Table& trans_count) const;
    void after_update() { update_gap_stay(); }

protected:
    // Log-probability of staying in each gap state through the inside of
    // each gap, from the current self-transitions.
    void update_gap_stay();

private:
    // Site-to-gap-to-site routes whose two transitions are not log 0, in
    // the summation order of the recursions.
    struct Route {
        uint32_t site;  // the site state at the other end
        uint32_t gap;   // index of the gap state among the gap states
    };
    std::vector<std::vector<Route> > routes_in_;   // [s]: (r, g) in order of r, then g
    std::vector<std::vector<Route> > routes_out_;  // [s]: (r, g) in order of r, then g
    // Site states r < S that can move to (or come from) a site state or a gap
    // state, in order of r: the only non-zero terms of the sums over r.
    std::vector<std::vector<uint32_t> > site_sources_, site_targets_;  // [s]
    std::vector<std::vector<uint32_t> > gap_sources_, gap_targets_;    // [g]
    std::vector<double> log_stays_;  // [l]: ln(dist - 2), the stays inside gap l
    TransitionIndex index_;
    void index_routes();
    void index_gap_routes();
    void index_site_neighbours();
    void index_pair_sums();

    // One term of a column's sums, laid out once per round: the sum it adds
    // to and its place there, the states it reads and its transitions.
    struct TermRecipe {
        uint32_t k, row;  // term row of sum k
        uint32_t from, gap, to;
        double t1, t2;  // trans_[a1][b1] and trans_[a2][b2] of the round
        uint32_t a1, b1, a2, b2;
    };
    struct TermRow {
        const TermRecipe *begin, *end;
    };
    // The sums of the columns of one kind (after a gap of one base, or after
    // a longer gap). The terms are kept by row: the sums of a column add
    // their terms of one row before any adds its next, so that the exps and
    // logs of different sums overlap; each sum keeps its own order.
    struct ColumnPlan {
        uint32_t sums = 0, rows = 0;
        std::vector<uint32_t> length;  // [k]: terms of sum k
        std::vector<TermRecipe> site_terms, gap_terms;
        std::vector<uint32_t> site_row_end, gap_row_end;  // [j]: where row j ends
        uint32_t open();
        void add(std::vector<TermRecipe>& terms, uint32_t k, uint32_t from, uint32_t gap,
                 uint32_t to, uint32_t a1, uint32_t b1, uint32_t a2, uint32_t b2);
        void clear();
        void seal();
        static void index_rows(std::vector<TermRecipe>& terms, uint32_t rows,
                               std::vector<uint32_t>& row_end);
        void refresh(const Table& trans);
        TermRow site_row(uint32_t j) const { return row_of(site_terms, site_row_end, j); }
        TermRow gap_row(uint32_t j) const { return row_of(gap_terms, gap_row_end, j); }
        static TermRow row_of(const std::vector<TermRecipe>& terms,
                              const std::vector<uint32_t>& row_end, uint32_t j);
    };
    struct ForwardPass {
        ColumnPlan site_step, gap_step;
        double to_gap[kMaxSiteStates][kMaxGapStates];  // trans_[r][S + g]
        void refresh(const Table& trans, uint32_t S, uint32_t G);
    };
    struct BackwardPass {
        ColumnPlan site_step, gap_step;
    };
    // What the terms of one column read, gathered before its rows run, and
    // the column's running sums.
    struct ForwardColumn {
        const ColumnPlan* plan;
        bool short_gap;  // the sites are neighbours
        double f[kMaxSiteStates], em[kMaxSiteStates];
        // into[r][g]: the path from site state r into gap state S+g and
        // through the gap, the shared first part of every term that crosses
        // the gap.
        double into[kMaxSiteStates][kMaxGapStates];
        double acc[kMaxSiteStates + kMaxGapStates];
    };
    struct BackwardColumn {
        const ColumnPlan* plan;
        bool short_gap;
        double b[kMaxSiteStates], em[kMaxSiteStates], stay[kMaxGapStates];
        double acc[kMaxSiteStates + kMaxGapStates];
    };
    // Laid out once per block with the routes; each recursion refreshes the
    // transitions of its own pass at the start of a round.
    ForwardPass forward_pass_;
    BackwardPass backward_pass_;
    void plan_forward(ColumnPlan& site_step, ColumnPlan& gap_step) const;
    void plan_backward(ColumnPlan& site_step, ColumnPlan& gap_step) const;
    void start_forward();
    void start_backward();
    void forward_column(uint32_t t, const ForwardPass& pass, ForwardColumn& col) const;
    void backward_column(uint32_t t, const BackwardPass& pass, BackwardColumn& col) const;
    template <typename SiteTerm, typename GapTerm>
    static void put_row(const ColumnPlan& plan, uint32_t j, double* acc, PendingSums& pending,
                        SiteTerm site_term, GapTerm gap_term);
    static void forward_row(ForwardColumn& col, uint32_t j, PendingSums& pending);
    static void backward_row(BackwardColumn& col, uint32_t j, PendingSums& pending);
    void forward_store(uint32_t t, const ForwardColumn& col);
    void backward_store(uint32_t t, const BackwardColumn& col);

    // A pair of states whose expected transition count is a sum over the
    // block, and the kind of step it takes.
    enum class Step { kSiteToSite, kSiteToGap, kGapToSite, kGapStay };
    struct PairSum {
        uint32_t r, s;
        Step step;
    };
    std::vector<PairSum> pair_sums_;  // in order of r, then s
    // Adds up pairs [first, last) of pair_sums_ in lockstep, each over the
    // block in order, into trans_count[r][s] (linear scale).
    struct PairRows;
    void pair_rows(const PairSum* pairs, uint32_t n, PairRows& rows) const;
    void pair_terms(const PairRows& rows, uint32_t l, double* term) const;
    void sum_pairs(size_t first, size_t last, Table& trans_count) const;
};

}  // namespace zelvar

#endif
