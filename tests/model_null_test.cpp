// The model's null: the beta-binomial draw, the keyed uniforms, the drawn
// input lines, each site's fit under no group difference, and the larger of
// two FDR estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "compare/null_fit.h"
#include "data/data_loader.h"
#include "fdr/draw_hash.h"
#include "fdr/fdr_estimate.h"
#include "fdr/model_null.h"
#include "fdr/site_table.h"

namespace zelvar {
namespace {

TEST(ModelNull, BetaBinomialDrawsHaveTheModelsMeanAndVariance)
{
    std::vector<double> scratch;
    // The ends and the degenerate means.
    EXPECT_EQ(beta_binomial_draw(0, 0.5, 0.1, 0.5, scratch), 0u);
    EXPECT_EQ(beta_binomial_draw(12, 0, 0.1, 0.99, scratch), 0u);
    EXPECT_EQ(beta_binomial_draw(12, 1, 0.1, 0.01, scratch), 12u);
    EXPECT_EQ(beta_binomial_draw(12, 0.5, 0.1, 1e-12, scratch), 0u);
    EXPECT_EQ(beta_binomial_draw(12, 0.5, 0.1, 1 - 1e-12, scratch), 12u);
    // Inverting an even grid of u gives the distribution's moments.
    const struct {
        uint32_t n;
        double mean, phi;
    } cases[] = {{10, 0.5, 1e-4}, {30, 0.2, 0.05}, {25, 0.9, 0.3}, {5000, 0.7, 0.01}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.n) + " " + std::to_string(c.mean));
        const int grid = 5000;
        double sum = 0, squares = 0;
        for (int i = 0; i < grid; ++i) {
            const double k = beta_binomial_draw(c.n, c.mean, c.phi, (i + 0.5) / grid, scratch);
            ASSERT_LE(k, c.n);
            sum += k;
            squares += k * k;
        }
        const double m = sum / grid, v = squares / grid - m * m;
        const double want = c.n * c.mean * (1 - c.mean) * (1 + (c.n - 1) * c.phi);
        EXPECT_NEAR(m, c.n * c.mean, 0.01 * c.n);
        EXPECT_NEAR(v, want, 0.05 * want);
    }
}

TEST(ModelNull, UniformsDependOnTheirKeyAlone)
{
    const double u = keyed_uniform(1, 2, 3, 4);
    EXPECT_EQ(u, keyed_uniform(1, 2, 3, 4));
    EXPECT_GT(u, 0);
    EXPECT_LT(u, 1);
    for (const double other : {keyed_uniform(2, 2, 3, 4), keyed_uniform(1, 3, 3, 4),
                               keyed_uniform(1, 2, 4, 4), keyed_uniform(1, 2, 3, 5)})
        EXPECT_NE(u, other);
    double sum = 0;
    for (uint64_t line = 0; line < 10000; ++line)
        sum += keyed_uniform(kModelSeed, 0, line, 0);
    EXPECT_NEAR(sum / 10000, 0.5, 0.01);
}

// A table of one block: site 100 of chr1 with two samples per group.
SiteTable one_site_table(const std::vector<float>& meth, const std::vector<float>& total)
{
    SiteTable t;
    t.names.push_back("chr1");
    t.blocks.push_back(0);
    for (uint32_t s = 0; s < 20; ++s) {
        t.calls.push_back(SiteCall{100 + 10 * s, 0, 0, 0, 0, 0});
        for (size_t k = 0; k < meth.size(); ++k) {
            t.meth.push_back(meth[k]);
            t.total.push_back(total[k]);
            t.group.push_back(k < meth.size() / 2 ? 0 : 1);
            t.add_sample(static_cast<uint32_t>(k % (meth.size() / 2)));
        }
        t.first_cell.push_back(t.meth.size());
    }
    t.first_site.push_back(t.calls.size());
    return t;
}

