// The design file: the designs it reads and their matrices, the reasons it
// refuses a file, and the relabellings a design allows.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <sys/stat.h>

#include "design/design_file.h"
#include "design/design_matrix.h"
#include "design/relabel_count.h"
#include "fdr/relabel.h"
#include "tests/test_support.h"

using namespace zelvar;

namespace {

// Column names on the first line, then one line of values per row.
std::string matrix_text(const ModelMatrix& m)
{
    // The separator goes in front of every column but the first, so no line ends in a space, and
    // the header and each row end in a newline. The expected strings in the cases have to match
    // this exactly.
    std::string text;
    for (uint32_t j = 0; j < m.columns; ++j)
        text += (j ? " " : "") + m.names[j];
    text += "\n";
    for (uint32_t i = 0; i < m.rows; ++i) {
        for (uint32_t j = 0; j < m.columns; ++j) {
            char value[32];
            // With %g a value keeps six significant digits and loses trailing zeros: 61 prints as
            // "61" and 1e300 as "1e+300". Values that differ only past the sixth digit print
            // alike. The longest result, with its leading space, fits the 32 bytes.
            std::snprintf(value, sizeof value, "%s%g", j ? " " : "", m.at(i, j));
            text += value;
        }
        text += "\n";
    }
    return text;
}

// The reason the file or its matrix is refused; empty when both are taken.
std::string refusal(const std::string& text, uint32_t n1, uint32_t n2)
{
    // The matrix is built only from a design that was read without error, so the reason returned
    // comes from the first of the two steps to refuse.
    const DesignRead read = parse_design(text, "d.tsv", n1, n2);
    if (!read.ok())
        return read.error;
    return build_design_matrix(read.design).error;
}

// A refused text fails the calling test but does not stop it: gtest's ASSERT macros need a
// function returning void, so EXPECT_EQ is used and the caller still gets the design the read
// holds.
SampleDesign design_of(const std::string& text, uint32_t n1, uint32_t n2)
{
    const DesignRead read = parse_design(text, "d.tsv", n1, n2);
    EXPECT_EQ(read.error, "");
    return read.design;
}

}  // namespace

