// The depth of each group of the observed run, for the warning that the
// FDR report's q-values were not measured at so unequal depths.
#ifndef ZELVAR_FDR_GROUP_DEPTHS_H
#define ZELVAR_FDR_GROUP_DEPTHS_H

#include <string>

#include "fdr/site_table.h"

namespace zelvar {

// The ratio of the groups' depths above which the warning is given: on the
// simulated designs of 2.7 : 1 to 3.2 : 1 (bench/fdr/README.md) the lists
// were up to 1.35 times as false as their q-value on some.
const double kWarnedDepthRatio = 2.0;

// Mean reads per sample and site of each group over the table's sites (a
// sample without reads at a site counts 0 there); 0 for an empty table.
struct GroupDepths {
    double group1 = 0;
    double group2 = 0;
};
GroupDepths group_depths(const SiteTable& table);

// The warning line when one group is more than kWarnedDepthRatio times as
// deep as the other, or "".
std::string depth_warning(const GroupDepths& depths);

}  // namespace zelvar

#endif
