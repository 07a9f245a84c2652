// The permutation FDR of one run (--fdr-report): the observed runs are
// collected while the driver models the blocks, then every chosen
// relabelling is run and the report written.
#ifndef ZELVAR_FDR_FDR_RUN_H
#define ZELVAR_FDR_FDR_RUN_H

#include <string>
#include <vector>

#include "app/block_run.h"
#include "app/options.h"
#include "data/methyl_list.h"
#include "fdr/held_input.h"
#include "fdr/null_runner.h"
#include "fdr/relabel.h"
#include "fdr/site_runs.h"
#include "io/output_file.h"

namespace zelvar {

// The command-line settings of the FDR analysis make sense together; the
// reason when they do not.
std::string check_fdr_options(const Options& o, bool fdr_given);

class FdrRun {
public:
    explicit FdrRun(const Options& o) : options_(o) {}

    bool active() const { return !options_.fdr_report.empty(); }

    // Where the driver keeps a copy of the input while it loads it.
    std::string& input_text() { return held_.text; }

    // Once the input is loaded: chooses the relabellings and opens the
    // report; false after one "error: " line on standard error.
    bool prepare();

    // The runs of block `index` of the observed run, from its output.
    void add_observed(uint32_t index, const MethylList& block, const BlockOutput& out);

    // Runs the relabellings, each through load(stream, blocks) and on copies
    // of prototype, and writes the report; false after an error line.
    template <typename Model, typename Load>
    bool finish(const Model& prototype, const std::vector<MethylList>& blocks, Load load)
    {
        std::vector<double> null;
        for (size_t k = 0; k < relabellings_.size(); ++k) {
            tell_progress(k);
            const std::vector<double> s = null_statistics(
                prototype, regroup(held_, relabellings_[k]), options_, rule_, load);
            null.insert(null.end(), s.begin(), s.end());
        }
        held_.text.clear();
        return write(blocks, null);
    }

private:
    const Options& options_;
    RunRule rule_;
    HeldInput held_;
    std::vector<Relabelling> relabellings_;
    std::vector<RegionCall> observed_;
    OutputFile report_;

    void tell_progress(size_t k) const;
    bool write(const std::vector<MethylList>& blocks, const std::vector<double>& null);
};

}  // namespace zelvar

#endif