TEST(DesignFile, GoodFilesAndTheirMatrices)
{
    struct Case {
        const char* what;
        const char* text;
        uint32_t n1, n2;
        const char* matrix;
    };
    // Rows keep the order of the sample lines, and the group column is 1 for the first n1 of them.
    // A factor gets one 0/1 column for each level but the first met. In the pairs case p1 has no
    // column, so t1 reads "1 1 0 0", while n2, the fourth line and in pair p2, reads "1 0 1 0".
    const Case cases[] = {
        {"zelvar-merge's names file, its file column ignored",
         "group\tsample\tfile\ntreated\tt1\tt1.cov\ntreated\tt2\t\ncontrol\tc1\tc1.cov\n", 2, 1,
         "intercept group\n1 1\n1 1\n1 0\n"},
        {"pairs enter as a subject factor, the first pair the reference",
         "sample\tgroup\tpair\nt1\tT\tp1\nt2\tT\tp2\nt3\tT\tp3\nn2\tN\tp2\nn1\tN\tp1\nn3\tN\tp3\n", 3, 3,
         "intercept group pair=p2 pair=p3\n1 1 0 0\n1 1 1 0\n1 1 0 1\n1 0 1 0\n1 0 0 0\n1 0 0 1\n"},
        {"a numeric covariate as written, a categorical one by its first level met",
         "group\tsample\tage\tbatch\nA\ta1\t+61\tx\nA\ta2\t1e1\ty\nA\ta3\t-2.5\tz\n"
         "B\tb1\t40\ty\nB\tb2\t33\tx\nB\tb3\t70\tx\n", 3, 3,
         "intercept group age batch=y batch=z\n1 1 61 0 0\n1 1 10 1 0\n1 1 -2.5 0 1\n"
         "1 0 40 1 0\n1 0 33 0 0\n1 0 70 0 0\n"},
        {"one value not a number makes the column categorical",
         "group\tsample\tdose\nA\ta1\t1\nA\ta2\thigh\nB\tb1\t1\nB\tb2\thigh\nB\tb3\t1\n", 2, 3,
         "intercept group dose=high\n1 1 0\n1 1 1\n1 0 0\n1 0 1\n1 0 0\n"},
        {"a categorical column of one level adds no column",
         "group\tsample\tsex\nA\ta1\tf\nA\ta2\tf\nB\tb1\tf\n", 2, 1, "intercept group\n1 1\n1 1\n1 0\n"},
        {"values near the largest double",
         "group\tsample\tmass\nA\ta1\t1e300\nA\ta2\t3e300\nB\tb1\t2e300\nB\tb2\t1e300\n", 2, 2,
         "intercept group mass\n1 1 1e+300\n1 1 3e+300\n1 0 2e+300\n1 0 1e+300\n"},
        {"carriage returns, spaces around fields and empty lines",
         "\r\ngroup\tsample \r\n A\ta1\r\n\r\nA\ta2\r\nB\t b1\r\n", 2, 1,
         "intercept group\n1 1\n1 1\n1 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const DesignRead read = parse_design(c.text, "d.tsv", c.n1, c.n2);
        // ASSERT ends the whole test at the first refused case, because there is no matrix to
        // compare after a refusal.
        ASSERT_EQ(read.error, "");
        // The mass case needs arithmetic that holds at this size: 1e300 squared would pass the
        // largest double, about 1.8e308.
        const MatrixBuild build = build_design_matrix(read.design);
        ASSERT_EQ(build.error, "");
        EXPECT_EQ(matrix_text(build.matrix), c.matrix);
        // Each sample gives a row and each column uses up one degree of freedom: the case with age
        // and batch has 6 rows and 5 columns, which leaves 1.
        EXPECT_EQ(build.matrix.residual_df, build.matrix.rows - build.matrix.columns);
    }
}

TEST(DesignFile, ReadsNamesLabelsPairsAndLevels)
{
    const SampleDesign d = design_of(
        "\ngroup\tsample\tpair\tbatch\ntumour\tt1\tP7\tb\ntumour\tt2\tP3\ta\n"
        "normal\tn1\tP3\tb\nnormal\tn2\tP7\ta\n", 2, 2);
    EXPECT_EQ(d.group1, "tumour");
    EXPECT_EQ(d.group2, "normal");
    EXPECT_EQ(d.sample, (std::vector<std::string>{"t1", "t2", "n1", "n2"}));
    EXPECT_EQ(d.line, (std::vector<uint32_t>{3, 4, 5, 6}));
    EXPECT_EQ(d.pairs, (std::vector<std::string>{"P7", "P3"}));
    // Each entry is an index into pairs, numbered as first met and not sorted: P7 is 0 and P3 is
    // 1. So t1 and n2 share pair 0, and t2 and n1 share pair 1.
    EXPECT_EQ(d.pair, (std::vector<uint32_t>{0, 1, 1, 0}));
    ASSERT_EQ(d.covariates.size(), 1u);
    // Fields count from 1 over all the header's columns, group and sample included, as the column
    // positions in the error messages do.
    EXPECT_EQ(d.covariates[0].field, 4u);
    EXPECT_EQ(d.covariates[0].levels, (std::vector<std::string>{"b", "a"}));
    // Levels are numbered as met, so b is 0 and a is 1, and the samples' b, a, b, a become 0, 1,
    // 0, 1.
    EXPECT_EQ(d.covariates[0].level, (std::vector<uint32_t>{0, 1, 0, 1}));
}

// Whole messages are compared, so their wording is fixed here too. A position is the line and then
// the column, both from 1; the column is left out where a whole line is at fault, and both where
// the whole file is.
TEST(DesignFile, BadFilesAndTheirReasons)
{
    struct Case {
        const char* text;
        // The sample counts of the input the file must describe: the first n1 sample lines have to
        // name one group and the next n2 another.
        uint32_t n1, n2;
        const char* reason;
    };
    // The case of x and y shows why columns must be tested together. With v as the reference, y=u
    // is 0 0 1 1 1 1 and x is 0 0 1 0 0 0, so intercept - (y=u) + x gives 1 1 1 0 0 0, the group
    // column, though neither column does so alone. Likewise years is twice age, and site=n equals
    // batch=y.
    const Case cases[] = {
        {"", 1, 1, "d.tsv: empty file, expected a header line naming the columns group and sample"},
        {"group\tname\nA\ta\nB\tb\n", 1, 1,
         "d.tsv:1: the header has no column 'sample'; the columns group and sample are required"},
        {"group\tsample\t\nA\ta\tx\nB\tb\ty\n", 1, 1, "d.tsv:1:3: the header leaves column 3 without a name"},
        {"group\tsample\tage\tage\nA\ta\t1\t1\nB\tb\t2\t2\n", 1, 1,
         "d.tsv:1:4: column 'age' again (first in column 3)"},
        {"group\tsample\nA\ta\nB\tb\textra\n", 1, 1,
         "d.tsv:3: expected 2 tab-separated fields as the header has, found 3"},
        {"group\tsample\tage\nA\ta\t30\nB\tb\t\n", 1, 1, "d.tsv:3:3: missing value in column 'age'"},
        {"group\tsample\tage\nA\ta\tNA\nB\tb\t3\n", 1, 1, "d.tsv:2:3: missing value in column 'age'"},
        {"group\tsample\nA\t\nB\tb\n", 1, 1, "d.tsv:2:2: missing value in column 'sample'"},
        {"group\tsample\tpair\nA\ta\tp1\nB\tb\tNA\n", 1, 1, "d.tsv:3:3: missing value in column 'pair'"},
        {"group\tsample\nA\ta1\nA\ta2\nB\tb\n", 1, 1,
         "d.tsv: 3 sample lines, but the input has 2 samples (1 in group 1, 1 in group 2)"},
        {"group\tsample\nA\ta1\nB\tb\n", 2, 1,
         "d.tsv: 2 sample lines, but the input has 3 samples (2 in group 1, 1 in group 2)"},
        {"group\tsample\nA\ta1\nB\ta2\nB\tb\n", 2, 1,
         "d.tsv:3:1: group 'B', but the input's sample 2 is in group 1, which line 2 names 'A'"},
        {"group\tsample\nA\ta1\nA\ta2\nA\tb\n", 2, 1,
         "d.tsv:4:1: group 'A', but the input's sample 3 is the first of group 2 (the input has 2 in group 1)"},
        {"group\tsample\nA\ta\nB\tb1\nC\tb2\n", 1, 2,
         "d.tsv:4:1: group 'C', but the input's sample 3 is in group 2, which line 3 names 'B'"},
        {"group\tsample\n2\ta\n1\tb\n", 1, 1, "d.tsv:2:1: group '2', but the input's sample 1 is in group 1"},
        {"group\tsample\nA\ta\nB\ta\n", 1, 1, "d.tsv:3:2: sample 'a' again (first on line 2)"},
        {"group\tsample\tpair\nA\ta1\tp\nA\ta2\tp\nB\tb1\tq\nB\tb2\tq\n", 2, 2,
         "d.tsv:3:3: pair 'p' holds two samples of group 'A' (lines 2 and 3); a pair holds one sample of "
         "each group"},
        {"group\tsample\tpair\nA\ta1\tp\nA\ta2\tq\nB\tb1\tp\nB\tb2\tp\n", 2, 2,
         "d.tsv:5:3: pair 'p' holds a third sample (the others on lines 2 and 4); a pair holds two samples, "
         "one of each group"},
        {"group\tsample\tpair\nA\ta1\tp\nA\ta2\tq\nB\tb1\tp\nB\tb2\tr\n", 2, 2,
         "d.tsv:3:3: pair 'q' holds only sample 'a2'; a pair holds two samples, one of each group"},
        {"group\tsample\tbatch\nA\ta1\tx\nA\ta2\tx\nB\tb1\ty\nB\tb2\ty\n", 2, 2,
         "d.tsv:1:3: column 'batch' is confounded with the group"},
        {"group\tsample\tage\nA\ta1\t30\nA\ta2\t30\nB\tb1\t50\nB\tb2\t50\nB\tb3\t50\n", 2, 3,
         "d.tsv:1:3: column 'age' is confounded with the group"},
        {"group\tsample\tx\ty\nA\ta1\t0\tv\nA\ta2\t0\tv\nA\ta3\t1\tu\nB\tb1\t0\tu\nB\tb2\t0\tu\n"
         "B\tb3\t0\tu\n", 3, 3,
         "d.tsv: the columns 'x', 'y' together are confounded with the group"},
        {"group\tsample\tage\nA\ta1\t40\nA\ta2\t40\nB\tb1\t40\nB\tb2\t40\n", 2, 2,
         "d.tsv:1:3: column 'age' holds the same value for every sample"},
        {"group\tsample\tmass\nA\ta1\t1e300\nA\ta2\t1e300\nB\tb1\t1e300\nB\tb2\t1e300\n", 2, 2,
         "d.tsv:1:3: column 'mass' holds the same value for every sample"},
        {"group\tsample\tage\tyears\nA\ta1\t40\t80\nA\ta2\t41\t82\nA\ta3\t45\t90\nB\tb1\t42\t84\n"
         "B\tb2\t30\t60\nB\tb3\t50\t100\n", 3, 3,
         "d.tsv:1:4: column 'years' is a combination of the columns before it"},
        {"group\tsample\tbatch\tsite\nA\ta1\tx\tm\nA\ta2\ty\tn\nA\ta3\tx\tm\nB\tb1\ty\tn\nB\tb2\tx\tm\n"
         "B\tb3\tx\tm\n", 3, 3,
         "d.tsv:1:4: column 'site' (its column site=n) is a combination of the columns before it"},
        {"group\tsample\tpair\tsex\nA\ta1\tp\tf\nA\ta2\tq\tm\nA\ta3\tr\tf\nB\tb1\tp\tf\nB\tb2\tq\tm\n"
         "B\tb3\tr\tf\n", 3, 3,
         "d.tsv:1:4: column 'sex' (its column sex=m) is the same for both samples of every pair: the pairs "
         "adjust for it already"},
        {"group\tsample\tpair\nA\ta\tp\nB\tb\tp\n", 1, 1,
         "d.tsv: the design leaves no residual degree of freedom: 2 samples and 2 columns (intercept, group)"},
        {"group\tsample\tage\tbatch\nA\ta1\t1\tx\nA\ta2\t2\ty\nB\tb1\t3\tx\nB\tb2\t5\tz\n", 2, 2,
         "d.tsv: the design leaves no residual degree of freedom: 4 samples and 5 columns (intercept, group, "
         "age, batch=y, batch=z)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A text that is wrongly taken gives an empty string, which matches no reason in the
        // table, so it fails here as well. EXPECT lets the remaining cases run.
        EXPECT_EQ(refusal(c.text, c.n1, c.n2), c.reason);
    }
}

TEST(DesignFile, ReadsFromDiskAndNamesAFileItCannotRead)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/d.tsv", "group\tsample\tfile\nA\ta\ta.cov\nB\tb1\tb1.cov\nB\tb2\tb2.cov\n");
    const DesignRead read = read_design_file(dir + "/d.tsv", 1, 2);
    ASSERT_EQ(read.error, "");
    // The path is kept as it was passed, folder included, and the messages below start with it in
    // the same form.
    EXPECT_EQ(read.design.path, dir + "/d.tsv");
    EXPECT_EQ(read.design.sample, (std::vector<std::string>{"a", "b1", "b2"}));
    EXPECT_EQ(read_design_file(dir + "/none.tsv", 1, 2).error,
              dir + "/none.tsv: cannot read the design file: No such file or directory");
    // A folder is a separate case from a missing file: on Linux a directory can be opened for
    // reading and fail only when it is read, so an error at that later step has to be reported
    // too.
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0700), 0);
    EXPECT_EQ(read_design_file(dir + "/folder", 1, 2).error,
              dir + "/folder: cannot read the design file: Is a directory");
}

