// zelvar-merge: per-sample methylation calls of two groups into the
// six-field input table of zelvar.
#include <algorithm>
#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include <boost/program_options.hpp>

#include "io/file_guard.h"
#include "io/interrupt.h"
#include "merge/merge_run.h"
#include "merge/sample_sheet.h"

namespace po = boost::program_options;
using namespace zelvar;

namespace {

const char* const kAbout =
    "zelvar-merge: merges per-sample methylation calls of two groups into the\n"
    "input table of zelvar (sequence, position, then the methylated and\n"
    "unmethylated counts of group 1 and of group 2, one entry per sample).\n"
    "\n"
    "Usage:\n"
    "  zelvar-merge [options] --group1 A,B --group2 C,D [-o merged.tsv]\n"
    "  zelvar-merge [options] --sample-sheet samples.tsv [-o merged.tsv]\n"
    "  zelvar-merge ... | zelvar - bases.tsv regions.tsv\n"
    "\n"
    "Inputs may be plain, gzip or BGZF files, or - for standard input. Formats,\n"
    "told from the content: Bismark coverage (bismark-cov), Bismark CpG report\n"
    "(bismark-cpg), MethylDackel bedGraph (methyldackel), bedMethyl from ENCODE\n"
    "or modkit, 5mC rows only (bedmethyl), tables with the header chr pos N X\n"
    "(count-table).\n"
    "\n"
    "Positions are 1-based: each CpG is written at the position of its C on the\n"
    "plus strand. The minus-strand C of that CpG (one base further) is added to\n"
    "it unless --no-merge-strands is given. Where a format gives no strand\n"
    "(Bismark coverage, per-strand MethylDackel, count tables), --reference\n"
    "tells it from the base (C: plus, G: minus); without one, rows one base\n"
    "apart are taken as the two strands of one CpG. Sites come out sorted\n"
    "within each sequence, sequences in the order of the first file.\n"
    "\n"
    "Sample sheet lines are path<TAB>group; the first group named is group 1,\n"
    "relative paths start from the sheet's directory.\n"
    "\n"
    "The output is written under a temporary name and renamed when complete; a\n"
    "name ending in .gz is written as BGZF. On standard output, the files are\n"
    "read twice, first to check them, so that a bad line stops the merge before\n"
    "anything is written.\n";

struct CommandLine {
    std::vector<std::string> group1, group2;
    std::string sheet, format = "auto", output = "-", reference;
    bool no_merge_strands = false;
    uint32_t min_coverage = 1, min_samples = 1;
};

po::options_description describe(CommandLine& c)
{
    po::options_description desc("Options", 80, 40);
    desc.add_options()("help", "show this message")("group1", po::value(&c.group1)->composing(),
                                                    "comma-separated files of group 1")(
        "group2", po::value(&c.group2)->composing(), "comma-separated files of group 2")(
        "sample-sheet", po::value(&c.sheet), "tab-separated path and group per line")(
        "format", po::value(&c.format)->default_value("auto"),
        "input format: auto, bismark-cov, bismark-cpg, methyldackel, bedmethyl, count-table")(
        "output,o", po::value(&c.output)->default_value("-"),
        "output file (- for standard output)")(
        "reference", po::value(&c.reference),
        "genome FASTA: tells the strand of rows whose format has none")(
        "no-merge-strands", po::bool_switch(&c.no_merge_strands),
        "keep the two strands of a CpG as two sites")(
        "min-coverage", po::value(&c.min_coverage)->default_value(1),
        "a sample with fewer reads at a site counts as not covered (0,0)")(
        "min-samples", po::value(&c.min_samples)->default_value(1),
        "drop sites where either group has fewer covered samples");
    return desc;
}

int usage_error(const std::string& reason, const po::options_description& desc)
{
    std::cerr << "error: " << reason << "\n\n" << kAbout << "\n" << desc << std::endl;
    return 1;
}

FileIdentity identity(const std::string& path, int standard)
{
    return path == "-" ? identity_of(standard) : identity_of_path(path);
}

// Checks the sample list, and the output against every file read; an empty
// text when they are fine.
std::string check_inputs(const MergeInputs& inputs, const std::string& sheet,
                         const std::string& output)
{
    size_t stdin_uses = 0;
    FileGuard guard;
    std::vector<FileIdentity> read;
    for (size_t i = 0; i < inputs.paths.size(); ++i) {
        const std::string& p = inputs.paths[i];
        stdin_uses += p == "-";
        read.push_back(identity(p, STDIN_FILENO));
        for (size_t j = 0; j < i; ++j)
            if (p != "-" && (p == inputs.paths[j] || read[i].same_file(read[j])))
                return "file " + p + " is given twice";
        guard.add_input("the input file " + p, read[i]);
    }
    if (!inputs.reference.empty())
        guard.add_input("the reference " + inputs.reference, identity_of_path(inputs.reference));
    if (!sheet.empty())
        guard.add_input("the sample sheet " + sheet, identity_of_path(sheet));
    const std::string clash =
        guard.add_output(output == "-" ? "standard output" : "the output " + output,
                         identity(output, STDOUT_FILENO));
    if (!clash.empty())
        return clash;
    return stdin_uses > 1 ? "standard input (-) can be read by one sample only" : "";
}

bool reads_stdin(const MergeInputs& inputs)
{
    for (const std::string& p : inputs.paths)
        if (p == "-")
            return true;
    return false;
}

// Tells each file's format and group, and what was written.
void tell_summary(const CommandLine& c, const SampleGroups& groups, const MergeInputs& inputs,
                  const std::vector<Format>& formats, const MergeTally& tally)
{
    for (size_t i = 0; i < inputs.paths.size(); ++i)
        std::cerr << "zelvar-merge: " << inputs.paths[i] << ": "
                  << (formats[i] == Format::automatic ? "no sites" : format_name(formats[i]))
                  << ", group " << (i < groups.group1.size() ? groups.label1 : groups.label2)
                  << std::endl;
    std::cerr << "zelvar-merge: " << tally.sites_written << " sites on " << tally.sequences
              << " sequences written to " << (c.output == "-" ? "standard output" : c.output);
    if (tally.sites_dropped > 0)
        std::cerr << "; " << tally.sites_dropped << " sites with fewer than " << c.min_samples
                  << " covered samples in a group left out";
    std::cerr << std::endl;
}

// Runs the merge into the output; the exit status.
int merge(const CommandLine& c, const SampleGroups& groups, const MergeInputs& inputs)
{
    MergeSettings settings;
    settings.group1_size = groups.group1.size();
    settings.merge_strands = !c.no_merge_strands;
    settings.min_coverage = c.min_coverage;
    settings.min_samples = c.min_samples;

    std::vector<Format> formats;
    std::string error;
    MergeTally tally;
    // Standard output cannot be taken back: check every file before writing.
    if (c.output == "-" && !reads_stdin(inputs)) {
        TableOutput check;
        if (!run_merge(inputs, settings, check, tally, formats, error)) {
            std::cerr << "error: " << error << "; nothing was written" << std::endl;
            return 1;
        }
        tally = MergeTally();
    }
    TableOutput out;
    if (!out.open(c.output) || !run_merge(inputs, settings, out, tally, formats, error) ||
        !out.commit()) {
        if (error.empty())
            error = out.error();
        out.discard();
        std::cerr << "error: " << error
                  << (c.output == "-" ? "; the output is incomplete" : "; nothing was written")
                  << std::endl;
        return 1;
    }
    tell_summary(c, groups, inputs, formats, tally);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    CommandLine c;
    po::options_description desc = describe(c);
    po::variables_map vm;
    try {
        po::store(po::command_line_parser(argc, argv).options(desc).run(), vm);
        po::notify(vm);
    } catch (const po::error& e) {
        return usage_error(e.what(), desc);
    }
    // A closed pipe is told as a failed write, not a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // A signal removes the temporary file of the output.
    install_interrupt_handlers(c.output == "-" ? "the output is incomplete"
                                               : "nothing was written");
    if (vm.count("help")) {
        std::cout << kAbout << "\n" << desc << std::endl;
        return 0;
    }

    SampleGroups groups;
    for (const std::string& list : c.group1)
        add_paths(list, groups.group1);
    for (const std::string& list : c.group2)
        add_paths(list, groups.group2);
    if (!c.sheet.empty()) {
        if (!groups.group1.empty() || !groups.group2.empty())
            return usage_error("give either --sample-sheet or --group1 and --group2", desc);
        std::string error;
        if (!read_sample_sheet(c.sheet, groups, error)) {
            std::cerr << "error: " << error << std::endl;
            return 1;
        }
    }
    if (groups.group1.empty() || groups.group2.empty())
        return usage_error("each group needs at least one file", desc);

    const size_t smaller = std::min(groups.group1.size(), groups.group2.size());
    if (c.min_samples > smaller)
        return usage_error("--min-samples " + std::to_string(c.min_samples) + " exceeds the " +
                               std::to_string(smaller) + " samples of the smaller group",
                           desc);

    MergeInputs inputs;
    if (!format_from_name(c.format, inputs.format))
        return usage_error("unknown format '" + c.format + "'", desc);
    inputs.reference = c.reference;
    inputs.paths = groups.group1;
    inputs.paths.insert(inputs.paths.end(), groups.group2.begin(), groups.group2.end());
    const std::string problem = check_inputs(inputs, c.sheet, c.output);
    if (!problem.empty()) {
        std::cerr << "error: " << problem << "; nothing was written" << std::endl;
        return 1;
    }

    return merge(c, groups, inputs);
}
