#include "merge/formats.h"

#include <charconv>
#include <cmath>

namespace zelvar {

namespace {

struct NamedFormat {
    Format format;
    const char* name;
};

const NamedFormat kNames[] = {
    {Format::automatic, "auto"},          {Format::bismark_cov, "bismark-cov"},
    {Format::bismark_cpg, "bismark-cpg"}, {Format::methyldackel, "methyldackel"},
    {Format::bedmethyl, "bedmethyl"},     {Format::count_table, "count-table"},
};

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
    return ec == std::errc() && ptr == end && value >= 0;
}

bool is_strand(std::string_view s)
{
    return s == "+" || s == "-" || s == ".";
}

std::string column_count(size_t want, size_t have)
{
    return std::to_string(have) + " columns where " + std::to_string(want) + " are expected";
}

// The methylated and unmethylated read counts of the row.
bool read_counts(std::string_view meth, std::string_view unmeth, SiteRow& row, std::string& reason)
{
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

// The strand of a row from the bases its interval (fields 1 and 2) covers:
// one C, whose strand the row does not say, or both Cs of one CpG.
static LineKind interval_strand(uint64_t bases, const std::vector<std::string_view>& f,
                                SiteRow& row, std::string& reason)
{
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
    if (f.size() < 6) {
        reason = column_count(6, f.size());
        return LineKind::error;
    }
    uint32_t end;
    if (!read_position(f[1], row.pos, reason) || !read_position(f[2], end, reason) ||
        !read_counts(f[4], f[5], row, reason))
        return LineKind::error;
    // 1-based and inclusive: one base is one C, two are one CpG.
    return interval_strand(uint64_t(end) + 1 - row.pos, f, row, reason);
}

LineKind bismark_cpg(const std::vector<std::string_view>& f, SiteRow& row, std::string& reason)
{
    if (f.size() < 6) {
        reason = column_count(7, f.size());
        return LineKind::error;
    }
    if (!read_position(f[1], row.pos, reason) || !read_counts(f[3], f[4], row, reason))
        return LineKind::error;
    if (f[2] != "+" && f[2] != "-") {
        reason = "strand '" + std::string(f[2]) + "' is neither + nor -";
        return LineKind::error;
    }
    row.strand = f[2][0];
    // The report lists every C of the genome; only covered CpGs are sites.
    if (f[5] != "CG" || row.meth + row.unmeth == 0)
        return LineKind::skip;
    return LineKind::row;
}

LineKind methyldackel(const std::vector<std::string_view>& f, SiteRow& row, std::string& reason)
{
    if (f.size() < 6) {
        reason = column_count(6, f.size());
        return LineKind::error;
    }
    uint32_t start, end;
    if (!read_position(f[1], start, reason) || !read_position(f[2], end, reason) ||
        !read_counts(f[4], f[5], row, reason))
        return LineKind::error;
    row.pos = start + 1;
    return interval_strand(uint64_t(end) - start, f, row, reason);
}

// ENCODE: 11 columns, coverage and percent methylated in 10 and 11. modkit:
// 18 columns, mod_code in 4, Nmod and Ncanonical in 12 and 13.
LineKind bedmethyl(const std::vector<std::string_view>& f, SiteRow& row, std::string& reason)
{
    if (f.size() != 11 && f.size() < 18) {
        reason =
            std::to_string(f.size()) + " columns where 11 (ENCODE) or 18 (modkit) are expected";
        return LineKind::error;
    }
    uint32_t start;
    if (!read_position(f[1], start, reason))
        return LineKind::error;
    if (!is_strand(f[5])) {
        reason = "strand '" + std::string(f[5]) + "' is none of +, - and .";
        return LineKind::error;
    }
    row.pos = start + 1;
    row.strand = f[5][0];
    if (f.size() == 11) {
        uint32_t coverage;
        double percent;
        if (!read_uint(f[9], coverage) || !read_double(f[10], percent) || percent > 100) {
            reason = "coverage '" + std::string(f[9]) + "' or percentage '" + std::string(f[10]) +
                "' cannot be read";
            return LineKind::error;
        }
        // The percentage is rounded in the file; the nearest whole count is exact
        // for coverages below 200.
        row.meth = static_cast<uint32_t>(std::lround(coverage * percent / 100.0));
        row.unmeth = coverage - row.meth;
    } else {
        if (!read_counts(f[11], f[12], row, reason))
            return LineKind::error;
        // 5mC only: "m", or "m,CG,0" when modkit ran with a CG motif.
        const std::string_view code = f[3];
        if (code != "m" && code.substr(0, 5) != "m,CG,")
            return LineKind::skip;
    }
    return row.meth + row.unmeth == 0 ? LineKind::skip : LineKind::row;
}

LineKind count_table(const std::vector<std::string_view>& f, SiteRow& row, std::string& reason)
{
    if (f.size() < 4) {
        reason = column_count(4, f.size());
        return LineKind::error;
    }
    uint32_t total;
    if (!read_position(f[1], row.pos, reason) || !read_counts(f[3], f[2], row, reason))
        return LineKind::error;
    total = row.unmeth;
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
    for (const NamedFormat& n : kNames)
        if (n.format == format)
            return n.name;
    return "";
}

bool format_from_name(const std::string& name, Format& format)
{
    for (const NamedFormat& n : kNames)
        if (name == n.name) {
            format = n.format;
            return true;
        }
    return false;
}

void split_fields(std::string_view line, std::vector<std::string_view>& fields)
{
    fields.clear();
    size_t i = 0;
    while (i < line.size()) {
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

bool is_meta_line(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return true;
    line.remove_prefix(first);
    return line[0] == '#' || line.substr(0, 6) == "track " || line.substr(0, 6) == "track\t" ||
        line == "track" || line.substr(0, 8) == "browser ";
}

Format detect_format(const std::vector<std::string_view>& f, bool saw_track)
{
    // A 4-column bedGraph of percentages (after a track line) has no counts.
    if (f.size() == 4)
        return saw_track ? Format::automatic : Format::count_table;
    if (f.size() == 7 && (f[2] == "+" || f[2] == "-"))
        return Format::bismark_cpg;
    if ((f.size() == 11 || f.size() >= 18) && is_strand(f[5]))
        return Format::bedmethyl;
    if (f.size() == 6)
        return saw_track ? Format::methyldackel : Format::bismark_cov;
    return Format::automatic;
}

LineKind parse_row(Format format, const std::vector<std::string_view>& fields, SiteRow& row,
                   std::string& reason)
{
    switch (format) {
    case Format::bismark_cov: return bismark_cov(fields, row, reason);
    case Format::bismark_cpg: return bismark_cpg(fields, row, reason);
    case Format::methyldackel: return methyldackel(fields, row, reason);
    case Format::bedmethyl: return bedmethyl(fields, row, reason);
    case Format::count_table: return count_table(fields, row, reason);
    case Format::automatic: break;
    }
    reason = "no format";
    return LineKind::error;
}

}  // namespace zelvar
