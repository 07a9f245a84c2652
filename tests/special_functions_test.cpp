// Rounding of counts, the log binomial probability, the gamma and digamma
// wrappers, and the thresholded log-space sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <vector>

#include "stats/log_add.h"
#include "stats/special_functions.h"

using namespace zelvar;

namespace {

const double kEuler = 0.57721566490153286061;

// ln( C(k+j, k) p^k (1-p)^j ) through lgamma, a power with exponent 0 taken as 1.
double ref_log_binom(uint32_t k, uint32_t j, double p)
{
    double s = std::lgamma(k + j + 1.0) - std::lgamma(k + 1.0) - std::lgamma(j + 1.0);
    if (k > 0)
        s += k * std::log(p);
    if (j > 0)
        s += j * std::log1p(-p);
    return s;
}

}  // namespace

TEST(SpecialFunctionsRound, HalvesGoUpAndTheSumIsFormedInDouble)
{
    struct Case {
        float x;
        uint32_t expected;
    };
    const Case cases[] = {
        {0.0f, 0u},
        {0.49f, 0u},
        {0.5f, 1u},
        {1.4999f, 1u},
        {2.5f, 3u},
        {7.0f, 7u},
        // The largest float below 0.5: in float arithmetic x + 0.5 would round
        // to 1, in double it stays below 1.
        {std::nextafter(0.5f, 0.0f), 0u},
        {1000000.5f, 1000001u},
        {16777216.0f, 16777216u},
        // Beyond the signed 32-bit range, still an unsigned 32-bit result.
        {3.0e9f, 3000000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(round(c.x), c.expected) << "x = " << c.x;
}

TEST(SpecialFunctionsLogBinom, WorkedValues)
{
    for (double p : {0.0, 0.3, 0.5, 0.999})
        EXPECT_EQ(log_binom(0, 0, p), 0.0) << "p = " << p;
    EXPECT_NEAR(log_binom(3, 0, 0.5), 3 * std::log(0.5), 1e-15);
    EXPECT_NEAR(log_binom(0, 4, 0.5), 4 * std::log(0.5), 1e-15);
    EXPECT_NEAR(log_binom(2, 3, 0.4), std::log(10.0) + 2 * std::log(0.4) + 3 * std::log(0.6),
                1e-14);
    // A certain outcome has probability 1.
    EXPECT_EQ(log_binom(6, 0, 1.0), 0.0);
    EXPECT_EQ(log_binom(0, 6, 0.0), 0.0);
}

TEST(SpecialFunctionsLogBinom, AgreesWithTheGammaFormAndIsSymmetric)
{
    struct Case {
        uint32_t k, j;
        double p;
    };
    const Case cases[] = {
        {1, 1, 0.5}, {1, 9, 0.2}, {9, 1, 0.2}, {7, 3, 0.65}, {50, 70, 0.3}, {300, 12, 0.97},
    };
    for (const Case& c : cases) {
        const double expected = ref_log_binom(c.k, c.j, c.p);
        const double tol = 1e-12 * std::max(1.0, std::fabs(expected));
        EXPECT_NEAR(log_binom(c.k, c.j, c.p), expected, tol)
            << "k = " << c.k << ", j = " << c.j << ", p = " << c.p;
        EXPECT_NEAR(log_binom(c.j, c.k, 1 - c.p), expected, tol)
            << "mirrored k = " << c.j << ", j = " << c.k;
    }
}

TEST(SpecialFunctionsLogBinom, ImpossibleOutcomesGiveMinusInfinity)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(log_binom(2, 0, 0.0), -inf);
    EXPECT_EQ(log_binom(2, 3, 0.0), -inf);
    EXPECT_EQ(log_binom(0, 3, 1.0), -inf);
    EXPECT_EQ(log_binom(2, 3, 1.0), -inf);
}

TEST(SpecialFunctionsGamma, LogGammaValues)
{
    EXPECT_EQ(fast_gamma(1.0), 0.0);
    EXPECT_EQ(fast_gamma(2.0), 0.0);
    EXPECT_NEAR(fast_gamma(5.0), std::log(24.0), 1e-14);
    EXPECT_NEAR(fast_gamma(0.5), 0.5 * std::log(std::acos(-1.0)), 1e-14);
    // The logarithm, not the value: Gamma(200) overflows no double.
    EXPECT_NEAR(fast_gamma(200.0), std::lgamma(200.0), 1e-12 * std::lgamma(200.0));
    EXPECT_NEAR(fast_gamma(2500.5), std::lgamma(2500.5), 1e-12 * std::lgamma(2500.5));
}

TEST(SpecialFunctionsDigamma, DigammaValues)
{
    EXPECT_NEAR(fast_digamma(1.0), -kEuler, 1e-15);
    EXPECT_NEAR(fast_digamma(2.0), 1 - kEuler, 1e-15);
    EXPECT_NEAR(fast_digamma(0.5), -kEuler - 2 * std::log(2.0), 1e-14);
    // psi(x + 1) = psi(x) + 1 / x
    for (double x : {1.5, 3.7, 42.25, 1999.0})
        EXPECT_NEAR(fast_digamma(x + 1), fast_digamma(x) + 1 / x, 1e-13) << "x = " << x;
}

TEST(SpecialFunctionsGamma, PolesRaiseTheLibraryError)
{
    EXPECT_THROW(fast_gamma(0.0), std::domain_error);
    EXPECT_THROW(fast_gamma(-2.0), std::domain_error);
    EXPECT_THROW(fast_digamma(0.0), std::domain_error);
    EXPECT_THROW(fast_digamma(-3.0), std::domain_error);
}

TEST(SpecialFunctionsLogAdd, SumsTwoLogValues)
{
    EXPECT_EQ(kLogZero, -2e20);
    EXPECT_NEAR(log_add(0.0, 0.0), std::log(2.0), 1e-15);
    EXPECT_NEAR(log_add(std::log(3.0), std::log(5.0)), std::log(8.0), 1e-15);
    EXPECT_NEAR(log_add(-700.0, -701.0), -700.0 + std::log1p(std::exp(-1.0)), 1e-12);
}

TEST(SpecialFunctionsLogAdd, CutOffs)
{
    struct Case {
        double x, y, expected;
    };
    const Case exact[] = {
        // The smaller value at or below -1e20 counts as log 0.
        {kLogZero, 0.0, 0.0},
        {kLogZero, -5.5, -5.5},
        {-1e20, 3.0, 3.0},
        {kLogZero, kLogZero, kLogZero},
        {-1e20, -1e20, -1e20},
        {kLogZero, -1.5e20, -1.5e20},
        // A difference of 30 or more leaves the larger value as it is.
        {30.0, 0.0, 30.0},
        {-10.0, 20.0, 20.0},
        {100.0, -1.0, 100.0},
    };
    for (const Case& c : exact)
        EXPECT_EQ(log_add(c.x, c.y), c.expected) << "x = " << c.x << ", y = " << c.y;

    // Just below the difference cut-off the smaller value still counts.
    const double below = log_add(29.5, 0.0);
    EXPECT_NE(below, 29.5);
    EXPECT_NEAR(below, 29.5 + std::exp(-29.5), 1e-14);
}

// The larger and smaller of two values are the comparisons they stand for,
// bit for bit, where the order of the arguments matters: NaN on either side,
// zeros of both signs and infinities.
TEST(SpecialFunctionsLogAdd, LargerAndSmallerAreTheComparisons)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const double values[] = {nan, -inf, kLogZero, -1.5, -0.0, 0.0, 2.0, inf};
    const auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    for (double a : values)
        for (double b : values) {
            EXPECT_TRUE(same(larger_first(a, b), a > b ? a : b)) << a << " " << b;
            EXPECT_TRUE(same(smaller_first(a, b), a < b ? a : b)) << a << " " << b;
        }
}

