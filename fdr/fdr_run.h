// The permutation FDR of one run (--fdr-report): the observed runs are
// collected while the driver models the blocks, then the driver takes every
// chosen relabelling of the samples and every model draw (--fdr-null)
// through the pipeline, their runs form the nulls, and the report is
// written.
#ifndef ZELVAR_FDR_FDR_RUN_H
#define ZELVAR_FDR_FDR_RUN_H

#include <cstdint>
#include <ctime>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <vector>

#include <sys/types.h>

#include "compare/site_statistic.h"
#include "data/methyl_list.h"
#include "design/sample_design.h"
#include "fdr/held_input.h"
#include "fdr/model_null.h"
#include "fdr/null_mask.h"
#include "fdr/relabel.h"
#include "fdr/site_runs.h"
#include "fdr/site_table.h"
#include "io/file_guard.h"
#include "io/input_file.h"
#include "io/output_file.h"
#include "io/safe_file.h"

namespace zelvar {

// One null run's input (a relabelling or a model draw), rewritten from the
// input file read again or from the held copy.
class RelabelledInput {
public:
    RelabelledInput() : stream_(nullptr) {}
    std::istream& stream() { return stream_; }
    // After reading: why the input file could not be read in full, or "".
    std::string error() const { return file_.failed() ? file_.error() : ""; }

private:
    friend class FdrRun;
    InputFile file_;
    std::unique_ptr<LineRewritingBuffer> buffer_;
    std::istream stream_;
};

// The rounds a relabelling trains each block on from the observed run's
// training of it: enough for each relabelling to fit its own data about as
// training from the start does, so that its null is not weakened by a
// model trained to the observed groups (measured in bench/fdr/README.md).
const uint32_t kWarmRounds = 10;

// What the command line asks of the FDR analysis.
struct FdrSettings {
    std::string report;  // path of the FDR report; empty: no analysis
    double level = 1;    // largest q-value kept (--fdr)
    uint32_t permutations = kDefaultPermutations;
    std::string input, output1, output2;                            // the run's other paths
    std::string statistic = statistic_name(kDefaultSiteStatistic);  // --fdr-statistic
    std::string training = "warm";                                  // --fdr-training
    uint32_t jobs = 1;                                              // --jobs
    std::string design{};          // --design: the design file; empty: the two groups alone
    std::string site_report = "";  // path of the site report; empty: none
    bool site_levels = false;      // --site-levels: each sample's level in the site report
    std::string null = "";         // --fdr-null: relabel, model or both; empty: not given
    uint32_t draws = kDefaultModelDraws;  // --fdr-draws
};

// The settings make sense together; the reason when they do not.
std::string check_fdr_settings(const FdrSettings& s, bool level_given);

class FdrRun {
public:
    explicit FdrRun(const FdrSettings& s) : settings_(s)
    {
        parse_statistic(s.statistic, statistic_);
    }

    // The FDR report and its relabellings are asked for.
    bool active() const { return !settings_.report.empty(); }
    // The site report is asked for.
    bool reports_sites() const { return !settings_.site_report.empty(); }
    // The observed run's sites are gathered, for either report.
    bool collects() const { return active() || reports_sites(); }

    // The stream the observed run loads from: the input, its samples counted
    // on the way, and copied when it cannot be read again (standard input, a
    // pipe).
    std::istream& watch(InputFile& input);

    // Once the input is loaded: chooses the relabellings and opens the
    // reports, which the guard checks. The reason when the analysis cannot
    // run, or "".
    std::string prepare(FileGuard& guard);

    // The runs of block `index` of the observed run, from its lines of both
    // reports.
    void add_observed(uint32_t index, const MethylList& block, const ReportedBlock& reported);

    size_t relabelling_count() const { return relabellings_.size(); }
    // The null runs: the relabellings, then the model draws.
    size_t null_runs() const { return relabellings_.size() + model_draws_; }

    // The relabellings start their training of each block from the
    // observed run's (--fdr-training warm), for at most kWarmRounds rounds,
    // rather than from the starting parameters.
    bool reuses_training() const { return settings_.training == "warm"; }

