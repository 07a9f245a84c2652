#include "data/read_count.h"

namespace zelvar {

uint32_t round(float x)
{
    // Truncation through a 64-bit integer keeps the low 32 bits of the result.
    return static_cast<uint32_t>(static_cast<int64_t>(static_cast<double>(x) + 0.5));
}

}  // namespace zelvar
