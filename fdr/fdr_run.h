// The permutation FDR of one run (--fdr-report): the observed runs are
// collected while the driver models the blocks, then every chosen
// relabelling of the samples goes through the pipeline and the report is
// written.
#ifndef ZELVAR_FDR_FDR_RUN_H
#define ZELVAR_FDR_FDR_RUN_H

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "data/methyl_list.h"
#include "fdr/held_input.h"
#include "fdr/null_mask.h"
#include "fdr/relabel.h"
#include "fdr/site_runs.h"
#include "fdr/site_statistic.h"
#include "fdr/site_table.h"
#include "io/output_file.h"

namespace zelvar {

// What the command line asks of the FDR analysis.
struct FdrSettings {
    std::string report;  // path of the FDR report; empty: no analysis
    double level = 1;    // largest q-value kept (--fdr)
    uint32_t permutations = kDefaultPermutations;
    std::string input, output1, output2;  // paths the report must not name
    std::string statistic = statistic_name(kDefaultSiteStatistic);  // --fdr-statistic
};

// The settings make sense together; the reason when they do not.
std::string check_fdr_settings(const FdrSettings& s, bool level_given);

class FdrRun {
public:
    explicit FdrRun(const FdrSettings& s) : settings_(s)
    {
        parse_statistic(s.statistic, statistic_);
    }

    bool active() const { return !settings_.report.empty(); }

    // Where the driver keeps a copy of the input while it loads it.
    std::string& input_text() { return held_.text; }

    // Once the input is loaded: chooses the relabellings and opens the
    // report; false after one "error: " line on standard error.
    bool prepare();

    // The runs of block `index` of the observed run, from its lines of both
    // reports.
    void add_observed(uint32_t index, const MethylList& block, const std::string& base_text,
                      const std::string& region_text);

    // Runs every relabelling and writes the report; false after an error
    // line. run(stream, visit) takes one input through the whole pipeline
    // and calls visit(index, block, base_text) for each modelled block, in
    // input order.
    template <typename Run>
    bool finish(const std::vector<MethylList>& blocks, Run run)
    {
        std::vector<NullRegion> null;
        for (size_t k = 0; k < relabellings_.size(); ++k) {
            tell_progress(k);
            RegroupingBuffer regrouped(held_, relabellings_[k]);
            std::istream in(&regrouped);
            SiteTable sites;
            run(in, [&](uint32_t index, const MethylList& block, const std::string& base_text) {
                add_block(sites, index, block, base_text);
            });
            compute_statistics(sites, statistic_);
            add_null_regions(sites, table_regions(sites, rule_), null);
        }
        held_.text.clear();
        return write(blocks, null);
    }

private:
    FdrSettings settings_;
    RunRule rule_;
    HeldInput held_;
    std::vector<Relabelling> relabellings_;
    SiteStatistic statistic_ = kDefaultSiteStatistic;
    SiteTable observed_;
    std::vector<std::vector<ReportedRegion> > reported_;  // per entry of observed_
    OutputFile report_;

    void tell_progress(size_t k) const;
    bool write(const std::vector<MethylList>& blocks, const std::vector<NullRegion>& null);
};

}  // namespace zelvar

#endif
