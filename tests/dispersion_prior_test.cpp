// The dispersion prior by marginal likelihood: on simulated counts where
// most sites' moment estimates are 0 it finds the dispersion they were
// drawn with, where the mean of the log estimates falls far short; without
// sites that tell anything it keeps the defaults. End to end, the site
// report's dispersions come near the simulated one, with the site report
// and the FDR report the same on any number of threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "compare/dispersion_prior.h"
#include "compare/site_model.h"
#include "run_binary.h"

using namespace zelvar;

namespace {

// A beta-binomial draw with mean mu and dispersion phi as a Polya urn: the
// k-th read is methylated with chance (a + m) / (a + b + k).
float beta_binomial_draw(std::mt19937& rng, double mu, double phi, int reads)
{
    const double scale = (1 - phi) / phi, a = mu * scale, b = (1 - mu) * scale;
    int m = 0;
    for (int k = 0; k < reads; ++k) {
        const double u = (rng() + 0.5) / 4294967296.0;
        m += u < (a + m) / (a + b + k);
    }
    return float(m);
}

struct Estimates {
    DispersionPrior moments;   // from the log moment estimates
    DispersionPrior marginal;  // by marginal likelihood
    double zero_share = 0;     // of the sites whose moment estimate is 0
};

// `sites` sites of n1 v n2 samples with `reads` reads each, group means
// drawn within [0.2, 0.8], every site's dispersion phi.
Estimates estimate(uint32_t n1, uint32_t n2, int reads, double phi, int sites)
{
    std::mt19937 rng(7);
    const uint32_t n = n1 + n2;
    std::vector<uint8_t> group(n);
    for (uint32_t k = 0; k < n; ++k)
        group[k] = k < n1 ? 0 : 1;
    const DesignMatrix d = two_group_design(group.data(), n);
    std::vector<float> meth(n), total(n, float(reads));
    std::vector<double> moments, profiles;
    size_t zeros = 0;
    for (int s = 0; s < sites; ++s) {
        const double mu[2] = {0.2 + 0.6 * (rng() / 4294967296.0),
                              0.2 + 0.6 * (rng() / 4294967296.0)};
        for (uint32_t k = 0; k < n; ++k)
            meth[k] = beta_binomial_draw(rng, mu[group[k]], phi, reads);
        const SiteCells c{meth.data(), total.data(), n};
        LevelFit fit;
        if (!fit_levels(d, c, 0, 1, fit))
            continue;
        moments.push_back(moment_dispersion(c, fit.mean, d.columns));
        zeros += moments.back() == 0;
        if (moments.back() >= 0) {
            profiles.resize(profiles.size() + kDispersionGrid);
            dispersion_profile(d, c, fit.mean, &profiles[profiles.size() - kDispersionGrid]);
        }
    }
    Estimates e;
    e.moments = estimate_dispersion_prior(moments);
    e.marginal = marginal_dispersion_prior(profiles);
    e.zero_share = double(zeros) / double(moments.size());
    return e;
}

}  // namespace

TEST(DispersionPrior, FindsTheTrueDispersionWhereMostMomentEstimatesAreZero)
{
    struct Case {
        uint32_t n1, n2;
        int reads;
        double phi;
    };
    for (const Case& c :
         {Case{2, 2, 12, 0.05}, Case{3, 3, 12, 0.05}, Case{2, 2, 30, 0.02}, Case{4, 4, 20, 0.1}}) {
        SCOPED_TRACE(std::to_string(c.n1) + "v" + std::to_string(c.n2) + " reads " +
                     std::to_string(c.reads) + " phi " + std::to_string(c.phi));
        const Estimates e = estimate(c.n1, c.n2, c.reads, c.phi, 3000);
        // The median of the prior within a factor 1.6 of the truth (the
        // adjusted likelihood still leans low with 2 residual degrees of
        // freedom: 0.034 for 0.05 at 2 v 2 and 12 reads); every site has the
        // same dispersion, so the spread is the smallest or near it.
        EXPECT_NEAR(e.marginal.log_mean, std::log(c.phi), std::log(1.6));
        EXPECT_LT(e.marginal.log_sd, 1.0);
        // The mean of the log moment estimates, zeros at 1e-4, is far below.
        if (e.zero_share > 0.3) {
            EXPECT_LT(e.moments.log_mean, std::log(c.phi) - 1.5);
        }
    }
}

