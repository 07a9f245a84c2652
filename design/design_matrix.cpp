/*
 * Turns a SampleDesign into a row-by-row model matrix, or into a message saying why the design is
 * refused. build_design_matrix expands the design into named columns, compares their number with
 * the samples, runs the rank check, and fills the matrix only when both tests pass. The rank check
 * grows an orthonormal basis one column at a time. The first covariate or group column that fails
 * to extend it is tested again against smaller sets of columns, to find the simplest explanation.
 */
#include "design/design_matrix.h"

#include <algorithm>
#include <cmath>

namespace zelvar {

namespace {

typedef std::vector<double> Column;

// Where a column comes from, for the reasons a refusal gives.
enum class Source { intercept, group, pair, covariate };

struct NamedColumn {
    Column values;
    std::string name;
    Source source;
    uint32_t covariate = 0;  // with Source::covariate: its index in the design
};

// An orthonormal basis grown column by column (Gram-Schmidt, each column
// projected out twice so that the rounding of the first pass is taken out
// too).
struct Basis {
    std::vector<Column> q;

    // Adds v when it reaches outside the span; false when it does not.
    bool add(Column v)
    {
        double largest = 0;
        for (double x : v)
            largest = std::max(largest, std::fabs(x));
        // A zero column lies in every span, and dividing by its largest value would give NaN, so
        // it is turned away first.
        if (largest == 0)
            return false;
        for (double& x : v)
            x /= largest;  // squares of the largest values stay finite
        // Measured before projection, so the tolerance is relative: a covariate in metres or
        // millimetres gets the same verdict.
        const double length = norm(v);
        for (int pass = 0; pass < 2; ++pass)
            for (const Column& u : q) {
                double d = 0;
                for (size_t i = 0; i < v.size(); ++i)
                    d += u[i] * v[i];
                for (size_t i = 0; i < v.size(); ++i)
                    v[i] -= d * u[i];
            }
        const double rest = norm(v);
        if (rest <= kRankTolerance * length)
            return false;
        for (double& x : v)
            x /= rest;
        q.push_back(std::move(v));
        return true;
    }

