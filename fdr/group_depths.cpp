/*
 * Adds up the reads of each group over the table's cells and divides by sites times samples, then
 * turns the two depths into a warning line when they lie too far apart.
 */
#include "fdr/group_depths.h"

#include <algorithm>
#include <cstdio>

#include "compare/region_model.h"

namespace zelvar {

GroupDepths group_depths(const SiteTable& t)
{
    uint32_t n1, n2;
    group_sizes(t, n1, n2);
    double reads[2] = {0, 0};
    for (size_t k = 0; k < t.total.size(); ++k)
        reads[t.group[k]] += t.total[k];
    GroupDepths d;
    const double sites = static_cast<double>(t.sites());
    // A table without sites or with an empty group leaves both depths at 0, which depth_warning()
    // answers with no line.
    if (sites > 0 && n1 > 0 && n2 > 0) {
        d.group1 = reads[0] / (sites * n1);
        d.group2 = reads[1] / (sites * n2);
    }
    return d;
}

std::string depth_warning(const GroupDepths& d)
{
    const double deep = std::max(d.group1, d.group2), shallow = std::min(d.group1, d.group2);
    // Exactly twice as deep, say 30 against 15, gives no warning; the negated tests also turn away
    // NaN.
    if (!(shallow > 0) || !(deep > kWarnedDepthRatio * shallow))
        return "";
    char line[320];
    std::snprintf(line, sizeof line,
                  "fdr: warning: group 1 has %.1f reads per sample and site, group 2 %.1f (%.2g : "
                  "1); at depths this unequal the lists were measured up to 1.35 times as false "
                  "as their q-value, so take a smaller q",
                  d.group1, d.group2, d.group1 / d.group2);
    return line;
}

}  // namespace zelvar
