// The special functions of the statistics, with the rounding of read counts
// that the pseudo-count emissions use.
#ifndef ZELVAR_STATS_SPECIAL_FUNCTIONS_H
#define ZELVAR_STATS_SPECIAL_FUNCTIONS_H

#include <cstdint>

// round() is defined in data/read_count.cpp: the loader needs it first.
#include "data/read_count.h"

namespace zelvar {

// ln( C(k+j, k) p^k (1-p)^j ), the coefficient as a sum of k logarithms.
double log_binom(uint32_t k, uint32_t j, double p);

// Digamma psi(x).
double fast_digamma(double x);

// ln Gamma(x), the logarithm despite the name.
double fast_gamma(double x);

}  // namespace zelvar

#endif
