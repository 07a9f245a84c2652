// The statistic of each site for the FDR report: the pooled counts' z, the
// Wald statistic of a beta-binomial model with shrunk dispersions (its
// levels' variances as fitted, or drawn towards one half by pseudo-reads),
// the signed likelihood ratio of that model, or a moderated t on the
// per-sample levels.
#ifndef ZELVAR_COMPARE_SITE_STATISTIC_H
#define ZELVAR_COMPARE_SITE_STATISTIC_H

#include <string>
#include <vector>

#include "compare/cell_table.h"
#include "compare/site_model.h"
#include "compare/site_result.h"

namespace zelvar {

enum class SiteStatistic { pooled_z, beta_binomial, moderated_t, group_prior, likelihood_ratio };

const SiteStatistic kDefaultSiteStatistic = SiteStatistic::likelihood_ratio;

// The names of --fdr-statistic: "pooled-z", "beta-binomial", "moderated-t",
// "group-prior", "likelihood-ratio".
const char* statistic_name(SiteStatistic s);
bool parse_statistic(const std::string& name, SiteStatistic& s);

// Every site's statistic (group 1 against group 2), the sites taken
// together for the priors. Each site's own fit runs on one of `jobs`
// threads, so that the statistics do not depend on their number. With a
// design of the samples, each site's model is its rows for the cells
// present (the group adjusted for the rest; no statistic where the group
// is not identified); pooled-z takes no design. With `results`, each
// site's fit beside its statistic, in the same pass (the statistics stay
// the same numbers); for the beta-binomial statistics the results' fit,
// statistic and dispersion are those under the marginal-likelihood prior
// of the dispersion (compare/dispersion_prior.h), the returned statistics
// those under the prior of the log moment estimates.
std::vector<double> site_statistics(const CellTable& cells, SiteStatistic kind, uint32_t jobs = 1,
                                    const SampleDesignRows* design = nullptr,
                                    std::vector<SiteResult>* results = nullptr);

// First pass of the beta-binomial models: each site's fit without
// dispersion (on the design when one is given) and its moment estimate of
// the dispersion (-1 where it has none), each site on one of `jobs` threads.
std::vector<double> moment_estimates(const CellTable& cells, const SampleDesignRows* design,
                                     uint32_t jobs, std::vector<LevelFit>& fits);

// The test of one site's (or region's) cells under the beta-binomial model
// at dispersion phi that the statistic `kind` takes (the Wald statistic
// for pooled-z and moderated-t, which have no model of their own for a
// region): group 1 against group 2, 0 when the cells cannot tell.
double beta_binomial_test(SiteStatistic kind, const DesignMatrix& design, const SiteCells& cells,
                          double phi);

}  // namespace zelvar

#endif
