#include "fdr/fdr_report.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "io/console.h"

namespace zelvar {

// A plain header line, without '#', so that table readers take it for the
// column names; tabix skips it with -S 1.
const char* const kFdrReportHeader =
    "chrom\tstart\tend\tdirection\tscore\tsites\tlevel1\tlevel2\tdifference\tstatistic\tfdr"
    "\tqvalue\tfound";

void write_fdr_report(std::ostream& out, const std::vector<std::string>& block_names,
                      const std::vector<RegionCall>& regions, const FdrEstimate& estimate,
                      double max_q)
{
    // Sequences rank by their first block; an unsorted input may list one
    // sequence in several blocks apart.
    std::map<std::string, size_t> first_block;
    for (size_t b = 0; b < block_names.size(); ++b)
        first_block.emplace(block_names[b], b);
    std::vector<size_t> order(regions.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const RegionCall &x = regions[a], &y = regions[b];
        const size_t sx = first_block[block_names[x.block]];
        const size_t sy = first_block[block_names[y.block]];
        if (sx != sy)
            return sx < sy;
        if (x.start != y.start)
            return x.start < y.start;
        return x.up && !y.up;
    });
    out << kFdrReportHeader << '\n';
    for (const size_t i : order) {
        const RegionCall& r = regions[i];
        if (!(estimate.qvalue[i] <= max_q))
            continue;
        out << block_names[r.block] << '\t' << r.start << '\t' << r.end << '\t'
            << (r.up ? "UP" : "DOWN") << '\t' << r.score << '\t' << r.sites << '\t'
            << formatval("%.6f", r.level1) << '\t' << formatval("%.6f", r.level2) << '\t'
            << formatval("%.6f", r.level1 - r.level2) << '\t' << formatval("%.4f", r.statistic)
            << '\t' << formatval("%.4g", estimate.fdr[i]) << '\t'
            << formatval("%.4g", estimate.qvalue[i]) << '\t' << source_name(r.found) << '\n';
    }
}

}  // namespace zelvar
