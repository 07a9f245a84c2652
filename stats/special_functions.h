// Rounding of read counts and the special functions of the statistics.
#ifndef ZELVAR_STATS_SPECIAL_FUNCTIONS_H
#define ZELVAR_STATS_SPECIAL_FUNCTIONS_H

#include <cstdint>

namespace zelvar {

// Nearest integer, halves rounded up (counts are never negative).
uint32_t round(float x);

// ln( C(k+j, k) p^k (1-p)^j ), the coefficient as a sum of k logarithms.
double log_binom(uint32_t k, uint32_t j, double p);

// Digamma psi(x).
double fast_digamma(double x);

// ln Gamma(x), the logarithm despite the name.
double fast_gamma(double x);

}  // namespace zelvar

#endif
