// The random numbers of the mixture fit: the C library's generator behind
// rand() and random(), from a state of its own. Seeded with s, next() gives
// the numbers that srandom(s) and then rand() give, without touching the
// process-wide generator, so that fits can draw side by side.
#ifndef ZELVAR_STATS_FIT_DRAWS_H
#define ZELVAR_STATS_FIT_DRAWS_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace zelvar {

class FitDraws {
public:
    explicit FitDraws(unsigned seed)
    {
        std::memset(&data_, 0, sizeof data_);
        initstate_r(seed, state_, sizeof state_, &data_);
    }
    FitDraws(const FitDraws&) = delete;  // data_ points into state_
    FitDraws& operator=(const FitDraws&) = delete;

    int next()
    {
        int32_t r = 0;
        random_r(&data_, &r);
        return r;
    }

private:
    // 128 bytes select the kind of generator the library's own state is.
    alignas(int32_t) char state_[128];
    random_data data_;
};

}  // namespace zelvar

#endif
