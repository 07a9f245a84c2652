// Fuzz target: the block loader on arbitrary bytes. The first byte picks the
// separation distance and CpG mode; the rest is the input file. Every block
// must hold equal-length lists of kept, finite, bounded counts, one name, and
// in CpG mode no two sites less than 2 bases apart.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>

#include "data/data_loader.h"
#include "fuzz/fuzz_check.h"
#include "io/console.h"

using namespace zelvar;

template <typename Meth, typename Unmeth>
static void check_group(const Meth& meth, const Unmeth& unmeth, size_t sites)
{
    FUZZ_CHECK(meth.size() == sites && unmeth.size() == sites);
    for (size_t i = 0; i < sites; ++i) {
        FUZZ_CHECK(!meth[i].empty() && meth[i].size() == unmeth[i].size());
        for (size_t j = 0; j < meth[i].size(); ++j) {
            const float m = meth[i][j], u = unmeth[i][j];
            FUZZ_CHECK(std::isfinite(m) && std::isfinite(u));
            FUZZ_CHECK(m >= 0 && u >= 0 && m <= kMaxCount && u <= kMaxCount);
            FUZZ_CHECK(m + u >= 0.5f);
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const uint32_t separations[] = {5000, 0, 1, 2, 100, 1000000, 4294967295u, 3};
    const uint32_t separate = separations[data[0] & 7];
    const bool cpg = (data[0] & 8) == 0;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    ConsoleCapture quiet;
    LoaderSettings settings;
    settings.skip_close_sites = cpg;
    DataLoader loader(in, settings);
    uint64_t sites = 0;
    while (auto block = loader.get(separate)) {
        const size_t n = block->positions.size();
        check_group(block->meth1, block->unmeth1, n);
        check_group(block->meth2, block->unmeth2, n);
        for (size_t i = 0; i + 1 < n; ++i) {
            const uint32_t gap = block->positions[i + 1] - block->positions[i];
            FUZZ_CHECK(gap <= separate);
            FUZZ_CHECK(!cpg || gap >= 2);
        }
        sites += n;
    }
    FUZZ_CHECK(loader.sites_read == sites);
    return 0;
}
