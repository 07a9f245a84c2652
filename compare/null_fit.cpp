#include "compare/null_fit.h"

#include <algorithm>
#include <cmath>

#include "compare/each_site.h"
#include "compare/site_model.h"
#include "compare/site_statistic.h"

namespace zelvar {

std::vector<NullFit> null_fits(const CellTable& t, uint32_t jobs)
{
    std::vector<LevelFit> fits;
    const std::vector<double> moments = moment_estimates(t, nullptr, jobs, fits);
    const DispersionPrior prior = estimate_dispersion_prior(moments);
    // Without a degree of freedom left at any site (one sample per group)
    // the reads tell no dispersion: the draws are read sampling alone.
    const bool measured =
        std::count_if(moments.begin(), moments.end(), [](double phi) { return phi >= 0; }) >= 10;
    std::vector<NullFit> out(t.cell_sites());
    each_site(t, jobs, [&](size_t s) {
        const SiteCells c = t.cells(s);
        // One group alone, or no reads: the two-group fit fails; the
        // intercept still tells the level, at the prior's dispersion.
        const double phi = !measured ? kMinDispersion
            : fits[s].mean.empty()   ? std::exp(prior.log_mean)
                                     : shrunk_dispersion(c, fits[s].mean, prior);
        DesignMatrix one;
        one.rows = c.size;
        one.columns = 1;
        one.x.assign(c.size, 1.0);
        LevelFit level;
        if (!fit_levels(one, c, phi, 0, level))
            return;
        out[s].mean = std::min(1.0, std::max(0.0, level.coefficient.estimate));
        out[s].phi = phi;
    });
    return out;
}

}  // namespace zelvar
