// The statistic of each site for the FDR report, one of three: the pooled
// counts' z, the Wald statistic of a beta-binomial model with shrunk
// dispersions, or a moderated t on the per-sample levels.
#ifndef ZELVAR_FDR_SITE_STATISTIC_H
#define ZELVAR_FDR_SITE_STATISTIC_H

#include <string>
#include <vector>

#include "fdr/site_table.h"

namespace zelvar {

enum class SiteStatistic { pooled_z, beta_binomial, moderated_t };

const SiteStatistic kDefaultSiteStatistic = SiteStatistic::beta_binomial;

// The names of --fdr-statistic: "pooled-z", "beta-binomial", "moderated-t".
const char* statistic_name(SiteStatistic s);
bool parse_statistic(const std::string& name, SiteStatistic& s);

// Sets every call's statistic (group 1 against group 2), the sites taken
// together for the priors. Each site's own fit runs on one of `jobs`
// threads, so that the statistics do not depend on their number.
void compute_statistics(SiteTable& table, SiteStatistic kind, uint32_t jobs = 1);

}  // namespace zelvar

#endif