TEST(SpecialFunctionsLogAdd, OrderOfTheTwoValuesDoesNotMatter)
{
    const double values[] = {kLogZero, -1e20, -745.0, -31.0, -1.0, 0.0, 0.25, 29.0, 30.0};
    for (double x : values)
        for (double y : values)
            EXPECT_EQ(log_add(x, y), log_add(y, x)) << "x = " << x << ", y = " << y;
}

TEST(SpecialFunctionsLogSum, RunningSumSkipsLogZeroAndNaN)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    double acc = kLogZero;
    log_sum(acc, nan);
    EXPECT_EQ(acc, kLogZero);
    log_sum(acc, std::log(1.0));
    EXPECT_EQ(acc, 0.0);  // the first term is taken as it is
    for (double ignored : {kLogZero, -3e20, -inf, nan})
        log_sum(acc, ignored);
    EXPECT_EQ(acc, 0.0);
    log_sum(acc, std::log(2.0));
    log_sum(acc, nan);
    log_sum(acc, std::log(3.0));
    log_sum(acc, kLogZero);
    EXPECT_NEAR(acc, std::log(6.0), 1e-15);

    // A term between kLogZero and -1e20 is above log 0 and so is taken.
    double tiny = kLogZero;
    log_sum(tiny, -1.5e20);
    EXPECT_EQ(tiny, -1.5e20);
    log_sum(tiny, -4.0);
    EXPECT_EQ(tiny, -4.0);
}

