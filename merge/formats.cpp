/*
 * Turns the split fields of one data line into a site row with a 1-based position, a strand and
 * two read counts. parse_row() picks the converter of the format; each converter checks the number
 * of columns before it indexes a field, then reads numbers and strand, with a reason written for
 * whatever it refuses. The line helpers let a reader set meta and header lines apart before any
 * row is parsed. No state is kept between calls, but fields and the modification code are views
 * into the caller's line, which must outlive them.
 */
#include "merge/formats.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace zelvar {

namespace {

struct NamedFormat {
    Format format;
    const char* name;
};

// The first name of a format is the one it is told by.
const NamedFormat kNames[] = {
    {Format::automatic, "auto"},
    {Format::bismark_cov, "bismark-cov"},
    {Format::bedgraph, "bedgraph"},
    {Format::bedgraph, "methyldackel"},
    {Format::bedgraph, "bismark-cov-zero"},
    {Format::bismark_cpg, "bismark-cpg"},
    {Format::bismark_cpg_zero, "bismark-cpg-zero"},
    {Format::bedmethyl, "bedmethyl"},
    {Format::methylkit, "methylkit"},
    {Format::count_table, "count-table"},
};

// The whole field must be digits: std::from_chars takes no leading blank or sign here, the end
// check refuses "12a", and a value above 4294967295 is an error rather than a wrapped number. An
// empty field fails too.
bool read_uint(std::string_view text, uint32_t& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end;
}

bool read_double(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The comparison refuses negative numbers and also NaN, which std::from_chars can read.
    // Infinity passes here, so the callers bound the value themselves.
    return ec == std::errc() && ptr == end && value >= 0;
}

bool is_strand(std::string_view s)
{
    return s == "+" || s == "-" || s == ".";
}

LineKind wrong_columns(size_t want, size_t have, std::string& reason)
{
    reason = std::to_string(have) + " columns where " + std::to_string(want) + " are expected";
    return LineKind::error;
}

// The methylated and unmethylated read counts of the row.
bool read_counts(std::string_view meth, std::string_view unmeth, SiteRow& row, std::string& reason)
{
    // When only the second count is bad, row.meth is already overwritten: a row means nothing once
    // its line is an error.
    if (!read_uint(meth, row.meth) || !read_uint(unmeth, row.unmeth)) {
        reason = "read counts '" + std::string(meth) + "', '" + std::string(unmeth) +
            "' are not whole numbers";
        return false;
    }
    return true;
}

bool read_position(std::string_view text, uint32_t& pos, std::string& reason)
{
    if (read_uint(text, pos))
        return true;
    reason = "position '" + std::string(text) + "' is not a whole number";
    return false;
}

// The counts from a coverage and a percentage rounded in the file to the
// decimals it shows. The nearest whole count is exact up to 100 reads for a
// whole percentage, 1000 for one decimal and so on; false above.
bool counts_from_percent(uint32_t coverage, double percent, std::string_view text, SiteRow& row)
{
    // For example, 42.86 percent of 7 reads is 3.0002, which rounds to 3 methylated reads and
    // leaves 4 unmethylated.
    row.meth = static_cast<uint32_t>(std::lround(coverage * percent / 100.0));
    row.unmeth = coverage - row.meth;
    // The decimals are counted in the text because the parsed value has lost them: "50.00" has two
    // and serves up to 10000 reads, while "50" stops at 100.
    const size_t point = text.find('.');
    const size_t decimals = point == std::string_view::npos ? 0 : text.size() - point - 1;
    return decimals >= 7 || coverage <= 100 * std::pow(10.0, double(decimals));
}

// The strand of a row from the bases its interval (fields 1 and 2) covers:
// one C, whose strand the row does not say, or both Cs of one CpG.
LineKind interval_strand(uint64_t bases, const std::vector<std::string_view>& f, SiteRow& row,
                         std::string& reason)
{
    // Callers pass 0 for an empty or reversed interval, which lands in the error below like any
    // length above 2.
    if (bases == 1 || bases == 2) {
        row.strand = bases == 1 ? '?' : '.';
        return LineKind::row;
    }
    reason =
        "interval " + std::string(f[1]) + "-" + std::string(f[2]) + " is neither one C nor one CpG";
    return LineKind::error;
}

LineKind bismark_cov(const std::vector<std::string_view>& f, SiteRow& row, std::string& reason)
{
    if (f.size() != 6)
        return wrong_columns(6, f.size(), reason);
    uint32_t end;
    if (!read_position(f[1], row.pos, reason) || !read_position(f[2], end, reason) ||
        !read_counts(f[4], f[5], row, reason))
        return LineKind::error;
    // A reversed interval goes in as zero bases, so the unsigned difference below is never taken
    // from a smaller end. That difference is 64 bits wide because end + 1 would wrap to 0 for an
    // end of 4294967295.
    if (end < row.pos)
        return interval_strand(0, f, row, reason);
    // 1-based and inclusive: one base is one C, two are one CpG.
    return interval_strand(uint64_t(end) + 1 - row.pos, f, row, reason);
}

LineKind bedgraph(const std::vector<std::string_view>& f, SiteRow& row, std::string& reason)
{
    if (f.size() != 6)
        return wrong_columns(6, f.size(), reason);
    uint32_t start, end;
    if (!read_position(f[1], start, reason) || !read_position(f[2], end, reason) ||
        !read_counts(f[4], f[5], row, reason))
        return LineKind::error;
    // The interval [99, 100) gives position 100 with strand '?', and [99, 101) the same position
    // with '.'. The largest start would wrap to 0 here, but no 32-bit end lies beyond it, so the
    // next line refuses the row.
    row.pos = start + 1;
    return interval_strand(end > start ? uint64_t(end) - start : 0, f, row, reason);
}

LineKind bismark_cpg(const std::vector<std::string_view>& f, bool zero_based, SiteRow& row,
                     std::string& reason)
{
    if (f.size() != 7)
        return wrong_columns(7, f.size(), reason);
    if (!read_position(f[1], row.pos, reason) || !read_counts(f[3], f[4], row, reason))
        return LineKind::error;
    if (f[2] != "+" && f[2] != "-") {
        reason = "strand '" + std::string(f[2]) + "' is neither + nor -";
        return LineKind::error;
    }
    row.strand = f[2][0];
    // The flag adds 1 when true, so a 0-based 99 becomes 100. This comes before the returns below
    // because CoordinateVote also uses the positions of rows that are skipped for lack of reads.
    row.pos += zero_based;
    // The report lists every C of the genome; only covered CpGs are sites.
    if (f[5] != "CG")
        return LineKind::other_context;
    // Context is tested before coverage, so a row outside CG is other_context even without reads.
    // CoordinateVote relies on the difference: it drops other_context rows and keeps skipped ones.
    return row.meth + row.unmeth == 0 ? LineKind::skip : LineKind::row;
}

// ENCODE: 11 columns, coverage and percent methylated in 10 and 11. modkit:
// 18 columns, mod_code in 4, Nmod and Ncanonical in 12 and 13.
LineKind bedmethyl(const std::vector<std::string_view>& f, SiteRow& row, RowNotes& notes,
                   std::string& reason)
{
    if (f.size() != 11 && f.size() != 18) {
        reason =
            std::to_string(f.size()) + " columns where 11 (ENCODE) or 18 (modkit) are expected";
        return LineKind::error;
    }
    uint32_t start, end;
    if (!read_position(f[1], start, reason) || !read_position(f[2], end, reason))
        return LineKind::error;
    if (!is_strand(f[5])) {
        reason = "strand '" + std::string(f[5]) + "' is none of +, - and .";
        return LineKind::error;
    }
    // One C [s, s+1); a CpG of both strands may span its two bases [s, s+2).
    const uint64_t bases = end > start ? uint64_t(end) - start : 0;
    // A '.' row may span one base or two: [99, 100) and [99, 101) both give position 100. With +
    // or - only the one-base interval passes.
    if (bases != 1 && !(bases == 2 && f[5] == ".")) {
        reason = "interval " + std::string(f[1]) + "-" + std::string(f[2]) +
            (f[5] == "." ? " is neither one C (end = start + 1) nor one CpG (end = start + 2)"
                         : " is not one C (end = start + 1)");
        return LineKind::error;
    }
    row.pos = start + 1;
    row.strand = f[5][0];
    if (f.size() == 11) {
        uint32_t coverage;
        double percent;
        // The upper bound keeps the methylated count from exceeding the coverage, so that the
        // subtraction in counts_from_percent() cannot wrap. It also refuses an infinite
        // percentage.
        if (!read_uint(f[9], coverage) || !read_double(f[10], percent) || percent > 100) {
            reason = "coverage '" + std::string(f[9]) + "' or percentage '" + std::string(f[10]) +
                "' cannot be read";
            return LineKind::error;
        }
        // A percentage too coarse for the coverage does not drop the row: the nearest counts are
        // kept and only the note tells of it.
        notes.rounded = !counts_from_percent(coverage, percent, f[10], row);
    } else {
        if (!read_counts(f[11], f[12], row, reason))
            return LineKind::error;
        // "m", or "m,CG,0" when modkit ran with a motif.
        notes.code = f[3].substr(0, f[3].find(','));
    }
    return row.meth + row.unmeth == 0 ? LineKind::skip : LineKind::row;
}

// chrBase chr base strand coverage freqC freqT, the frequencies in percent.
LineKind methylkit(const std::vector<std::string_view>& f, SiteRow& row, RowNotes& notes,
                   std::string& reason)
{
    if (f.size() != 7)
        return wrong_columns(7, f.size(), reason);
    if (!read_position(f[2], row.pos, reason))
        return LineKind::error;
    if (f[3] != "F" && f[3] != "R") {
        reason = "strand '" + std::string(f[3]) + "' is neither F nor R";
        return LineKind::error;
    }
    uint32_t coverage;
    double freq_c, freq_t;
    // The second frequency serves only as a check on the first. 12.35 and 87.66 add up to 100.01
    // and pass, within the 0.05 allowed for rounding; 60 and 30 do not, nor does an infinite
    // value.
    if (!read_uint(f[4], coverage) || !read_double(f[5], freq_c) || !read_double(f[6], freq_t) ||
        std::fabs(freq_c + freq_t - 100) > 0.05) {
        reason = "coverage '" + std::string(f[4]) + "' or frequencies '" + std::string(f[5]) +
            "', '" + std::string(f[6]) + "' cannot be read (two percentages adding up to 100)";
        return LineKind::error;
    }
    row.strand = f[3] == "F" ? '+' : '-';
    notes.rounded = !counts_from_percent(coverage, freq_c, f[5], row);
    return coverage == 0 ? LineKind::skip : LineKind::row;
}

LineKind count_table(const std::vector<std::string_view>& f, SiteRow& row, std::string& reason)
{
    if (f.size() != 4)
        return wrong_columns(4, f.size(), reason);
    uint32_t total;
    if (!read_position(f[1], row.pos, reason) || !read_counts(f[3], f[2], row, reason))
        return LineKind::error;
    // read_counts() was given X and then N, so row.unmeth holds N for the moment. It is saved here
    // before the real unmethylated count replaces it: N = 10 and X = 7 end as 7 and 3.
    total = row.unmeth;
    // Must come before the subtraction, which for N = 3 and X = 5 would wrap to 4294967294.
    if (row.meth > total) {
        reason = "X = " + std::string(f[3]) + " methylated reads exceed N = " + std::string(f[2]);
        return LineKind::error;
    }
    row.unmeth = total - row.meth;
    row.strand = '?';
    return total == 0 ? LineKind::skip : LineKind::row;
}

}  // namespace