// The expected counts multiply the choices each stratum or free pair leaves. They are halved when
// every stratum holds as many samples of group 1 as of group 2, since exchanging the two groups
// then gives the same split, and 1 is taken off for the labelling the design already has.
TEST(DesignFile, RelabellingsKeepPairsAndStrata)
{
    struct Case {
        const char* what;
        const char* text;
        uint32_t n1, n2;
        uint64_t count;
    };
    // In the case whose moves cancel, swapping p takes a group 1 sample from x to y and swapping q
    // takes one back, so p and q swap together or not at all. Pair r is free, which makes 2 * 2 =
    // 4 labellings; both strata are balanced, so 4 / 2 - 1 = 1. In the last case nothing offsets
    // p, so only q and r move, and x holds 3 v 2: 4 - 1 = 3.
    const Case cases[] = {
        {"3 pairs: 2^2 - 1", "group\tsample\tpair\nA\ta1\tp\nA\ta2\tq\nA\ta3\tr\nB\tb1\tr\nB\tb2\tq\nB\tb3\tp\n",
         3, 3, 3},
        {"2 pairs: the one swap", "group\tsample\tpair\nA\ta1\tp\nA\ta2\tq\nB\tb1\tp\nB\tb2\tq\n", 2, 2, 1},
        {"strata of 2 v 2 and 1 v 1, each balanced: 6 * 2 / 2 - 1",
         "group\tsample\tbatch\nA\ta1\tx\nA\ta2\tx\nA\ta3\ty\nB\tb1\tx\nB\tb2\tx\nB\tb3\ty\n", 3, 3, 5},
        {"strata of 2 v 1 and 1 v 2: 3 * 3 - 1, no mirror",
         "group\tsample\tbatch\nA\ta1\tx\nA\ta2\tx\nA\ta3\ty\nB\tb1\tx\nB\tb2\ty\nB\tb3\ty\n", 3, 3, 8},
        {"a stratum of one group only allows nothing in it",
         "group\tsample\tbatch\nA\ta1\tx\nA\ta2\ty\nB\tb1\tx\nB\tb2\tx\n", 2, 2, 2},
        {"the strata cross two categorical columns, a numeric one is ignored",
         "group\tsample\tsex\tbatch\tage\nA\ta1\tf\tx\t1\nA\ta2\tm\tx\t2\nB\tb1\tf\tx\t3\nB\tb2\tm\tx\t4\n"
         "B\tb3\tf\ty\t5\n", 2, 3, 3},
        {"pairs within strata swap freely",
         "group\tsample\tpair\tbatch\nA\ta1\tp\tx\nA\ta2\tq\tx\nA\ta3\tr\ty\nB\tb1\tp\tx\nB\tb2\tq\tx\n"
         "B\tb3\tr\ty\n", 3, 3, 3},
        {"pairs across strata: only swaps whose moves cancel",
         "group\tsample\tpair\tbatch\nA\ta1\tp\tx\nA\ta2\tq\ty\nA\ta3\tr\tx\nB\tb1\tp\ty\nB\tb2\tq\tx\n"
         "B\tb3\tr\tx\n", 3, 3, 1},
        {"pairs across strata that cannot cancel",
         "group\tsample\tpair\tbatch\nA\ta1\tp\tx\nA\ta2\tq\tx\nA\ta3\tr\tx\nB\tb1\tp\ty\nB\tb2\tq\tx\n"
         "B\tb3\tr\tx\n", 3, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(count_design_relabellings(design_of(c.text, c.n1, c.n2)), c.count);
    }
}

TEST(DesignFile, RelabellingsOfAPlainDesignAreTheSplitsAndSaturate)
{
    // Without pairs or covariates all samples form one stratum, so the two counts must agree. The
    // largest size, 20 v 40, has C(60, 20) splits, about 4.2e15, which still fits 64 bits, so
    // these are exact counts and not the limit.
    for (uint32_t n1 : {1u, 2u, 3u, 5u, 20u})
        for (uint32_t n2 : {1u, 2u, 3u, 6u, 40u}) {
            std::string text = "group\tsample\n";
            for (uint32_t s = 0; s < n1 + n2; ++s)
                text += std::string(s < n1 ? "A" : "B") + "\ts" + std::to_string(s) + "\n";
            SCOPED_TRACE(text.size());
            EXPECT_EQ(count_design_relabellings(design_of(text, n1, n2)), count_relabellings(n1, n2));
        }
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    std::string plain = "group\tsample\n";
    for (uint32_t s = 0; s < 80; ++s)
        plain += std::string(s < 40 ? "A" : "B") + "\ts" + std::to_string(s) + "\n";
    // C(80, 40) is about 1.1e23, and half of it is still far above 2^64, about 1.8e19. The count
    // must stop at the largest value and not wrap round to a small one.
    EXPECT_EQ(count_design_relabellings(design_of(plain, 40, 40)), max);
    std::string pairs = "group\tsample\tpair\n";
    // Samples s and s + 70 share a pair, one from each group. The 70 pairs allow 2^69 - 1
    // relabellings, also past 64 bits, so the count by pairs has to saturate as well.
    for (uint32_t s = 0; s < 140; ++s)
        pairs += std::string(s < 70 ? "A" : "B") + "\ts" + std::to_string(s) + "\tp" + std::to_string(s % 70) + "\n";
    EXPECT_EQ(count_design_relabellings(design_of(pairs, 70, 70)), max);
}
