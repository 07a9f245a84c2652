/*
 * Binds each command line option to a field of Options and holds the small checks that go with
 * them. The add functions only describe options: the fields are filled when the caller notifies
 * the variables map, so the Options object has to outlive that call. Plain arguments take a
 * separate path through parse_extra_args(). The options are split into groups so that the usage
 * text can print the first group apart from the others.
 */
#include "app/options.h"

#include <cstdio>
#include <string>

#include <boost/program_options/value_semantic.hpp>

#include "app/version.h"

namespace zelvar {

namespace po = boost::program_options;

std::string whoami()
{
    // Adjacent literals are joined at compile time, so ZELVAR_VERSION has to be a string literal.
    return "Zelvar v" ZELVAR_VERSION
           " - identification of differentially methylated regions (DMRs)";
}

void Options::add_options(po::options_description& desc)
{
    // The text is copied into the option's description, so this local buffer may go out of scope
    // afterwards. For 0.0f it reads "0".
    char threshold_text[64];
    std::snprintf(threshold_text, sizeof threshold_text, "%.*g", 9, static_cast<double>(0.0f));
    // clang-format off
    desc.add_options()
        ("mixture", po::value<uint32_t>(&mixture)->default_value(1, "1"),
         "set the number of beta mixture components")
        ("iteration", po::value<uint32_t>(&iteration)->default_value(500, "500"),
         "set the number of training iterations")
        ("sample", po::value<uint32_t>(&sample)->default_value(10000, "10000"),
         "set the number of training samples")
        ("separate", po::value<uint32_t>(&separate)->default_value(5000, "5000"),
         "divide procedures when CpGs are separated by this distance (bp)")
        ("threshold", po::value<float>(&threshold)->default_value(0.0f, threshold_text),
         "set the threshold for log likelihood ratio scores")
        ("noncpg", po::bool_switch(&noncpg),
         "use non-CpG context models (testing; see README)")
        ("nobeta", po::bool_switch(&nobeta),
         "DEBUG: use pseudocounts instead of beta mixtures")
        ("nodual", po::bool_switch(&nodual),
         "DEBUG: use the naive model instead of the dual model")
        ("noslim", po::bool_switch(&noslim),
         "DEBUG: use the straightforward impl instead of the slim impl")
        ("verbose", po::bool_switch(&verbose),
         "make verbose reports to stdout");
    // clang-format on
}

void Options::add_thread_options(po::options_description& desc)
{
    // clang-format off
    desc.add_options()
        ("jobs", po::value<int>(&jobs)->default_value(1, "1"),
         "number of threads (the output does not depend on it)");
    // clang-format on
}

// jobs is parsed as a signed int, so a negative value arrives here unwrapped and needs no test on
// the raw text. With 0 the message ends "is invalid: from 1 to 1024 threads".
std::string check_jobs(int jobs)
{
    if (jobs >= 1 && jobs <= kMaxJobs)
        return "";
    return "the argument ('" + std::to_string(jobs) +
        "') for option '--jobs' is invalid: from 1 to " + std::to_string(kMaxJobs) + " threads";
}

// Options without a default_value leave the field's initializer in Options alone when they are
// absent, so fdr_statistic stays "likelihood-ratio" and fdr_training stays "warm". For
// --fdr-report and --design the missing default also matters to main, which takes a non-zero count
// in the map as "given" and refuses an empty name; a default of "" would make every run fail
// there. --fdr does have a default, so main asks defaulted() to learn whether the user set it.
void Options::add_fdr_options(po::options_description& desc)
{
    // clang-format off
    desc.add_options()
        ("fdr-report", po::value<std::string>(&fdr_report),
         "write regions with permutation FDRs and q-values to FILE")
        ("fdr", po::value<double>(&fdr_level)->default_value(1, "1"),
         "keep regions of the FDR report with a q-value of at most S")
        ("permutations", po::value<uint32_t>(&permutations)
             ->default_value(kDefaultPermutations, std::to_string(kDefaultPermutations)),
         "run at most N relabellings of the samples")
        ("fdr-statistic", po::value<std::string>(&fdr_statistic),
         "site statistic of the FDR report: likelihood-ratio (the default), group-prior, "
         "beta-binomial, moderated-t or pooled-z")
        ("fdr-training", po::value<std::string>(&fdr_training),
         "how the relabellings train each block: warm (the default: 10 rounds on from the "
         "observed run's training of it) or own (from the start, as the observed run)")
        ("fdr-null", po::value<std::string>(&fdr_null)->value_name("KIND"),
         "the null of the FDR: relabel (the default; model at 1 v 1), model (reads drawn "
         "from the fit under no group difference) or both (the larger FDR of the two)")
        ("fdr-draws", po::value<uint32_t>(&fdr_draws)->value_name("N")
             ->default_value(kDefaultModelDraws, std::to_string(kDefaultModelDraws)),
         "run N model draws for the model null")
        ("design", po::value<std::string>(&design)->value_name("FILE"),
         "fit the FDR report's site model and null on the design in FILE: each sample's "
         "group, sample name, pair and covariates");
    // clang-format on
}

// --site-report has no default for the same reason as --fdr-report: its count in the map has to
// stay zero unless it was given.
void Options::add_site_options(po::options_description& desc)
{
    // clang-format off
    desc.add_options()
        ("site-report", po::value<std::string>(&site_report)->value_name("FILE"),
         "write every site's group levels, statistic, p-value and q-value to FILE")
        ("site-levels", po::bool_switch(&site_levels),
         "add each sample's methylated fraction to the site report");
    // clang-format on
}

// fit_only lowers the number of plain arguments main requires from three to one. The three options
// that take a value have no default, so that main can tell an empty value from an absent option.
void Options::add_split_options(po::options_description& desc)
{
    // clang-format off
    desc.add_options()
        ("write-stats", po::value<std::string>(&write_stats)->value_name("FILE"),
         "save the fitted statistics to FILE")
        ("read-stats", po::value<std::string>(&read_stats)->value_name("FILE"),
         "use the statistics saved in FILE instead of fitting them")
        ("fit-only", po::bool_switch(&fit_only),
         "stop after the statistics (with --write-stats; needs only the input)")
        ("shard", po::value<std::string>(&shard)->value_name("NAMES|FILE"),
         "model only these sequences: comma-separated names, or a file of names");
    // clang-format on
}

// The field is set only when the whole command line was accepted and notified; for a refused one,
// main tracks --quiet separately.
void Options::add_console_options(po::options_description& desc)
{
    // clang-format off
    desc.add_options()
        ("quiet", po::bool_switch(&quiet),
         "print no progress on standard output");
    // clang-format on
}

// A --fit-only run may give the input alone.
void Options::parse_extra_args(const std::vector<std::string>& args)
{
    // Needs at least one argument, which main ensures by showing the usage text otherwise. Missing
    // outputs become empty strings, and arguments after the third are ignored.
    input = args[0];
    output1 = args.size() > 1 ? args[1] : "";
    output2 = args.size() > 2 ? args[2] : "";
}

}  // namespace zelvar
