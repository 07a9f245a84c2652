// Fuzz target: a whole run on a tiny input, in process. The first four bytes
// choose the model class and the options; the rest is the input file. The
// reports' lines, as the numbers they show, must hold finite levels in
// [0, 1], posteriors in [0, 1] that sum to 1, and regions with start < end
// and a finite score at least the threshold.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_loader.h"
#include "fuzz/fuzz_check.h"
#include "hmm/models.h"
#include "io/console.h"
#include "report/reported.h"
#include "stats/global_statistics.h"

using namespace zelvar;

namespace {

struct RunOptions {
    uint32_t mixture, iteration, sample, separate;
    double threshold;
    bool noncpg, nobeta, verbose;
};

// The per-base engine has a column per base: keep its blocks small enough
// for the fuzzer's memory limit.
constexpr uint32_t kMaxPerBaseSpan = 1 << 16;

void check_sites(const std::vector<ReportedSite>& sites)
{
    for (const ReportedSite& site : sites) {
        const double values[] = {site.level1, site.level2, site.up, site.down, site.no_change};
        for (const double v : values)
            FUZZ_CHECK(std::isfinite(v) && v >= 0 && v <= 1);
        FUZZ_CHECK(std::fabs(site.up + site.down + site.no_change - 1) < 1e-6);
    }
}

void check_regions(const std::vector<ReportedRegion>& regions, double threshold)
{
    for (const ReportedRegion& region : regions) {
        FUZZ_CHECK(region.start < region.end);
        FUZZ_CHECK(std::isfinite(region.score) && region.score >= threshold);
    }
}

template <typename Model>
void run(const std::vector<MethylList>& blocks, const RunOptions& o, bool per_base)
{
    if (per_base)
        for (const MethylList& block : blocks)
            if (!block.positions.empty() &&
                block.positions.back() - block.positions.front() >= kMaxPerBaseSpan)
                return;
    GlobalStatistics stats;
    stats.reset(blocks, o.mixture, o.nobeta, o.iteration, o.sample, o.verbose);
    Model model;
    std::ostringstream bases, regions;
    std::vector<ReportedSite> sites;
    std::vector<ReportedRegion> found;
    for (const MethylList& block : blocks) {
        if (!model.reset(block, stats, o.noncpg))
            continue;
        model.em(o.iteration, o.verbose);
        model.fwdbwd();
        model.posterior();
        model.dbase(bases, block, &sites);
        model.dregion_ratio(regions, block, o.threshold, &found);
    }
    check_sites(sites);
    check_regions(found, o.threshold);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > 4096)
        return 0;
    static const uint32_t separations[] = {5000, 2, 20, 1000};
    static const double thresholds[] = {0, -1.5, 2, 10};
    RunOptions o;
    const bool nodual = data[0] & 1, noslim = data[0] & 2;
    o.nobeta = data[0] & 4;
    o.noncpg = data[0] & 8;
    o.verbose = data[0] & 16;
    o.mixture = data[1] & 3;
    o.iteration = (data[1] >> 2) & 7;
    o.sample = 1 + data[2] % 64;
    o.separate = o.noncpg ? 1000000 : separations[(data[2] >> 6) & 3];
    o.threshold = thresholds[data[3] & 3];

    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 4, size - 4));
    ConsoleCapture quiet;
    LoaderSettings settings;
    settings.skip_close_sites = !o.noncpg;
    DataLoader loader(in, settings);
    std::vector<MethylList> blocks;
    while (auto block = loader.get(o.separate))
        blocks.push_back(std::move(*block));

    if (o.noncpg || nodual) {
        if (noslim)
            run<NaiveModel>(blocks, o, true);
        else
            run<SlimNaiveModel>(blocks, o, false);
    } else if (noslim) {
        run<DualModel>(blocks, o, true);
    } else {
        run<SlimDualModel>(blocks, o, false);
    }
    return 0;
}
