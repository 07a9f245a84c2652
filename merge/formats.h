// Per-sample methylation call formats and their conversion to one site row.
//
// Coordinates. The merged table gives every CpG at one 1-based position: the
// position of the C on the plus strand, as Bismark coverage files and
// per-CpG count tables write it. Each format is converted to it exactly:
//
//   Bismark coverage       1-based C position; start == end is one C of one
//                          strand, end == start + 1 a CpG with both strands
//                          already merged (coverage2cytosine --merge_CpG)
//   Bismark CpG report     1-based C position with its strand; only rows of
//                          CG context with coverage are kept
//   MethylDackel bedGraph  0-based start: one C is [s, s+1) at s + 1, a
//                          --mergeContext CpG is [s, s+2) at s + 1
//   bedMethyl (ENCODE,     0-based start with a strand column: the C is at
//   modkit)                s + 1; strand '.' (modkit --combine-strands) is
//                          a CpG already merged at s + 1
//   count table            header "chr pos N X"; 1-based, N reads, X methylated
//
// A minus-strand C stands at p + 1 for the CpG at p. Rows whose format
// carries no strand (Bismark coverage, per-strand MethylDackel, count
// tables) are given as written; the reference genome, when given, tells
// their strand, and otherwise the merge pairs sites one base apart.
#ifndef ZELVAR_MERGE_FORMATS_H
#define ZELVAR_MERGE_FORMATS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelvar {

enum class Format { automatic, bismark_cov, bismark_cpg, methyldackel, bedmethyl, count_table };

// Strand of one row: '+' or '-' as the caller wrote it, '.' for a CpG whose
// strands the caller merged already, '?' for a format without a strand.
struct SiteRow {
    uint32_t pos;  // 1-based position of the row's C (of the CpG for '.')
    char strand;
    uint32_t meth;
    uint32_t unmeth;
};

enum class LineKind { row, skip, error };

// The name --format takes for each format, and back; false for an unknown name.
const char* format_name(Format format);
bool format_from_name(const std::string& name, Format& format);

// Splits a line at runs of tabs and spaces.
void split_fields(std::string_view line, std::vector<std::string_view>& fields);

// Comment, track and browser lines, and empty lines: never data.
bool is_meta_line(std::string_view line);

// The format of a data line, from its shape; automatic when none fits.
// saw_track tells whether a track line came before it.
Format detect_format(const std::vector<std::string_view>& fields, bool saw_track);

// Converts one data line; on LineKind::error, reason says what is wrong.
// Rows that the merge does not use (other contexts or modifications, no
// coverage) are LineKind::skip.
LineKind parse_row(Format format, const std::vector<std::string_view>& fields, SiteRow& row,
                   std::string& reason);

}  // namespace zelvar

#endif
