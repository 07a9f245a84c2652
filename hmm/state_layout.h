// How the states of the block models are numbered (docs/design.md, "States").
// Site states come first, in sets of three kinds; the gap state of site state
// s is s + site_states. The naive model has one set, the dual model two; the
// no-change gap state of the first set is the one every set's states enter.
#ifndef ZELVAR_HMM_STATE_LAYOUT_H
#define ZELVAR_HMM_STATE_LAYOUT_H

#include <cstdint>

namespace zelvar {

enum Kind : uint32_t { kUp = 0, kDown = 1, kNoChange = 2 };
constexpr uint32_t kKinds = 3;  // site states per set

struct StateLayout {
    uint32_t sets;  // 1: naive, 2: dual

    constexpr uint32_t site_states() const { return kKinds * sets; }
    constexpr uint32_t states() const { return 2 * site_states(); }
    constexpr uint32_t site(uint32_t set, Kind kind) const { return set * kKinds + kind; }
    constexpr uint32_t gap(uint32_t s) const { return s + site_states(); }
    constexpr Kind kind(uint32_t s) const { return static_cast<Kind>(s % kKinds); }
    // The no-change gap state shared by all sets: 5 naive, 8 dual.
    constexpr uint32_t shared_gap() const { return gap(kNoChange); }
    // The second set's no-change state, which also has a gap state of its own
    // (5 -> 11 in the dual model); none in the naive model.
    constexpr bool own_nochange_gap(uint32_t s) const
    {
        return sets == 2 && s == site(1, kNoChange);
    }
    // The other two site states of s's set.
    void partners(uint32_t s, uint32_t& p, uint32_t& q) const
    {
        const uint32_t base = s - s % kKinds;
        p = base + (s % kKinds + 1) % kKinds;
        q = base + (s % kKinds + 2) % kKinds;
    }
};

constexpr StateLayout kNaiveLayout{1};
constexpr StateLayout kDualLayout{2};
constexpr uint32_t kMaxSiteStates = kDualLayout.site_states();
constexpr uint32_t kMaxGapStates = kDualLayout.site_states();

// The layout of a model with that many site states.
inline StateLayout layout_of(uint32_t site_states)
{
    return site_states > kKinds ? kDualLayout : kNaiveLayout;
}

// The emission column of site i: one column per base from the first site in
// the per-base engine, one column per site in the slim engine.
template <typename Positions>
uint32_t site_column(const Positions& positions, uint32_t i, bool per_base)
{
    return per_base ? positions[i] - positions[0] : i;
}

}  // namespace zelvar

#endif