TEST(ModelNull, EachSiteIsFittedAtOneCommonLevel)
{
    // Groups at 0.8 and 0.2 with equal reads: the common level is 0.5.
    const SiteTable t = one_site_table({8, 16, 2, 4}, {10, 20, 10, 20});
    const std::vector<NullFit> fits = null_fits(t, 1);
    ASSERT_EQ(fits.size(), 20u);
    EXPECT_NEAR(fits[0].mean, 0.5, 1e-9);
    EXPECT_GE(fits[0].phi, kMinDispersion);
    EXPECT_EQ(null_fits(t, 4)[7].phi, fits[7].phi);
    // One sample per group tells no dispersion: read sampling alone.
    const std::vector<NullFit> one = null_fits(one_site_table({8, 2}, {10, 10}), 1);
    EXPECT_NEAR(one[0].mean, 0.5, 1e-9);
    EXPECT_EQ(one[0].phi, kMinDispersion);
}

TEST(ModelNull, DrawnLinesKeepEachCellsReadsAndWhatTheFitLacks)
{
    ModelNull model;
    model.fit(one_site_table({8, 16, 2, 4}, {10, 20, 10, 20}), 1);
    HeldInput held;
    held.n1 = 2;
    held.n2 = 2;
    std::vector<double> scratch;
    const auto drawn = [&](uint32_t draw, uint64_t line, const std::string& text) {
        std::string out;
        draw_line(model, held, draw, line, text, out, scratch);
        return out;
    };
    // No fit (another position, another sequence, not a site line): as it was.
    for (const std::string& text : std::vector<std::string>{
             "chr1\t105\t3,4\t5,6\t1,2\t3,4", "chr2\t100\t3,4\t5,6\t1,2\t3,4", "# comment"})
        EXPECT_EQ(drawn(0, 0, text), text + "\n");
    // A site with a fit: every kept pair keeps its sum; a missing sample,
    // a pair without reads and a count that is no number stay as they were.
    const std::string text = "chr1 100 8,-1,0 2,-1,0 3,x 7,3";
    const std::string out = drawn(0, 5, text);
    EXPECT_EQ(out, drawn(0, 5, text));
    std::vector<std::string> f(6);
    ASSERT_TRUE(six_fields(out, f.data()));
    EXPECT_EQ(f[0], "chr1");
    EXPECT_EQ(f[1], "100");
    std::vector<std::string> m1, u1, m2, u2;
    split(m1, f[2]);
    split(u1, f[3]);
    split(m2, f[4]);
    split(u2, f[5]);
    ASSERT_EQ(m1.size(), 3u);
    EXPECT_EQ(std::stoi(m1[0]) + std::stoi(u1[0]), 10);
    EXPECT_EQ(m1[1] + u1[1] + m1[2] + u1[2], "-1-100");
    ASSERT_EQ(m2.size(), 2u);
    EXPECT_EQ(std::stoi(m2[0]) + std::stoi(u2[0]), 10);
    EXPECT_EQ(m2[1] + u2[1], "x3");
    // Over many lines the drawn level is the common one.
    double meth = 0;
    for (uint64_t line = 0; line < 400; ++line) {
        const std::string d = drawn(0, line, "chr1\t100\t0\t10\t10\t0");
        ASSERT_TRUE(six_fields(d, f.data()));
        meth += std::stoi(f[2]) + std::stoi(f[4]);
    }
    EXPECT_NEAR(meth / 8000, 0.5, 0.05);
}

TEST(FdrEstimate, TheLargerOfTwoNullsAndItsQValues)
{
    const std::vector<double> observed{5, 4, 3, 2, 1};
    // One null calls the strongest region, the other the next ones.
    const FdrEstimate a = estimate_fdr(observed, {4.5, 0.5}, 1);
    const FdrEstimate b = estimate_fdr(observed, {3.5, 3.5, 2.5}, 2);
    const FdrEstimate e = larger_estimate(observed, a, b);
    for (size_t i = 0; i < observed.size(); ++i)
        EXPECT_EQ(e.fdr[i], std::max(a.fdr[i], b.fdr[i])) << i;
    EXPECT_EQ(e.fdr, (std::vector<double>{0, 0.5, 1.0 / 3, 0.375, 0.3}));
    // q is the smallest FDR at or below the statistic: never falls as it falls.
    EXPECT_EQ(e.qvalue, (std::vector<double>{0, 0.3, 0.3, 0.3, 0.3}));
    // The larger of an estimate and itself is the estimate.
    const FdrEstimate same = larger_estimate(observed, a, a);
    EXPECT_EQ(same.fdr, a.fdr);
    EXPECT_EQ(same.qvalue, a.qvalue);
}

}  // namespace
}  // namespace zelvar
