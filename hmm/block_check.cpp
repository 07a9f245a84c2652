/*
 * Decides whether an engine may take a block. A check returns a BlockFault, whose empty reason
 * means the block passed: distance_fault compares neighbouring sites, and memory_fault weighs the
 * size of the tables against the machine's memory.
 */
#include "hmm/block_check.h"

#include <string>
#include <unistd.h>

#include "io/console.h"

namespace zelvar {

BlockFault distance_fault(const MethylList& list, bool noncpg, bool per_base, const char* sep)
{
    // The test i + 1 < size() gives lists of no site or one site no pass at all, where size() - 1
    // would wrap on an empty list.
    for (size_t i = 0; i + 1 < list.positions.size(); ++i) {
        const uint32_t first = list.positions[0];
        const uint32_t before = list.positions[i], after = list.positions[i + 1];
        // Unsigned arithmetic: sites 4294967290, 4294967295 and 3 have the offsets 0, 5 and 9, so
        // they pass.
        const uint32_t d = after - before;
        const char* reason = nullptr;
        if ((d == 0 || d == 1) && !noncpg)
            reason = "distance between neighbor CpGs must not be less than 2";
        else if (d == 0)
            reason = "repeated position in non-CpG mode";
        // Columns are offsets from the first site: positions may wrap past
        // 2^32 - 1 as long as the offsets keep growing.
        else if (per_base && after - first < before - first)
            reason = "positions must not decrease within a block";
        if (reason)
            return BlockFault{
                reason, list.name + sep + std::to_string(before) + sep + std::to_string(after)};
    }
    return BlockFault();
}

double physical_memory()
{
    return static_cast<double>(sysconf(_SC_PHYS_PAGES)) *
        static_cast<double>(sysconf(_SC_PAGE_SIZE));
}

BlockFault memory_fault(const MethylList& list, uint32_t columns, uint32_t states)
{
    // With 8-byte doubles, 7 states over 1,000,000 columns need 224,000,000 bytes. The product is
    // a double, so it cannot wrap as a 32-bit one would.
    const double need = table_bytes(states) * columns;
    const double have = physical_memory();
    // When the memory size is unknown, the block is let through.
    if (have <= 0 || need <= have)
        return BlockFault();
    const double gib = 1024.0 * 1024.0 * 1024.0;
    return BlockFault{
        "block too large for the per-base engine: " + list.name + " " +
            std::to_string(list.positions.front()) + " " + std::to_string(list.positions.back()) +
            " spans " + std::to_string(columns) + " bases, whose tables need " +
            formatval("%.1f", need / gib) + " GiB of the " + formatval("%.1f", have / gib) +
            " GiB of memory; the block is skipped (the default engine needs no such tables)",
        ""};
}

}  // namespace zelvar
