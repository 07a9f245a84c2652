#include "fdr/site_report.h"

#include <cmath>
#include <string>

#include "io/console.h"

namespace zelvar {

// A plain header line, as the FDR report's: table readers take it for the
// column names, tabix skips it with -S 1.
const char* const kSiteReportHeader =
    "chrom\tpos\tlevel1\tlevel2\tdifference\tstatistic\tpvalue\tqvalue\tdispersion";

// NA for a value the model could not give; a value that rounds to zero
// is written without its sign.
static std::string number(const char* format, double value)
{
    if (!std::isfinite(value))
        return "NA";
    std::string text = formatval(format, value);
    if (text[0] == '-' && text.find_first_not_of("-0.") == std::string::npos)
        text.erase(0, 1);
    return text;
}

static void write_header(std::ostream& out, const SampleColumns& samples)
{
    out << kSiteReportHeader;
    for (uint32_t k = 0; k < samples.group1; ++k)
        out << "\tgroup1_" << k + 1;
    for (uint32_t k = 0; k < samples.group2; ++k)
        out << "\tgroup2_" << k + 1;
    out << '\n';
}

// Each sample's fraction at site s, NaN for a sample the site does not list.
static void sample_levels(const SiteTable& t, size_t s, const SampleColumns& samples,
                          std::vector<double>& level)
{
    level.assign(size_t(samples.group1) + samples.group2, kNotAvailable);
    for (size_t c = t.first_cell[s]; c < t.first_cell[s + 1]; ++c) {
        const size_t k = (t.group[c] == 0 ? 0 : samples.group1) + t.sample_of(c);
        if (k < level.size() && t.total[c] > 0)
            level[k] = double(t.meth[c]) / double(t.total[c]);
    }
}

void write_site_report(std::ostream& out, const SiteTable& t,
                       const std::vector<SiteResult>& results, const SampleColumns& samples)
{
    std::vector<double> p(results.size());
    for (size_t s = 0; s < results.size(); ++s)
        p[s] = site_pvalue(results[s]);
    const std::vector<double> q = bh_qvalues(p);
    write_header(out, samples);
    std::vector<double> level;
    for (size_t e = 0; e < t.blocks.size(); ++e)
        for (size_t s = t.first_site[e]; s < t.first_site[e + 1]; ++s) {
            const SiteResult& r = results[s];
            out << t.names[e] << '\t' << t.calls[s].position << '\t' << number("%.6f", r.level1)
                << '\t' << number("%.6f", r.level2) << '\t' << number("%.6f", r.difference) << '\t'
                << number("%.4f", r.statistic) << '\t' << number("%.4g", p[s]) << '\t'
                << number("%.4g", q[s]) << '\t' << number("%.4g", r.dispersion);
            sample_levels(t, s, samples, level);
            for (const double v : level)
                out << '\t' << number("%.6f", v);
            out << '\n';
        }
}

}  // namespace zelvar
