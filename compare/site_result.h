// What the comparison model says of each site beside its statistic: the
// groups' fitted levels, the dispersion, and the statistic's p-value under
// its own null distribution, with the Benjamini-Hochberg q-values over all
// sites.
#ifndef ZELVAR_COMPARE_SITE_RESULT_H
#define ZELVAR_COMPARE_SITE_RESULT_H

#include <limits>
#include <vector>

namespace zelvar {

const double kNotAvailable = std::numeric_limits<double>::quiet_NaN();

struct SiteResult {
    bool tested = false;            // the model gave the site a statistic
    double level1 = kNotAvailable;  // each group's mean under the site's fit
    double level2 = kNotAvailable;
    double difference = kNotAvailable;  // the group coefficient: level1 - level2
    double statistic = kNotAvailable;
    double dispersion = kNotAvailable;  // the shrunk dispersion; NaN for a statistic without one
    // Degrees of freedom of the statistic's t distribution; infinite for a
    // statistic that is normal (or, the likelihood ratio's signed root, the
    // root of a chi-square with 1 degree of freedom) under the null.
    double df = std::numeric_limits<double>::infinity();
};

// The two-sided p-value of a tested site's statistic; NaN for one not tested.
double site_pvalue(const SiteResult& site);

// Benjamini-Hochberg q-values of the p-values that are not NaN (NaN stays
// NaN): p times their count over its rank, made monotone from the largest
// down and at most 1.
std::vector<double> bh_qvalues(const std::vector<double>& pvalues);

}  // namespace zelvar

#endif
