// Uniform numbers keyed by what they are drawn for rather than by the
// order of the draws: the same key gives the same number on any thread, and
// the draws touch no generator's state (srandom and rand stay the runs').
#ifndef ZELVAR_FDR_DRAW_HASH_H
#define ZELVAR_FDR_DRAW_HASH_H

#include <cstdint>

namespace zelvar {

// The finaliser of splitmix64: every bit of x reaches every bit out.
inline uint64_t mix64(uint64_t x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// A uniform number in (0, 1) for the key (seed, draw, line, sample).
inline double keyed_uniform(uint64_t seed, uint64_t draw, uint64_t line, uint64_t sample)
{
    uint64_t h = mix64(seed + 0x9e3779b97f4a7c15ULL);
    h = mix64(h ^ (draw + 0x632be59bd9b4e019ULL));
    h = mix64(h ^ (line + 0x85157af5a3b5f2d1ULL));
    h = mix64(h ^ (sample + 0xd6e8feb86659fd93ULL));
    return (static_cast<double>(h >> 11) + 0.5) * (1.0 / 9007199254740992.0);
}

}  // namespace zelvar

#endif