    static double norm(const Column& v)
    {
        double s = 0;
        for (double x : v)
            s += x * x;
        return std::sqrt(s);
    }
};

// Fixes the column order of the matrix. The group must stay second, because kGroupColumn indexes
// both this vector and the finished matrix. With n1 = n2 = 2 and pairs p1, p2 in the same order in
// both groups, the columns are 1 1 1 1, then 1 1 0 0, then 0 1 0 1 for pair=p2.
std::vector<NamedColumn> design_columns(const SampleDesign& design)
{
    const uint32_t n = design.samples();
    std::vector<NamedColumn> columns;
    columns.push_back({Column(n, 1.0), "intercept", Source::intercept});
    Column group(n, 0.0);
    for (uint32_t s = 0; s < design.n1; ++s)
        group[s] = 1;
    columns.push_back({group, "group", Source::group});
    // Pair 0 gets no column: indicators for all pairs would sum to the intercept and fail the rank
    // check.
    for (uint32_t p = 1; p < design.pairs.size(); ++p) {
        Column in_pair(n, 0.0);
        for (uint32_t s = 0; s < n; ++s)
            in_pair[s] = design.pair[s] == p;
        columns.push_back({in_pair, "pair=" + design.pairs[p], Source::pair});
    }
    for (uint32_t c = 0; c < design.covariates.size(); ++c) {
        const Covariate& cov = design.covariates[c];
        if (cov.kind == CovariateKind::numeric) {
            columns.push_back({cov.value, cov.name, Source::covariate, c});
            continue;
        }
        // A covariate with three levels adds two columns that share the index c; one with a single
        // level adds none.
        for (uint32_t k = 1; k < cov.levels.size(); ++k) {
            Column in_level(n, 0.0);
            for (uint32_t s = 0; s < n; ++s)
                in_level[s] = cov.level[s] == k;
            columns.push_back({in_level, cov.name + "=" + cov.levels[k], Source::covariate, c});
        }
    }
    return columns;
}

// Whether v is in the span of the columns of the given sources (and, with
// Source::covariate, of covariate c only).
bool spanned(const std::vector<NamedColumn>& columns, const Column& v, bool with_pairs,
             int covariate)
{
    // The result of add is ignored for the taken columns, since a dependent one leaves the span as
    // it was. A covariate of -1 matches no index, so no covariate is taken.
    Basis basis;
    for (const NamedColumn& col : columns) {
        const bool take = col.source == Source::intercept || (with_pairs && col.source == Source::pair) ||
                          (col.source == Source::covariate && int(col.covariate) == covariate);
        if (take)
            basis.add(col.values);
    }
    return !basis.add(v);
}

std::string names_of(const std::vector<NamedColumn>& columns)
{
    std::string list;
    for (const NamedColumn& col : columns)
        list += (list.empty() ? "" : ", ") + col.name;
    return list;
}

std::string at_covariate(const SampleDesign& design, uint32_t c)
{
    return design.path + ":" + std::to_string(design.header_line) + ":" +
           std::to_string(design.covariates[c].field) + ": column '" + design.covariates[c].name + "'";
}

// Why a covariate's column adds nothing to the intercept, the pairs and the
// covariates before it.
std::string covariate_reason(const SampleDesign& design, const std::vector<NamedColumn>& columns,
                             const NamedColumn& col)
{
    std::string where = at_covariate(design, col.covariate);
    if (col.name != design.covariates[col.covariate].name)
        where += " (its column " + col.name + ")";
    // Tested before the pairs, because a constant column is also the same within every pair and
    // would get the less exact reason.
    if (spanned(columns, col.values, false, -1))
        return where + " holds the same value for every sample";
    if (!design.pairs.empty() && spanned(columns, col.values, true, -1))
        return where + " is the same for both samples of every pair: the pairs adjust for it already";
    return where + " is a combination of the columns before it";
}

// Names the first covariate that, with the intercept and the pairs, already determines the group;
// when no single one does, it lists them all. If batch is A for all of group 1 and B for all of
// group 2, then batch=B is the intercept minus the group.
std::string group_reason(const SampleDesign& design, const std::vector<NamedColumn>& columns)
{
    const Column& group = columns[kGroupColumn].values;
    for (uint32_t c = 0; c < design.covariates.size(); ++c)
        if (spanned(columns, group, true, int(c)))
            return at_covariate(design, c) + " is confounded with the group";
    std::string names;
    for (const Covariate& cov : design.covariates)
        names += (names.empty() ? "'" : ", '") + cov.name + "'";
    return design.path + ": the columns " + names + " together are confounded with the group";
}

// Refuses a design whose columns are not independent: each column in turn
// must reach outside the span of those before it.
std::string rank_check(const SampleDesign& design, const std::vector<NamedColumn>& columns)
{
    Basis basis;
    // The group is tested last although it is the second column. A covariate that duplicates it
    // therefore enters the basis, and the refusal speaks of confounding with the group, not of a
    // redundant covariate.
    for (Source source : {Source::intercept, Source::pair, Source::covariate})
        for (const NamedColumn& col : columns) {
            if (col.source != source || basis.add(col.values))
                continue;
            if (source == Source::covariate)
                return covariate_reason(design, columns, col);
            return design.path + ": column '" + col.name + "' is a combination of the columns before it";
        }
    if (!basis.add(columns[kGroupColumn].values))
        return group_reason(design, columns);
    return "";
}

}  // namespace

MatrixBuild build_design_matrix(const SampleDesign& design)
{
    MatrixBuild build;
    const std::vector<NamedColumn> columns = design_columns(design);
    const uint32_t n = design.samples();
    // With 3 columns, 4 samples leave 1 residual degree of freedom and 3 samples are refused.
    // Passing this test also keeps the unsigned rows - columns below from wrapping.
    if (columns.size() >= n) {
        build.error = design.path + ": the design leaves no residual degree of freedom: " +
                      std::to_string(n) + " samples and " + std::to_string(columns.size()) +
                      " columns (" + names_of(columns) + ")";
        return build;
    }
    build.error = rank_check(design, columns);
    if (!build.ok())
        return build;
    ModelMatrix& m = build.matrix;
    m.rows = n;
    m.columns = uint32_t(columns.size());
    m.residual_df = m.rows - m.columns;
    m.x.resize(size_t(m.rows) * m.columns);
    for (uint32_t j = 0; j < m.columns; ++j) {
        m.names.push_back(columns[j].name);
        // Column j is spread over x with a stride of m.columns, the layout ModelMatrix::at reads.
        for (uint32_t s = 0; s < n; ++s)
            m.x[size_t(s) * m.columns + j] = columns[j].values[s];
    }
    return build;
}

}  // namespace zelvar
