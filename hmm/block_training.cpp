/*
 * Keeps the trained parameters of many blocks end to end in one array, with a sorted list of spans
 * for each sequence name. Adding a block files its span with an offset into that array, and a
 * lookup walks the spans to find the best overlap. The pointer a lookup returns reaches into the
 * array, so a later add may invalidate it.
 */
#include "hmm/block_training.h"

#include <algorithm>

namespace zelvar {

void TrainedBlocks::add(const MethylList& block, const std::vector<double>& values)
{
    if (block.positions.empty() || values.empty())
        return;
    std::vector<Span>& spans = spans_[block.name];
    // The offset is the array's size before this block's values are appended.
    const Span span{block.positions.front(), block.positions.back(), values_.size()};
    // A sequence read again further on (unsorted input) keeps its spans sorted.
    const auto at = std::upper_bound(spans.begin(), spans.end(), span.first,
                                     [](uint32_t first, const Span& s) { return first < s.first; });
    spans.insert(at, span);
    values_.insert(values_.end(), values.begin(), values.end());
}

const double* TrainedBlocks::find(const MethylList& block) const
{
    const auto named = spans_.find(block.name);
    if (named == spans_.end() || block.positions.empty())
        return nullptr;
    const std::vector<Span>& spans = named->second;
    const uint32_t first = block.positions.front(), last = block.positions.back();
    // Spans starting after `last` share nothing; of those before, the ones
    // that reach `first`, nearest first.
    auto it = std::upper_bound(spans.begin(), spans.end(), last,
                               [](uint32_t p, const Span& s) { return p < s.first; });
    const Span* best = nullptr;
    uint64_t most = 0;
    while (it != spans.begin()) {
        --it;
        if (it->last < first)
            break;
        // Both ends count: a kept span 100-200 and a block 150-300 share 200 - 150 + 1 = 51.
        const uint64_t shared = uint64_t(std::min(last, it->last)) - std::max(first, it->first) + 1;
        // Walking backwards, >= lets the earlier span win a tie.
        if (shared >= most) {
            most = shared;
            best = &*it;
        }
    }
    return best ? values_.data() + best->offset : nullptr;
}

}  // namespace zelvar
