// zelvar-merge: per-sample methylation calls of two groups into the
// six-field input table of zelvar.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <csignal>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <boost/program_options.hpp>

#include "io/interrupt.h"
#include "merge/format_detect.h"
#include "merge/merge_run.h"
#include "merge/output_check.h"
#include "merge/sample_names.h"
#include "merge/sample_sheet.h"

namespace po = boost::program_options;
using namespace zelvar;

namespace {

// Printed with the option list, by --help on standard output and by usage_error() on standard
// error. The format names here are written by hand, while the help of --format takes them from
// format_names(), so a new format has to be added to this text as well.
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
    "told from the content where it proves them: Bismark coverage (bismark-cov,\n"
    "1-based), bedGraph with counts as MethylDackel and Bismark --zero_based\n"
    "write it (bedgraph, 0-based; also methyldackel, bismark-cov-zero), Bismark\n"
    "cytosine report (bismark-cpg; bismark-cpg-zero for --zero_based), bedMethyl\n"
    "from ENCODE or modkit (bedmethyl), methylKit tables (methylkit), tables with\n"
    "the header chr pos N X (count-table). A file whose lines fit two layouts\n"
    "one base apart (a cytosine report always does) is read the way that puts\n"
    "its rows on CpGs of --reference, and refused when the genome cannot tell\n"
    "or none is given; --format names the format of every file, FILE:FORMAT\n"
    "(or the sheet's format column) that of one (a FILE that itself ends in\n"
    "':' and a format's name is given as FILE:auto).\n"
    "\n"
    "Positions are 1-based: each CpG is written at the position of its C on the\n"
    "plus strand. The minus-strand C of that CpG (one base further) is added to\n"
    "it unless --no-merge-strands is given. With --reference, only rows on a CpG\n"
    "of the genome are kept, and rows without a strand get the one their base\n"
    "tells; without it, rows one base apart are taken as the two strands of one\n"
    "CpG. Sites come out sorted within each sequence, sequences in the order of\n"
    "the first file.\n"
    "\n"
    "Sample sheet lines are path<TAB>group[<TAB>sample], or columns named by a\n"
    "header line (path, group, sample, format, and further columns such as\n"
    "pair, age or batch); the first group named is group 1, relative paths\n"
    "start from the sheet's directory. The group and sample of each column, and\n"
    "the further columns' values, go to OUT.samples.tsv beside -o OUT (or to\n"
    "--names FILE; none is made beside a device or FIFO).\n"
    "\n"
    "The output is written under a temporary name and renamed when complete; a\n"
    "name ending in .gz is written as BGZF. Each input is read once, so pipes\n"
    "and <(...) work; for standard output the table waits in a temporary file\n"
    "under $TMPDIR until the merge is complete, so that a bad line stops the\n"
    "merge before anything is written.\n";

// The options as typed. po::notify() writes them here through the pointers that describe() hands
// out, so the struct must outlive the parse. Counts, codes and the format stay text until
// read_values() checks them. An empty sheet, reference or names means that the option was not
// given. Each entry of group1, group2, keep and drop is one use of its option and may still be a
// comma-separated list.
struct CommandLine {
    std::vector<std::string> group1, group2, keep, drop;
    std::string sheet, format = "auto", output = "-", reference, names, mod_codes = "m";
    std::string min_coverage = "1", min_samples = "1";
    bool no_merge_strands = false, allow_unshared = false;
};

// clang-format off
po::options_description describe(CommandLine& c)
{
    // Help lines are 80 characters wide, with at least 40 kept for the descriptions. The library
    // copies the description texts, so passing c_str() of a temporary string for --format is
    // enough.
    po::options_description desc("Options", 80, 40);
    desc.add_options()
        ("help", "show this message")
        ("group1", po::value(&c.group1)->composing(),
         "comma-separated files of group 1, each FILE or FILE:FORMAT")
        ("group2", po::value(&c.group2)->composing(),
         "comma-separated files of group 2, each FILE or FILE:FORMAT")
        ("sample-sheet", po::value(&c.sheet),
         "tab-separated path, group and (optional) sample name per line")
        ("format", po::value(&c.format)->default_value("auto"),
         ("input format: " + format_names()).c_str())
        ("output,o", po::value(&c.output)->default_value("-"),
         "output file (- for standard output)")
        ("names", po::value(&c.names),
         "the group and sample of each column, to this file (default beside -o: "
         "OUT.samples.tsv)")
        ("reference", po::value(&c.reference),
         "genome FASTA: keeps the rows on CpGs of it and tells the strand of rows without one")
        ("no-merge-strands", po::bool_switch(&c.no_merge_strands),
         "keep the two strands of a CpG as two sites")
        ("min-coverage", po::value(&c.min_coverage)->default_value("1"),
         "a sample with fewer reads at a site counts as not covered (0,0)")
        ("min-samples", po::value(&c.min_samples)->default_value("1"),
         "drop sites where either group has fewer covered samples")
        ("mod-codes", po::value(&c.mod_codes)->default_value("m"),
         "modkit modification codes counted as methylated (m,h: 5mC and 5hmC)")
        ("keep-sequences", po::value(&c.keep)->composing(),
         "merge only these sequences (comma-separated names or patterns: chr?,chr1?)")
        ("drop-sequences", po::value(&c.drop)->composing(),
         "leave these sequences out (chrM,lambda,*_random,chrUn_*)")
        ("allow-unshared-sequences", po::bool_switch(&c.allow_unshared),
         "warn instead of stopping when a file's sequence names are not the other group's");
    return desc;
}
// clang-format on

// A closed terminal (SIGHUP) ends the merge as SIGTERM does: the temporary
// files removed, an error line, status 129. A merge started with SIGHUP
// ignored (nohup) keeps ignoring it.
void hang_up_as_terminate()
{
    // Copies the SIGTERM action in place at the time of the call, so it has to run after
    // install_interrupt_handlers(). If either action cannot be read, SIGHUP keeps the one it has.
    struct sigaction hang_up, terminate;
    if (sigaction(SIGHUP, nullptr, &hang_up) != 0 || hang_up.sa_handler == SIG_IGN ||
        sigaction(SIGTERM, nullptr, &terminate) != 0)
        return;
    // With SIGHUP in the mask, a second hang-up waits until the handler of the first returns. Only
    // the copy changes; the action of SIGTERM itself stays as it was.
    sigaddset(&terminate.sa_mask, SIGHUP);
    sigaction(SIGHUP, &terminate, nullptr);
}

// For mistakes in the options themselves: the reason comes first, then the whole help. It all goes
// to standard error, because standard output may be a pipe that expects a table.
int usage_error(const std::string& reason, const po::options_description& desc)
{
    std::cerr << "error: " << reason << "\n\n" << kAbout << "\n" << desc << std::endl;
    return 1;
}

// For faults in the files or paths named, where the long help would bury the reason. Its text
// promises that nothing was written, so it may be used only before an output is committed.
int input_error(const std::string& reason)
{
    std::cerr << "error: " << reason << "; nothing was written" << std::endl;
    return 1;
}

// A count as given: digits only, so that "-1" is refused, not wrapped around.
bool read_count(const std::string& option, const std::string& text, uint32_t& value,
                std::string& error)
{
    const char* end = text.data() + text.size();
    // For an unsigned type from_chars takes no sign and no leading space, and it stops at the
    // first character that is no digit.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // "5x" leaves ptr at the x and fails on ptr == end, though value already holds 5, so a caller
    // must not use value after a false. "4294967296" comes back as out of range, and an empty text
    // as an invalid argument.
    if (!text.empty() && text[0] != '-' && ec == std::errc() && ptr == end)
        return true;
    error = invalid_argument(option, text, "a count is a whole number, 0 or more, below 2^32");
    return false;
}

// Modification codes: one letter or a ChEBI number each.
bool read_mod_codes(const std::string& text, std::vector<std::string>& codes, std::string& error)
{
    // Whatever the list held before is dropped, so that only the codes given on the command line
    // count.
    codes.clear();
    std::string reason = add_patterns(text, codes);
    if (reason.empty())
        for (const std::string& code : codes) {
            // The cast is needed because isalpha is undefined for a negative char, which a byte
            // above 127 may be.
            const bool letter =
                code.size() == 1 && std::isalpha(static_cast<unsigned char>(code[0]));
            // "m" passes as a letter and "123" as a number; "mh" is neither, having two characters
            // that are not digits, and must be written "m,h".
            const bool number = code.find_first_not_of("0123456789") == std::string::npos;
            if (!letter && !number)
                reason = "'" + code + "' is neither one letter nor a ChEBI number";
        }
    if (reason.empty())
        return true;
    error = invalid_argument("mod-codes", text, reason);
    return false;
}

// Gathers the lists of a repeated option into one filter, so "--drop-sequences chrM
// --drop-sequences lambda" works like "chrM,lambda". The first list refused ends the reading, and
// the error quotes that list alone, not the others.
bool read_sequence_lists(const CommandLine& c, SequenceFilter& filter, std::string& error)
{
    for (const std::string& list : c.keep) {
        const std::string reason = add_patterns(list, filter.keep);
        if (!reason.empty()) {
            error = invalid_argument("keep-sequences", list, reason);
            return false;
        }
    }
    for (const std::string& list : c.drop) {
        const std::string reason = add_patterns(list, filter.drop);
        if (!reason.empty()) {
            error = invalid_argument("drop-sequences", list, reason);
            return false;
        }
    }
    return true;
}

// The values of the options that take one, checked; the reason for the
// first bad one, or an empty text.
std::string read_values(const CommandLine& c, const SampleGroups& groups, MergeSettings& settings,
                        ReadSettings& read, SequenceFilter& sequences)
{
    std::string error;
    // The chain stops at the first reader that returns false, so error holds the reason for that
    // option and the later ones are not looked at.
    if (!read_count("min-coverage", c.min_coverage, settings.min_coverage, error) ||
        !read_count("min-samples", c.min_samples, settings.min_samples, error) ||
        !read_mod_codes(c.mod_codes, read.mod_codes, error) ||
        !read_sequence_lists(c, sequences, error))
        return error;
    // Needs both groups filled already, from the options or the sheet. With 3 and 2 samples,
    // --min-samples 3 is refused: group 2 could never have 3 covered samples, so every site would
    // be dropped.
    const size_t smaller = std::min(groups.group1.size(), groups.group2.size());
    if (settings.min_samples > smaller)
        return "--min-samples " + c.min_samples + " exceeds the " + std::to_string(smaller) +
            " samples of the smaller group";
    // This sets the format for all files; gather_inputs() replaces it for a file that names its
    // own.
    if (!format_from_name(c.format, read.format))
        return "unknown format '" + c.format + "' (known: " + format_names() + ")";
    // Columns run through group 1 and then group 2, so this size is the index of the first column
    // of group 2.
    settings.group1_size = groups.group1.size();
    settings.merge_strands = !c.no_merge_strands;
    return "";
}

// A path holding ':' that names no file most likely ends in a misspelt
// format; the reason, or an empty text.
std::string check_format_suffixes(const SampleGroups& groups)
{
    for (const std::vector<Sample>* group : {&groups.group1, &groups.group2})
        for (const Sample& s : *group) {
            const size_t colon = s.path.rfind(':');
            // Passed over are files whose format was recognized, paths without a colon, and paths
            // that exist, since a colon may be part of a real file name.
            if (s.has_format || colon == std::string::npos || access(s.path.c_str(), F_OK) == 0)
                continue;
            const std::string suffix = s.path.substr(colon + 1);
            // Only text that could be a format name is blamed: "a.cov:bismrk-cov" gives the suffix
            // "bismrk-cov" and is reported here, while "x:/a.cov" gives "/a.cov", whose slash and
            // dot rule it out.
            if (!suffix.empty() &&
                suffix.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") ==
                    std::string::npos)
                return "cannot open input file " + s.path + ": no such file, and '" + suffix +
                    "' after its ':' is no format (known: " + format_names() + ")";
        }
    return "";
}

// The files in column order, each with the format it is read in.
void gather_inputs(const CommandLine& c, const SampleGroups& groups, const ReadSettings& read,
                   MergeInputs& inputs)
{
    inputs.reference = c.reference;
    inputs.allow_unshared = c.allow_unshared;
    inputs.files.group1_size = groups.group1.size();
    inputs.files.label1 = groups.label1;
    inputs.files.label2 = groups.label2;
    // Group 1 goes first, and paths and read grow together, so one index means the same file in
    // both, in the report and in the output columns.
    for (const std::vector<Sample>* group : {&groups.group1, &groups.group2})
        for (const Sample& s : *group) {
            inputs.files.paths.push_back(s.path);
            // Each file gets its own copy of the common settings, so a format of its own changes
            // no other file. The copies are made here, so read must be complete before this call.
            inputs.read.push_back(read);
            if (s.has_format)
                inputs.read.back().format = s.format;
        }
}

// What a modkit code names, for the summary.
std::string code_meaning(const std::string& code)
{
    // A code not listed, such as a number, has an empty meaning and is shown in the summary
    // without an explanation.
    const char* meaning = code == "h" ? "5hmC"
        : code == "m"                 ? "5mC"
        : code == "a"                 ? "6mA"
        : code == "f"                 ? "5fC"
        : code == "c"                 ? "5caC"
                                      : "";
    return *meaning ? " (" + std::string(meaning) + ")" : "";
}

// Builds the end of a file's summary line. Each note starts with "; " because it follows the
// sample name, and a file with nothing to tell gives an empty text.
std::string file_notes(const FileReport& file, const std::string& mod_codes)
{
    std::string notes;
    const auto note = [&](const std::string& text) { notes += "; " + text; };
    if (!file.tally.codes_read.empty()) {
        std::string codes;
        for (const std::string& code : file.tally.codes_read)
            codes += (codes.empty() ? "" : ",") + code;
        // The codes are joined as "h,m"; the explanation is added only where C is the sole code
        // read.
        note("modification code " + codes +
             (codes == "C" ? " (5mC and 5hmC together, from --combine-mods)" : ""));
    }
    const CoordinateTest& told = file.tally.coordinates;
    // Format::automatic here means that the test chose no format, so there is nothing to tell
    // about the coordinates.
    if (told.chosen() != Format::automatic) {
        // The index of the reading not chosen, which makes 1 - other the chosen one. If formats[0]
        // was chosen, other is 1, and on_cpg[0] is told as the count that speaks for the choice,
        // on_cpg[1] as the one against it.
        const int other = told.chosen() == told.formats[0];
        note(std::string(coordinates_of(told.chosen())) + ", told by the reference (of " +
             std::to_string(told.tested) + " rows tested, " +
             std::to_string(told.on_cpg[1 - other]) + " stand on its CpGs read so, " +
             std::to_string(told.on_cpg[other]) + " read " + coordinates_of(told.formats[other]) +
             ")");
    }
    // Suggests the option value that would count these rows: with --mod-codes m and rows of code h
    // left out, the note says "--mod-codes m,h counts them".
    for (const auto& [code, rows] : file.tally.codes_left_out)
        note(std::to_string(rows) + " rows of code " + code + code_meaning(code) +
             " left out (--mod-codes " + mod_codes + "," + code + " counts them" +
             (code == "h" ? ", as bisulfite sequencing does)" : ")"));
    if (file.tally.other_context > 0)
        note(std::to_string(file.tally.other_context) + " rows of other contexts left out");
    if (file.not_cpg > 0)
        note(std::to_string(file.not_cpg) + " rows not on a CpG of the reference left out");
    return notes;
}

// Which group is which, each file's format and sample, and what was written.
void tell_summary(const CommandLine& c, const SampleGroups& groups, const MergeInputs& inputs,
                  const MergeReport& report, const NamesPlace& names)
{
    const auto samples = [](size_t n) {
        return std::to_string(n) + (n == 1 ? " sample" : " samples");
    };
    // The summary goes to standard error, as the table itself may be on standard output.
    std::cerr << "zelvar-merge: group 1 is \"" << groups.label1 << "\" ("
              << samples(groups.group1.size()) << "), group 2 is \"" << groups.label2 << "\" ("
              << samples(groups.group2.size()) << ")" << std::endl;
    const std::vector<std::string>& paths = inputs.files.paths;
    for (size_t i = 0; i < paths.size(); ++i) {
        const bool first = i < groups.group1.size();
        // File i of the joined list belongs to group 2 from index group1.size() on: with 3 files
        // in group 1, file 4 is groups.group2[1].
        const Sample& sample = first ? groups.group1[i] : groups.group2[i - groups.group1.size()];
        const FileReport& file = report.files[i];
        // A format still automatic after the merge means that none was settled for the file, which
        // is told as "no sites".
        std::cerr << "zelvar-merge: " << paths[i] << ": "
                  << (file.format == Format::automatic ? "no sites" : format_name(file.format))
                  << ", group " << (first ? 1 : 2) << ", sample " << sample.name
                  << file_notes(file, c.mod_codes) << std::endl;
    }
    for (const std::string& warning : report.warnings)
        std::cerr << "warning: " << warning << std::endl;
    std::cerr << "zelvar-merge: " << report.tally.sites_written << " sites on "
              << report.tally.sequences << " sequences written to "
              << (c.output == "-" ? "standard output" : c.output);
    // This and the next two notes extend the same line, and only where something was left out or
    // set to zero.
    if (report.tally.sites_dropped > 0)
        std::cerr << "; " << report.tally.sites_dropped << " sites with fewer than "
                  << c.min_samples << " covered samples in a group left out";
    if (report.tally.counts_below > 0)
        std::cerr << "; " << report.tally.counts_below << " sample counts below --min-coverage "
                  << c.min_coverage << " set to 0,0";
    if (report.sequences_left_out > 0)
        std::cerr << "; " << report.sequences_left_out
                  << " sequences left out by --keep-sequences and --drop-sequences";
    std::cerr << std::endl;
    if (!names.path.empty())
        std::cerr << "zelvar-merge: group and sample names written to " << names.path << std::endl;
    if (!names.note.empty())
        std::cerr << "zelvar-merge: " << names.note << std::endl;
}

// For failures once the merge has begun. The caller passes whether part of the table may already
// be on standard output, because that cannot be taken back.
int merge_failed(const std::string& error, bool began)
{
    std::cerr << "error: " << error
              << (began ? "; the output is incomplete" : "; nothing was written") << std::endl;
    return 1;
}

// Runs the merge into the output, and the names file beside it; the exit status.
int merge(const CommandLine& c, const MergeSettings& settings, const SampleGroups& groups,
          const MergeInputs& inputs, const NamesPlace& place)
{
    const std::string& names_path = place.path;
    MergeReport report;
    TableOutput names;
    std::string error;
    // The names table is prepared before the long pass over the inputs, so that a names file that
    // cannot be written stops the merge early. It takes its place only at names.commit() below.
    if (!names_path.empty())
        error = write_names_file(names_path, names_table(groups), names);
    if (!error.empty())
        return input_error(error);
    TableOutput out;
    if (!out.open(c.output))
        return merge_failed(out.error(), false);
    // run_merge() fills out but does not commit it, so an error found even in the last file still
    // leaves no table behind.
    error = run_merge(inputs, settings, out, report);
    if (!error.empty())
        return merge_failed(error, false);
    // The names file goes first, and is taken back if the table cannot follow.
    if (!names_path.empty() && !names.commit())
        return merge_failed(names.error(), false);
    // From here on part of the table may have reached standard output when a signal comes, so the
    // "nothing was written" set in main() would no longer hold.
    if (c.output == "-")
        set_interrupt_tail("the output is incomplete");
    if (!out.commit()) {
        // Only a file of its own is taken back: a link or device stays.
        struct stat st;
        // lstat looks at the name itself and does not follow a link, so a symbolic link fails
        // S_ISREG and is kept.
        if (!names_path.empty() && lstat(names_path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            unlink(names_path.c_str());
        return merge_failed(out.error(), out.began_stdout());
    }
    // Told only after both commits, since it says that the table and the names were written.
    tell_summary(c, groups, inputs, report, place);
    return 0;
}

}  // namespace

// Checks everything that can be checked without a full read, cheapest first, and then hands over
// to merge(). Mistakes in the options end in usage_error(), faults in files or names in
// input_error(); both give status 1.
int main(int argc, char** argv)
{
    CommandLine c;
    po::options_description desc = describe(c);
    po::variables_map vm;
    try {
        po::store(po::command_line_parser(argc, argv).options(desc).run(), vm);
        // The variables in c are set only by this call; store() alone leaves them as they were.
        // Both calls may throw, for an unknown option or a missing value.
        po::notify(vm);
    } catch (const po::error& e) {
        return usage_error(e.what(), desc);
    }
    // A closed pipe is told as a failed write, not a death by SIGPIPE.
    std::signal(SIGPIPE, SIG_IGN);
    // A signal removes the temporary file of the output.
    install_interrupt_handlers("nothing was written");
    // Has to follow install_interrupt_handlers(), whose SIGTERM action it copies.
    hang_up_as_terminate();
    // Looked at before the groups are, so that --help works without any input named.
    if (vm.count("help")) {
        std::cout << kAbout << "\n" << desc << std::endl;
        return 0;
    }

    SampleGroups groups;
    for (const std::string& list : c.group1)
        add_paths(list, groups.group1);
    for (const std::string& list : c.group2)
        add_paths(list, groups.group2);
    std::string error;
    if (!c.sheet.empty()) {
        // The sheet fills the same two groups as the options, so the two ways of naming files are
        // not mixed. This is checked before the sheet is read, while files in the groups can only
        // come from --group1 and --group2.
        if (!groups.group1.empty() || !groups.group2.empty())
            return usage_error("give either --sample-sheet or --group1 and --group2", desc);
        error = read_sample_sheet(c.sheet, groups);
        if (!error.empty())
            return input_error(error);
    }
    // Covers both ways of naming files, and ensures for read_values() that the smaller group has
    // at least one sample.
    if (groups.group1.empty() || groups.group2.empty())
        return usage_error("each group needs at least one file", desc);

    MergeSettings settings;
    MergeInputs inputs;
    ReadSettings read;
    // The sequence patterns go straight into inputs; the other reading settings go into read,
    // which gather_inputs() then copies for each file.
    error = read_values(c, groups, settings, read, inputs.sequences);
    if (!error.empty())
        return usage_error(error, desc);
    gather_inputs(c, groups, read, inputs);
    MergeFiles files;
    // A pointer, not a copy: groups must outlive files, and whatever name_samples() changes in it
    // is seen by check_names() below.
    files.groups = &groups;
    files.paths = inputs.files.paths;
    files.sheet = c.sheet;
    files.reference = c.reference;
    files.output = c.output;
    files.names = c.names;
    // --names has no default value, so it is counted only when given. An option with a default,
    // such as --output, would be counted in any case.
    files.names_given = vm.count("names") > 0;
    NamesPlace names;
    // Each check runs only if those before it found nothing, so one problem is told at a time. The
    // suffix check goes first because its message names the likely misspelling, where a plain
    // check for the file could only say that it is missing.
    std::string problem = check_format_suffixes(groups);
    if (problem.empty())
        problem = check_inputs(files);
    if (problem.empty())
        problem = name_samples(groups);
    if (problem.empty())
        problem = check_names(files, names);
    if (!problem.empty())
        return input_error(problem);

    return merge(c, settings, groups, inputs, names);
}
