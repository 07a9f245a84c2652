// The permutation FDR of one run (--fdr-report): the observed runs are
// collected while the driver models the blocks, then the driver takes every
// chosen relabelling of the samples through the pipeline, their runs form
// the null, and the report is written.
#ifndef ZELVAR_FDR_FDR_RUN_H
#define ZELVAR_FDR_FDR_RUN_H

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include "data/methyl_list.h"
#include "fdr/held_input.h"
#include "fdr/relabel.h"
#include "fdr/site_runs.h"
#include "io/output_file.h"

namespace zelvar {

// What the command line asks of the FDR analysis.
struct FdrSettings {
    std::string report;  // path of the FDR report; empty: no analysis
    double level = 1;    // largest q-value kept (--fdr)
    uint32_t permutations = kDefaultPermutations;
    std::string input, output1, output2;  // paths the report must not name
};

// The settings make sense together; the reason when they do not.
std::string check_fdr_settings(const FdrSettings& s, bool level_given);

class FdrRun {
public:
    explicit FdrRun(const FdrSettings& s) : settings_(s) {}

    bool active() const { return !settings_.report.empty(); }

    // Where the driver keeps a copy of the input while it loads it.
    std::string& input_text() { return held_.text; }

    // Once the input is loaded: chooses the relabellings and opens the
    // report. The reason when the analysis cannot run, or "".
    std::string prepare();

    // The runs of block `index` of the observed run, from its lines of both
    // reports.
    void add_observed(uint32_t index, const MethylList& block, const std::string& base_text,
                      const std::string& region_text);

    size_t relabelling_count() const { return relabellings_.size(); }

    // The line that tells relabelling k has begun.
    std::string relabelling_line(size_t k) const;

    // Relabelling k of the held input, made a batch of lines at a time.
    std::unique_ptr<std::streambuf> relabelled_input(size_t k) const;

    // The runs of block `index` of a relabelled run, from its per-base
    // lines: part of the null.
    void add_null(uint32_t index, const MethylList& block, const std::string& base_text);

    // Once every relabelling has run: writes the report, with the names of
    // the observed blocks, and sets summary to the line that sums it up.
    // The reason when the report cannot be written, or "".
    std::string write(const std::vector<std::string>& names, std::string& summary);

private:
    FdrSettings settings_;
    RunRule rule_;
    HeldInput held_;
    std::vector<Relabelling> relabellings_;
    std::vector<RegionCall> observed_;
    std::vector<double> null_;
    OutputFile report_;
};

}  // namespace zelvar

#endif
