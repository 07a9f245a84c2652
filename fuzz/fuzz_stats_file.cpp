// Fuzz target: the statistics file reader on arbitrary bytes. When the first
// byte is odd, the rest gets a correct checksum line appended, so that the
// fuzzer reaches the layout checks behind the checksum. A file that is
// accepted must give usable component sets, emissions without undefined
// conversions, and the same text again when written back.
#include <cstdint>
#include <string>
#include <zlib.h>

#include "fuzz/fuzz_check.h"
#include "stats/stats_file.h"

using namespace zelvar;

static std::string with_checksum(const std::string& body)
{
    char line[32];
    std::snprintf(
        line, sizeof line, "crc32 %08lx\n",
        crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
    return body + line;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1)
        text = with_checksum(text);
    FitSettings fit;
    GlobalStatistics stats;
    const std::string error = parse_stats(text, fit, stats);
    if (!error.empty())
        return 0;
    FUZZ_CHECK(stats.high1_weight_.size() == stats.low1_weight_.size());
    FUZZ_CHECK(stats.high2_weight_.size() == stats.low2_weight_.size());
    if (!stats.nobeta_ && stats.num_components_ <= 16 && stats.high1_weight_.size() <= 16 &&
        stats.high2_weight_.size() <= 16) {
        const float counts[][4] = {{0, 3, 5, 0}, {12.5f, 1, 0, 40}, {2000, 3000, 1, 1}};
        for (const auto& c : counts) {
            stats.pup_beta_mixture(c[0], c[1], c[2], c[3]);
            stats.pdown_beta_mixture(c[0], c[1], c[2], c[3]);
            stats.pnochange_beta_mixture(c[0], c[1], c[2], c[3]);
        }
    }
    const std::string again = format_stats(fit, stats);
    FitSettings fit2;
    GlobalStatistics stats2;
    FUZZ_CHECK(parse_stats(again, fit2, stats2).empty());
    FUZZ_CHECK(format_stats(fit2, stats2) == again);
    return 0;
}
