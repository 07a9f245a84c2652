// Per-sample methylation call formats and their conversion to one site row.
//
// Coordinates. The merged table gives every CpG at one 1-based position: the
// position of the C on the plus strand, as Bismark coverage files and
// per-CpG count tables write it. Each format is converted to it exactly:
//
//   Bismark coverage       1-based C position; start == end is one C of one
//                          strand, end == start + 1 a CpG with both strands
//                          already merged (coverage2cytosine --merge_CpG)
//   bedGraph with counts   0-based start, as MethylDackel and Bismark
//                          --zero_based write it: one C is [s, s+1) at
//                          s + 1, a --mergeContext CpG is [s, s+2) at s + 1
//   Bismark cytosine       1-based C position with its strand (0-based with
//   report                 --zero_based); only rows of CG context with
//                          coverage are kept
//   bedMethyl (ENCODE,     0-based start with a strand column: the C is at
//   modkit)                s + 1; strand '.' (modkit --combine-strands) is
//                          a CpG already merged at s + 1
//   methylKit table        1-based C position, strand F or R, coverage and
//                          the percentage of C
//   count table            header "chr pos N X"; 1-based, N reads, X methylated
//
// A minus-strand C stands at p + 1 for the CpG at p. Rows whose format
// carries no strand (Bismark coverage, bedGraph, count tables) are given as
// written; the reference genome, when given, tells their strand, and
// otherwise the merge pairs sites one base apart.
#ifndef ZELVAR_MERGE_FORMATS_H
#define ZELVAR_MERGE_FORMATS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvar {

enum class Format {
    automatic,
    bismark_cov,
    bedgraph,
    bismark_cpg,
    bismark_cpg_zero,
    bedmethyl,
    methylkit,
    count_table
};

// Strand of one row: '+' or '-' as the caller wrote it, '.' for a CpG whose
// strands the caller merged already, '?' for a format without a strand.
struct SiteRow {
    uint32_t pos;  // 1-based position of the row's C (of the CpG for '.')
    char strand;
    uint32_t meth;
    uint32_t unmeth;
};

// other_context: a row of a cytosine report whose context is not CG.
enum class LineKind { row, skip, other_context, error };

// The name --format takes for each format, and back (with the aliases
// "methyldackel" and "bismark-cov-zero" of bedgraph); false for an unknown name.
const char* format_name(Format format);
bool format_from_name(const std::string& name, Format& format);
// Every name --format takes, comma-separated.
std::string format_names();

// Splits a line at runs of tabs and spaces.
void split_fields(std::string_view line, std::vector<std::string_view>& fields);

// Comment, track and browser lines, and empty lines: never data.
bool is_meta_line(std::string_view line);
bool is_track_line(std::string_view line);

// A column-header line: its second field is no number, unless it is a
// methylKit row (whose second field is the sequence).
bool is_header_line(const std::vector<std::string_view>& fields);

// The format a column-header line names ("chr pos N X", methylKit's
// "chrBase chr base ..."); automatic for any other header.
Format format_of_header(const std::vector<std::string_view>& fields);

// The field that holds the sequence name: the second of a methylKit table,
// the first of every other format.
size_t name_field(Format format);

// What a line tells beside its row.
struct RowNotes {
    std::string_view code;  // modkit's modification code; empty for other formats
    bool rounded = false;   // counts from a percentage too coarse for its coverage
};

// Converts one data line; on LineKind::error, reason says what is wrong.
// Rows without coverage are LineKind::skip. A modkit row gives its code in
// notes whether or not it is kept.
LineKind parse_row(Format format, const std::vector<std::string_view>& fields, SiteRow& row,
                   RowNotes& notes, std::string& reason);

// The modification codes of a modkit row counted as methylated: the chosen
// codes, and C (every modification of C, from --combine-mods) when m is chosen.
bool counts_as_methylated(std::string_view code, const std::vector<std::string>& chosen);

}  // namespace zelvar

#endif
