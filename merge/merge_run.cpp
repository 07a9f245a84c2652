/*
 * Merges the sample files in one pass, holding the rows of one sequence at a time. run_merge()
 * opens a reader per file, lets each reader in turn lead with the sequences not yet done, and
 * takes the rows of that sequence from all files together. The rows are filtered or marked, merged
 * into the output and counted in the report. Checks that need whole files come after the last
 * sequence, when lines have already gone to the output; the caller must therefore commit it only
 * if the returned text is empty.
 */
#include "merge/merge_run.h"

#include <cctype>
#include <memory>
#include <unordered_set>

#include "merge/reference.h"

namespace zelvar {

namespace {

// Rows in runs of three or more consecutive positions: a CpG gives two.
uint64_t rows_in_runs(const std::vector<SiteRow>& rows)
{
    uint64_t in_runs = 0;
    size_t run = 1;
    // The loop runs one step past the last row so that a run reaching the end is closed and
    // counted too. Positions 10, 11, 12, 20, 21 hold runs of 3 and 2 and give 3. An equal position
    // ends a run, and no rows give 0.
    for (size_t i = 1; i <= rows.size(); ++i) {
        if (i < rows.size() && rows[i].pos == rows[i - 1].pos + 1) {
            ++run;
            continue;
        }
        in_runs += run >= 3 ? run : 0;
        run = 1;
    }
    return in_runs;
}

// The formats for which warn_of_files() looks at runs of consecutive positions.
bool is_strandless(Format format)
{
    return format == Format::bismark_cov || format == Format::bedgraph ||
        format == Format::count_table;
}

// A count table gives no strand. Two CpGs cannot stand one base apart, so
// where fewer than one row in 20 of a sequence has a neighbour one base away
// (the two strands of a CpG), each row is taken as a CpG with its strands
// added.
void mark_merged_cpgs(std::vector<SiteRow>& rows)
{
    size_t paired = 0;
    // Each pair of neighbours counts as two rows. A run of three holds two such pairs and counts
    // as 4.
    for (size_t i = 1; i < rows.size(); ++i)
        paired += rows[i].pos == rows[i - 1].pos + 1 ? 2 : 0;
    // Of 100 rows, 2 pairs give 4, and 80 is below 100, so the rows are marked; 3 pairs give 6,
    // and 120 leaves them as they are. An empty list also returns here.
    if (20 * paired >= rows.size())
        return;
    for (SiteRow& row : rows)
        row.strand = '.';
}

std::string sites(uint64_t n)
{
    return std::to_string(n) + (n == 1 ? " site" : " sites");
}

// Mitochondria and the usual spike-in controls (lambda, pUC19, phiX), by
// name or GenBank accession.
bool is_control_sequence(const std::string& name)
{
    static const std::vector<std::string> kControls = {
        "chrm",       "mt",     "chrmt",   "m",     "*lambda*",   "j02459*",
        "nc_001416*", "puc19*", "l09136*", "phix*", "nc_001422*", "nc_012920*"};
    // The patterns above are in lower case, so the name is lowered first: "chrM" is found as
    // "chrm", and "NC_001416.1" by "nc_001416*".
    std::string lower = name;
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return matches_any(kControls, lower);
}

// What the merge put at a guessed place, and the controls it kept.
void warn_of_sites(const MergeInputs& inputs, MergeReport& report)
{
    const uint64_t lone = report.tally.lone_unstranded;
    if (lone > 0)
        report.warnings.push_back(
            std::to_string(lone) + " of the " + std::to_string(report.tally.sites_written) +
            " sites written come from rows without a strand (bismark-cov, bedgraph, count-table) "
            "that no row one base away pairs, in any sample: each stands at its row's position, "
            "one base after its CpG where the row is a minus-strand C (and in CGCG two rows one "
            "base apart may pair wrongly); --reference genome.fa places every row on its CpG");
    if (report.controls.empty())
        return;
    std::string names, list;
    for (const auto& [name, count] : report.controls) {
        // Two lists are built side by side: names with their site counts for the reader, and a
        // bare comma-separated list that can be pasted into --drop-sequences.
        names += (names.empty() ? "" : ", ") + name + " (" + sites(count) + ")";
        list += (list.empty() ? "" : ",") + name;
    }
    const std::string drop = inputs.sequences.drop.empty()
        ? "--drop-sequences " + list
        : "adding " + list + " to --drop-sequences";
    report.warnings.push_back("the table holds control sequences, whose methylation is not the "
                              "genome's (mitochondria, spike-in controls): " +
                              names + "; " + drop + " leaves them out");
}

// The warnings, and the error, that need every file read to the end.
std::string check_files(const MergeInputs& inputs,
                        const std::vector<std::vector<SequenceRows> >& seen, bool any_kept,
                        const PatternHits& hits, MergeReport& report)
{
    // A sequence must have been left out for this error; files that hold no sequences at all do
    // not put the blame on the option.
    if (!inputs.sequences.keep.empty() && !any_kept && report.sequences_left_out > 0)
        return "--keep-sequences selects no sequence that the files hold";
    // The groups' sequence names can be compared only now, with every file read. Names not shared
    // stop the merge unless allowed, and then become a warning.
    const std::string unshared = unshared_sequences(inputs.files, seen);
    if (!unshared.empty() && !inputs.allow_unshared)
        return unshared + " (--allow-unshared-sequences merges them anyway)";
    if (!unshared.empty())
        report.warnings.push_back(unshared);
    // If the files held no sequence, every pattern would be unused, and saying so would tell
    // nothing.
    if (any_kept || report.sequences_left_out > 0)
        for (const std::string& warning : hits.unused(inputs.sequences))
            report.warnings.push_back(warning);
    return "";
}

// What a file's rows suggest was read inexactly or holds more than CpGs.
void warn_of_files(const MergeInputs& inputs, MergeReport& report)
{
    for (size_t i = 0; i < report.files.size(); ++i) {
        const FileReport& file = report.files[i];
        if (file.tally.rounded > 0)
            report.warnings.push_back(
                inputs.files.paths[i] + ": " + std::to_string(file.tally.rounded) +
                " rows have more reads than their rounded percentage tells apart (more than 100 "
                "for a whole percentage); their methylated counts are the nearest to coverage "
                "times percentage and may be off by a read or more");
        // CpGs alone give runs of three only as CGCG, a few percent of rows.
        if (inputs.reference.empty() && is_strandless(file.format) && file.rows_in_runs >= 3 &&
            5 * file.rows_in_runs >= file.rows)
            report.warnings.push_back(
                inputs.files.paths[i] + ": " + std::to_string(file.rows_in_runs) + " of its " +
                std::to_string(file.rows) +
                " rows stand in runs of three or more consecutive positions, which CpGs alone "
                "seldom give: it may hold other contexts than CpG (Bismark --CX?); with "
                "--reference genome.fa only the CpGs are kept");
    }
}

}  // namespace

std::string run_merge(const MergeInputs& inputs, const MergeSettings& settings, TableOutput& out,
                      MergeReport& report)
{
    const std::vector<std::string>& paths = inputs.files.paths;
    const size_t n = paths.size();
    std::vector<std::unique_ptr<SampleReader> > readers;
    // Starts from an empty report, so nothing from an earlier use is added to.
    report = MergeReport();
    report.files.resize(n);
    Reference reference;
    std::string error = inputs.reference.empty() ? "" : reference.open(inputs.reference);
    if (!error.empty())
        return error;
    if (reference.indexed_elsewhere())
        report.warnings.push_back("the reference " + inputs.reference +
                                  " has no index and its folder cannot be written: it was indexed "
                                  "under $TMPDIR for this run only (an index " +
                                  inputs.reference + ".fai beside it saves the time)");
    // Every file is opened and its format settled before a line is written.
    for (size_t i = 0; i < n; ++i) {
        readers.push_back(std::make_unique<SampleReader>());
        // A null pointer tells the reader that there is no reference to settle a format with.
        if (!readers.back()->open(paths[i], inputs.read[i],
                                  reference.is_open() ? &reference : nullptr))
            return readers.back()->error();
        report.files[i].format = readers.back()->format();
    }
    std::unordered_set<std::string> done;
    std::vector<std::vector<SiteRow> > rows(n);
    std::vector<std::vector<SequenceRows> > seen(n);
    bool any_kept = false;
    PatternHits hits;
    std::string name;
    for (size_t lead = 0; lead < n; ++lead)
        while (readers[lead]->next_sequence(done, name)) {
            const bool kept = inputs.sequences.selects(name);
            hits.note(inputs.sequences, name);
            for (size_t i = 0; i < n; ++i) {
                // Rows are taken from every file even for a sequence that is not kept, so that
                // each reader gets past it.
                if (!readers[i]->take(name, rows[i]))
                    return readers[i]->error();
                if (!kept)
                    continue;
                FileReport& file = report.files[i];
                file.rows += rows[i].size();
                // Both counts are made before keep_cpgs() removes rows, so they describe the file
                // as read.
                file.rows_in_runs += rows_in_runs(rows[i]);
                if (reference.is_open())
                    error = reference.keep_cpgs(name, rows[i], file.not_cpg);
                if (!error.empty())
                    return paths[i] + ": " + error;
                if (!reference.is_open() && readers[i]->format() == Format::count_table)
                    mark_merged_cpgs(rows[i]);
                // Noted after the filter, with the number of rows that remain. A file without the
                // sequence gets an entry too.
                seen[i].push_back(SequenceRows{name, rows[i].size()});
            }
            done.insert(name);
            if (!kept) {
                ++report.sequences_left_out;
                continue;
            }
            any_kept = true;
            const uint64_t written = report.tally.sites_written;
            if (!merge_sequence(name, rows, settings, out, report.tally))
                return out.error();
            // The difference in the running total is what this sequence added: 1200 sites before
            // and 1216 after give 16.
            if (is_control_sequence(name))
                report.controls.emplace_back(name, report.tally.sites_written - written);
        }
    // The tallies are copied once the readers are through; warn_of_files() needs them, so this has
    // to come before it.
    for (size_t i = 0; i < n; ++i)
        report.files[i].tally = readers[i]->tally();
    warn_of_files(inputs, report);
    error = check_files(inputs, seen, any_kept, hits, report);
    if (!error.empty())
        return error;
    warn_of_sites(inputs, report);
    return "";
}

}  // namespace zelvar
