// Invariant checks shared by the fuzz targets: a broken invariant prints what
// broke and aborts, so the fuzzer keeps the input as a crash.
#ifndef ZELVAR_FUZZ_FUZZ_CHECK_H
#define ZELVAR_FUZZ_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

#endif