TEST(SpecialFunctionsLogSum, ManyTermsMatchTheLinearSum)
{
    double acc = kLogZero;
    double linear = 0;
    for (int i = 1; i <= 200; ++i) {
        const double v = 1.0 / (i * i);
        linear += v;
        log_sum(acc, std::log(v));
    }
    EXPECT_NEAR(acc, std::log(linear), 1e-12);
}

// Sums advanced together give, bit for bit, what each gives alone with
// log_sum: every cut-off, skipped term and first term included, for sums of
// different lengths.
TEST(SpecialFunctionsLogSum, SumsInLockstepEqualEachSumAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double> > sums = {
        {},
        {-3.5},
        {kLogZero, -2.0, -2.0, -1e20, -1.5e20},
        {-1.0, -31.0, -0.5, -30.5, 29.0, -1.0},
        {nan, -4.0, -inf, -4.0 + 1e-12, -745.0, -4.0},
        {0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25},
        {-1e20, -1e20 + 65536, -7.0},
    };
    LockstepSums<8, 8> lockstep;
    lockstep.clear();
    for (const std::vector<double>& terms : sums) {
        const uint32_t k = lockstep.open();
        for (double t : terms)
            lockstep.add(k, t);
    }
    lockstep.run();
    for (size_t k = 0; k < sums.size(); ++k) {
        double alone = kLogZero;
        for (double t : sums[k])
            log_sum(alone, t);
        EXPECT_EQ(lockstep.acc[k], alone) << "sum " << k;
    }

    // log_sum_each on its own, from running sums that are not log 0.
    double acc[] = {-1.0, kLogZero, 5.0, -2.0, nan};
    const double term[] = {-1.0, -3.0, -30.0, nan, 1.0};
    double expected[5];
    for (int i = 0; i < 5; ++i) {
        expected[i] = acc[i];
        log_sum(expected[i], term[i]);
    }
    log_sum_each(acc, term, 5);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(acc[i], expected[i]) << "term " << i;
    EXPECT_TRUE(std::isnan(acc[4]) && std::isnan(expected[4]));
}

// The exp and log of a log-space sum give std::exp's and std::log's bits over
// the differences a sum can meet, 0 and -0 included.
TEST(SpecialFunctionsLogAdd, ExpAndLogOfGapAreStdExpAndLog)
{
    std::vector<double> d = {0.0,   -0.0, 4.9e-324, 1e-300,
                             1e-16, 0.5,  1.0,      std::nextafter(30.0, 0.0)};
    for (int i = 0; i < 300000; ++i)
        d.push_back(i * 1e-4 + i * 1e-13);
    for (double x : d) {
        const double a = exp_of_gap(x), b = std::exp(x);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "exp, d = " << x;
        const double la = log_of_sum(1 + a), lb = std::log(1 + b);
        EXPECT_EQ(std::memcmp(&la, &lb, sizeof la), 0) << "log, d = " << x;
    }
}

// Sums added a row at a time, term j of every sum put before any finish()
// and term j + 1 after it, give each sum's log_sum value: first terms of
// log 0, NaN, -inf and below log 0, empty sums and sums of different lengths
// included.
TEST(SpecialFunctionsLogSum, SumsPutRowByRowEqualEachSumAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double> > sums = {
        {nan, -4.0, -3.0}, {},        {-inf, -1.0}, {kLogZero, 2.0, 2.0, 2.0}, {-3e20, -1e20, -5.0},
        {-0.0, 0.0},       {-1.5e20}, {-2.0},       {0.5, -40.0, 0.25, 29.9}};
    std::vector<double> acc(sums.size(), kLogZero);
    PendingSums pending;
    for (size_t j = 0; j < 4; ++j) {
        for (size_t k = 0; k < sums.size(); ++k)
            if (j < sums[k].size())
                pending.put(acc[k], sums[k][j]);
        pending.finish();
    }
    for (size_t k = 0; k < sums.size(); ++k) {
        double alone = kLogZero;
        for (double t : sums[k])
            log_sum(alone, t);
        EXPECT_EQ(std::memcmp(&acc[k], &alone, sizeof alone), 0) << "sum " << k;
    }
}