    // The line that tells null run k (a relabelling or a model draw) has begun.
    std::string relabelling_line(size_t k) const;

    // The input of null run k into `in`, made a batch of lines at a time
    // from the input file read again or from the copy; the reason, with `in`
    // left empty, when the file cannot be opened again or has changed since
    // it was loaded.
    std::string relabelled_input(size_t k, std::unique_ptr<RelabelledInput>& in) const;

    // The sites of block `index` of a relabelled run, from its per-base
    // lines, into the run's own table: relabellings run side by side.
    static void add_null(SiteTable& sites, uint32_t index, const MethylList& block,
                         const std::vector<ReportedSite>& reported);

    // Room for the sites of a relabelled run's blocks in its table, so that
    // the table does not grow into more than it holds.
    static void reserve_sites(SiteTable& sites, const std::vector<MethylList>& blocks);

    // Once the observed run has handed over all its blocks: its table gives
    // back the room it grew into, and the model draws' fits are made from it.
    void observed_done();

    // Once relabelling k has handed over all its blocks: its regions, the
    // statistics fitted across its own sites (on the design's rows in the
    // relabelled order, with --design).
    std::vector<NullRegion> null_regions(size_t k, SiteTable& sites) const;

    // The regions of null run k join its null; called in the runs' order,
    // so that the report does not depend on which ended first.
    void add_nulls(size_t k, const std::vector<NullRegion>& regions);

    // Once every relabelling has run: writes the report whole through the
    // safe writer, with the names of the observed blocks, and sets summary
    // to the line that sums it up. The reason when the report cannot be
    // written (the file is then as it was before the run), or "".
    std::string write(const std::vector<std::string>& names, std::string& summary);

    // Writes the site report whole through the safe writer, from the
    // statistics the FDR report took when there is one. The reason when it
    // cannot be written (the file is then as it was before the run), or "".
    std::string write_sites();

private:
    // The observed sites' statistics, with each site's result for the site
    // report, computed once.
    void observed_statistics();
    // Chooses the relabellings and opens the FDR report.
    std::string prepare_relabellings(FileGuard& guard);

    // The input file as loaded, to tell whether it changed before it is read
    // again.
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified = {0, 0};
    };
    static bool stamp(const std::string& path, FileStamp& s);
    // With --design: reads it for the input's samples, then chooses the
    // relabellings it allows; the reason when it cannot be used, or "".
    // Reads and checks the design file; with `null`, also chooses the
    // relabellings it allows (the FDR report's).
    std::string prepare_design(bool null);
    const SampleDesignRows* design_rows() const { return has_design_ ? &design_rows_ : nullptr; }

    FdrSettings settings_;
    RunRule rule_;
    HeldInput held_;
    bool reread_ = false;  // the relabellings read the input file again
    FileStamp loaded_;
    std::unique_ptr<std::streambuf> watch_buffer_;
    std::unique_ptr<std::istream> watch_stream_;
    std::vector<Relabelling> relabellings_;
    bool has_design_ = false;
    SampleDesign design_;
    SampleDesignRows design_rows_;  // the design's matrix in the input's sample order
    std::string design_line_;       // the design's line of the summary
    SiteStatistic statistic_ = kDefaultSiteStatistic;
    SiteTable observed_;
    std::vector<std::vector<ReportedRegion> > reported_;  // per entry of observed_
    SequenceEntries entries_;  // of observed_, once it is complete
    std::vector<NullRegion> null_;
    uint32_t model_draws_ = 0;  // the model draws to run
    bool one_sample_ = false;   // one sample per group: the model's null alone
    ModelNull model_;
    std::vector<NullRegion> model_null_;
    // The report's name held from prepare() on, so that the guard knows it;
    // one the run made is removed when the report is written or the run fails.
    std::unique_ptr<OutputFile> held_report_;
    std::unique_ptr<OutputFile> held_site_report_;
    bool computed_ = false;
    std::vector<SiteResult> results_;  // per observed site, for the site report
};

}  // namespace zelvar

#endif
