// The rule by which a fractional read count becomes a whole number of reads:
// the loader's coverage test and the pseudo-count emissions share it.
#ifndef ZELVAR_DATA_READ_COUNT_H
#define ZELVAR_DATA_READ_COUNT_H

#include <cstdint>

namespace zelvar {

// Nearest integer, halves rounded up (counts are never negative).
uint32_t round(float x);

}  // namespace zelvar

#endif
