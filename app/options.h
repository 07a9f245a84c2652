// The parsed command line of one run.
#ifndef ZELVAR_APP_OPTIONS_H
#define ZELVAR_APP_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

#include <boost/program_options/options_description.hpp>

#include "fdr/model_null.h"
#include "fdr/relabel.h"

namespace zelvar {

struct Options {
    std::string input;
    std::string output1;
    std::string output2;
    uint32_t mixture = 1;
    uint32_t iteration = 500;
    uint32_t sample = 10000;
    uint32_t separate = 5000;
    float threshold = 0;
    bool noncpg = false;
    bool nobeta = false;
    bool nodual = false;
    bool noslim = false;
    bool verbose = false;
    int jobs = 1;
    // The permutation FDR (opt-in): report path (empty: none), the largest
    // q-value kept, and the cap on the number of relabellings.
    std::string fdr_report;
    double fdr_level = 1;
    uint32_t permutations = kDefaultPermutations;
    std::string fdr_statistic = "likelihood-ratio";
    std::string fdr_training = "warm";  // --fdr-training: warm or own
    std::string design;                 // --design: the design file of the FDR's model
    // The site report (opt-in): its path (empty: none) and, with
    // --site-levels, each sample's level in it.
    std::string site_report;
    bool site_levels = false;
    std::string fdr_null;                     // --fdr-null: relabel, model or both
    uint32_t fdr_draws = kDefaultModelDraws;  // --fdr-draws: the model draws
    std::string write_stats;  // --write-stats: save the fitted statistics here
    std::string read_stats;   // --read-stats: load the statistics instead of fitting
    std::string shard;        // --shard: the sequences to model, names or a file
    bool fit_only = false;    // --fit-only: stop after the statistics
    bool quiet = false;       // --quiet: nothing on standard output

    // The option fields are written when the parsed options are notified.
    Options() {}

    // The one thread count every part of the run is built with.
    uint32_t threads() const { return jobs > 1 ? static_cast<uint32_t>(jobs) : 1; }

    void add_options(boost::program_options::options_description& desc);
    // Options beyond the usage text's table, which stays as it is: --jobs,
    void add_thread_options(boost::program_options::options_description& desc);
    // the permutation FDR,
    void add_fdr_options(boost::program_options::options_description& desc);
    // the site report,
    void add_site_options(boost::program_options::options_description& desc);
    // --write-stats, --read-stats, --fit-only and --shard,
    void add_split_options(boost::program_options::options_description& desc);
    // and --quiet.
    void add_console_options(boost::program_options::options_description& desc);
    void parse_extra_args(const std::vector<std::string>& args);
};

std::string whoami();

// The largest number of threads --jobs accepts.
constexpr int kMaxJobs = 1024;

// The message for a --jobs value outside 1 .. kMaxJobs, or "".
std::string check_jobs(int jobs);

}  // namespace zelvar

#endif
