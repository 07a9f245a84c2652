// The per-site loop of the comparison models, and the group's coefficient
// of their two-group design.
#ifndef ZELVAR_COMPARE_EACH_SITE_H
#define ZELVAR_COMPARE_EACH_SITE_H

#include <cstddef>
#include <cstdint>

#include "compare/cell_table.h"
#include "threads/parallel_parts.h"

namespace zelvar {

const uint32_t kGroupCoefficient = 1;  // group 1's indicator in the two-group design

// Calls fit(s) for every site of t, on up to `jobs` threads once there are
// enough sites to pay for them; each site's fit is its own, so that the
// results do not depend on the number of threads.
template <typename Fit>
void each_site(const CellTable& t, uint32_t jobs, const Fit& fit)
{
    const size_t kParallelSites = 4096;
    run_parts(jobs > 1 && t.cell_sites() >= kParallelSites, t.cell_sites(), jobs,
              [&fit](size_t first, size_t last) {
                  for (size_t s = first; s < last; ++s)
                      fit(s);
              });
}

}  // namespace zelvar

#endif