const char* format_name(Format format)
{
    // The first match wins, so the order of kNames decides that bedgraph is reported as "bedgraph"
    // and not by one of its aliases.
    for (const NamedFormat& n : kNames)
        if (n.format == format)
            return n.name;
    return "";
}

bool format_from_name(const std::string& name, Format& format)
{
    // Names must match exactly, case included, and format is left alone when none does. "auto" is
    // a known name too, so true does not mean that a concrete format was chosen.
    for (const NamedFormat& n : kNames)
        if (name == n.name) {
            format = n.format;
            return true;
        }
    return false;
}

std::string format_names()
{
    std::string names;
    for (const NamedFormat& n : kNames)
        names += (names.empty() ? "" : ", ") + std::string(n.name);
    return names;
}

void split_fields(std::string_view line, std::vector<std::string_view>& fields)
{
    fields.clear();
    size_t i = 0;
    while (i < line.size()) {
        // Runs of separators collapse, so an empty column vanishes instead of giving an empty
        // field: "a", two tabs and "b" make two fields. Blanks at either end of the line add
        // nothing.
        while (i < line.size() && (line[i] == '\t' || line[i] == ' '))
            ++i;
        size_t j = i;
        while (j < line.size() && line[j] != '\t' && line[j] != ' ')
            ++j;
        if (j > i)
            fields.push_back(line.substr(i, j - i));
        i = j;
    }
}

