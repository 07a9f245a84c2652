// What training made of each block of a run, kept so that another labelling
// of the same samples can decode the same stretches under it without
// training again.
#ifndef ZELVAR_HMM_BLOCK_TRAINING_H
#define ZELVAR_HMM_BLOCK_TRAINING_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/methyl_list.h"
#include "hmm/parameters.h"
#include "stats/log_add.h"

namespace zelvar {

// A block's trained parameters: the initial distribution, then the
// transitions that are not log 0 at the start, row by row. Training keeps
// that topology, so a model reset on any block reads them back in place.
template <typename Model>
void save_training(const Model& model, const Table& start, std::vector<double>& values)
{
    values.assign(model.initial_.begin(), model.initial_.end());
    for (size_t r = 0; r < start.size(); ++r)
        for (size_t s = 0; s < start[r].size(); ++s)
            if (start[r][s] > kLogZero)
                values.push_back(model.trans_[r][s]);
}

// Puts saved parameters into a model just reset, as a round of training
// leaves them.
template <typename Model>
void load_training(Model& model, const double* values)
{
    for (double& p : model.initial_)
        p = *values++;
    // Each entry is tested while it still holds its starting value.
    for (std::vector<double>& row : model.trans_)
        for (double& p : row)
            if (p > kLogZero)
                p = *values++;
    model.after_update();
}

// The trained parameters of a run's blocks, by sequence and span.
class TrainedBlocks {
public:
    // Block `block`'s parameters, blocks of a sequence added in input order.
    void add(const MethylList& block, const std::vector<double>& values);

    // The parameters of the kept block of the same sequence whose span
    // shares most bases with `block`'s (the first such), or null when none
    // shares any: its blocks may be cut where a labelling loses sites.
    const double* find(const MethylList& block) const;

    size_t size() const { return spans_.size(); }

private:
    struct Span {
        uint32_t first, last;
        size_t offset;  // into values_
    };
    std::unordered_map<std::string, std::vector<Span> > spans_;  // by sequence, by first site
    std::vector<double> values_;
};

// Where a block's parameters come from: its own training, the result kept
// in its output when `keep`; or, where `reuse` holds the block, another
// run's training of it, trained on for at most `rounds` more rounds.
struct BlockTraining {
    bool keep = false;
    const TrainedBlocks* reuse = nullptr;
    uint32_t rounds = 0;
};

}  // namespace zelvar

#endif
