// The exp/log floor of the training: its exp+log pairs of log-space sums,
// each ln(1 + e^d), computed so that no pair waits on another.
//
//   exp_log_floor [PAIRS_MILLIONS [libm|kernels]]
//
// Computes PAIRS_MILLIONS million pairs (default 2979, the training's pairs
// on the 53-sequence RRBS input) over 4096 independent values of d in
// [0, 30), through libm's exp and log (the default) or through the kernels
// the engines call, and prints the time and the nanoseconds per pair. Its
// own wall time is the floor, so it can be timed beside a run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "stats/log_add.h"

namespace {

constexpr size_t kValues = 4096;

template <typename Exp, typename Log>
double seconds_for(const std::vector<double>& d, size_t passes, Exp exp_fn, Log log_fn)
{
    std::vector<double> out(d.size());
    double sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (size_t pass = 0; pass < passes; ++pass) {
        for (size_t i = 0; i < d.size(); ++i)
            out[i] = log_fn(1 + exp_fn(d[i]));
        sink += out[pass % d.size()];
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (sink == 42)  // keeps the results alive
        std::puts("");
    return seconds;
}

}  // namespace

int main(int argc, char** argv)
{
    const double millions = argc > 1 ? std::atof(argv[1]) : 2979.0;
    const bool kernels = argc > 2 && std::strcmp(argv[2], "kernels") == 0;
    if (!(millions > 0) || (argc > 2 && !kernels && std::strcmp(argv[2], "libm") != 0)) {
        std::fprintf(stderr, "usage: exp_log_floor [PAIRS_MILLIONS [libm|kernels]]\n");
        return 2;
    }
    std::vector<double> d(kValues);
    for (size_t i = 0; i < kValues; ++i)
        d[i] = 30.0 * static_cast<double>((i * 2654435761u) % kValues) / kValues;
    const size_t passes = static_cast<size_t>(millions * 1e6 / kValues) + 1;
    const double seconds = kernels ? seconds_for(
                                         d, passes, [](double x) { return zelvar::exp_of_gap(x); },
                                         [](double x) { return zelvar::log_of_sum(x); })
                                   : seconds_for(
                                         d, passes, [](double x) { return std::exp(x); },
                                         [](double x) { return std::log(x); });
    const double pairs = static_cast<double>(passes) * kValues;
    std::printf("%s exp+log: %.0f M independent pairs in %.1f s, %.2f ns per pair\n",
                kernels ? "engine kernels" : "libm", pairs * 1e-6, seconds, seconds * 1e9 / pairs);
    return 0;
}