TEST(DispersionPrior, WithoutSitesThatTellAnythingTheDefaults)
{
    const DispersionPrior defaults;
    // No site, and fewer than 10.
    EXPECT_EQ(marginal_dispersion_prior({}).log_mean, defaults.log_mean);
    std::vector<double> profiles(9 * kDispersionGrid, 1.0);
    const DispersionPrior few = marginal_dispersion_prior(profiles);
    EXPECT_EQ(few.log_mean, defaults.log_mean);
    EXPECT_EQ(few.log_sd, defaults.log_sd);
    // Sites without a moment estimate (every read methylated, or no degree
    // of freedom left) are not taken; the rest at a stride, at most
    // kPriorSites of them, the first always.
    EXPECT_TRUE(prior_sites({-1, -1, -1}).empty());
    EXPECT_EQ(prior_sites({-1, 0, 0.1, -1, 0.2}), (std::vector<size_t>{1, 2, 4}));
    std::vector<double> many(2 * kPriorSites + 1, 0.0);
    const std::vector<size_t> sampled = prior_sites(many);
    EXPECT_LE(sampled.size(), kPriorSites);
    EXPECT_EQ(sampled[0], 0u);
    EXPECT_EQ(sampled[1], 3u);
}

TEST(DispersionPrior, ThePosteriorModeOnTheAdjustedLikelihood)
{
    const uint8_t group[] = {0, 0, 1, 1};
    const DesignMatrix d = two_group_design(group, 4);
    const float total[] = {20, 20, 20, 20};
    const DispersionPrior prior{-3, 1};
    const std::vector<double> half(4, 0.5), one(4, 1.0);
    // Cells that tell nothing leave the prior's mode; spread cells pull it
    // up, cells at their means down, but less far than the plain likelihood
    // does, which leaves the fitted means' share of the spread out.
    const float full[] = {20, 20, 20, 20}, spread[] = {18, 2, 17, 3}, close[] = {10, 10, 10, 10};
    EXPECT_NEAR(std::log(shrunk_dispersion(d, SiteCells{full, total, 4}, one, prior)), -3, 1e-3);
    EXPECT_GT(shrunk_dispersion(d, SiteCells{spread, total, 4}, half, prior), std::exp(-3.0));
    const double adjusted = shrunk_dispersion(d, SiteCells{close, total, 4}, half, prior);
    EXPECT_LT(adjusted, std::exp(-3.0));
    EXPECT_GT(adjusted, shrunk_dispersion(SiteCells{close, total, 4}, half, prior));
    // One group fully methylated: its cells add nothing to the likelihood,
    // but its mean was fitted to them, so the determinant takes both groups'
    // weights (clipped variance 0.005 * 0.995 in group 1).
    const float apart[] = {20, 20, 10, 10};
    const std::vector<double> apart_mean = {1, 1, 0.5, 0.5};
    const double l = adjusted_loglik(d, SiteCells{apart, total, 4}, apart_mean, 0.05);
    const double w1 = 20 / (0.005 * 0.995 * (1 + 19 * 0.05)), w2 = 20 / (0.25 * (1 + 19 * 0.05));
    EXPECT_NEAR(l,
                beta_binomial_loglik(SiteCells{apart, total, 4}, apart_mean, 0.05) -
                    0.5 * std::log(2 * w1 * 2 * w2),
                1e-9);
}

TEST(DispersionPrior, TheSiteReportNearTheTruthAndBothReportsTheSameOnAnyThreads)
{
    // 2 v 2, 5000 sites of 15 reads per sample, every site's dispersion
    // 0.05: enough sites for the threads to share the fits and the prior.
    std::mt19937 rng(11);
    std::ostringstream in;
    for (int s = 0; s < 5000; ++s) {
        const double mu = 0.2 + 0.6 * (rng() / 4294967296.0);
        float m[4];
        for (float& x : m)
            x = beta_binomial_draw(rng, mu, 0.05, 15);
        in << "chr1\t" << 100 + 10 * s << '\t' << m[0] << ',' << m[1] << '\t' << 15 - m[0] << ','
           << 15 - m[1] << '\t' << m[2] << ',' << m[3] << '\t' << 15 - m[2] << ',' << 15 - m[3]
           << '\n';
    }
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", in.str());
    RunResult r = run_zelvar(
        dir, "--jobs 1 --perm 2 --fdr-report f1.tsv --site-report s1.tsv in.txt out1 out2");
    ASSERT_EQ(r.status, 0) << r.out;

    std::vector<double> dispersion;
    for (const std::string& line : lines_of(read_file(dir + "/s1.tsv"))) {
        const size_t tab = line.rfind('\t');
        if (line.compare(tab + 1, std::string::npos, "dispersion") != 0)
            dispersion.push_back(std::stod(line.substr(tab + 1)));
    }
    ASSERT_EQ(dispersion.size(), 5000u);
    std::nth_element(dispersion.begin(), dispersion.begin() + 2500, dispersion.end());
    EXPECT_GT(dispersion[2500], 0.03);
    EXPECT_LT(dispersion[2500], 0.08);

    for (const std::string& jobs : sweep_jobs({"--jobs 4"})) {
        SCOPED_TRACE(jobs);
        r = run_zelvar(
            dir, jobs + " --perm 2 --fdr-report f4.tsv --site-report s4.tsv in.txt out1 out2");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(read_file(dir + "/s4.tsv") == read_file(dir + "/s1.tsv"));
        EXPECT_TRUE(read_file(dir + "/f4.tsv") == read_file(dir + "/f1.tsv"));
    }
}