static std::string_view without_indent(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

bool is_track_line(std::string_view line)
{
    line = without_indent(line);
    // The word must end there, so a data line whose sequence is called "track1" is not taken for a
    // track line.
    return line.substr(0, 6) == "track " || line.substr(0, 6) == "track\t" || line == "track";
}

bool is_meta_line(std::string_view line)
{
    const std::string_view text = without_indent(line);
    // The empty test has to stay first, as text[0] may not be read from an empty view.
    return text.empty() || text[0] == '#' || is_track_line(text) || text.substr(0, 8) == "browser ";
}

static bool is_number(std::string_view text)
{
    // Length is not limited: a position too large for 32 bits is still a number here, so its line
    // is not mistaken for a header and read_uint() gets to refuse it.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_header_line(const std::vector<std::string_view>& f)
{
    // In "chr1.100 chr1 100 F ..." the second field is no number, though the line is data. The
    // number in the third field tells it from the real header, which has "base" there.
    const bool methylkit_row = f.size() == 7 && is_number(f[2]) && (f[3] == "F" || f[3] == "R");
    return f.size() >= 2 && !is_number(f[1]) && !methylkit_row;
}

Format format_of_header(const std::vector<std::string_view>& f)
{
    static const std::string_view methylkit_header[] = {"chrBase",  "chr",   "base", "strand",
                                                        "coverage", "freqC", "freqT"};
    if (f.size() == 4 && f[0] == "chr" && f[1] == "pos" && f[2] == "N" && f[3] == "X")
        return Format::count_table;
    // The size is compared first because std::equal() reads as many names from methylkit_header as
    // the line has fields, and would run past its seven for a longer line.
    if (f.size() == 7 && std::equal(f.begin(), f.end(), methylkit_header))
        return Format::methylkit;
    return Format::automatic;
}

size_t name_field(Format format)
{
    return format == Format::methylkit ? 1 : 0;
}

LineKind parse_row(Format format, const std::vector<std::string_view>& fields, SiteRow& row,
                   RowNotes& notes, std::string& reason)
{
    // Callers may reuse one RowNotes, as CoordinateVote::take() does for its two readings;
    // clearing it keeps the code or rounding flag of an earlier row from showing up in this one.
    notes = RowNotes();
    switch (format) {
    case Format::bismark_cov: return bismark_cov(fields, row, reason);
    case Format::bedgraph: return bedgraph(fields, row, reason);
    case Format::bismark_cpg: return bismark_cpg(fields, false, row, reason);
    case Format::bismark_cpg_zero: return bismark_cpg(fields, true, row, reason);
    case Format::bedmethyl: return bedmethyl(fields, row, notes, reason);
    case Format::methylkit: return methylkit(fields, row, notes, reason);
    case Format::count_table: return count_table(fields, row, reason);
    case Format::automatic: break;
    }
    // Reached with Format::automatic, so the format has to be settled before rows are parsed.
    reason = "no format";
    return LineKind::error;
}

bool counts_as_methylated(std::string_view code, const std::vector<std::string>& chosen)
{
    const auto has = [&](std::string_view c) {
        return std::find(chosen.begin(), chosen.end(), c) != chosen.end();
    };
    // With only "m" chosen, the codes "m" and "C" count and "h" does not; with only "h" chosen,
    // "C" does not count, as it does not tell which modification was seen.
    return has(code) || (code == "C" && has("m"));
}

}  // namespace zelvar
