/*
 * Turns a tab-separated table of samples into a SampleDesign checked against the input's group
 * sizes, or into a message saying where the table is wrong. read_design_file() loads the bytes and
 * parse_design() runs the steps over one Table: split lines, find columns, check values and row
 * count, then read groups, samples, pairs and covariates. A step returns an empty string on
 * success, and the first message stops the rest. Rows must stand in the order of the input's
 * samples, because a row's index serves as its sample number. Later steps index fields and rows
 * without checks, relying on the earlier ones.
 */
#include "design/design_file.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <vector>

namespace zelvar {

namespace {

// A sample line with its number in the file, counted from 1. Skipped blank lines count too, so the
// number cannot be worked out from the row's index.
struct Row {
    uint32_t line;
    std::vector<std::string> field;
};

// Once split_lines() succeeds, the header is not empty and each row has as many fields as it.
struct Table {
    uint32_t header_line = 0;
    std::vector<std::string> header;
    std::vector<Row> rows;
};

// The columns the reader gives a meaning; every other one is a covariate.
struct Columns {
    // Field indices from 0, with -1 for a column the header lacks. After find_columns() succeeds,
    // group and sample are not negative, which the casts in parse_design() rely on.
    int group = -1, sample = -1, pair = -1, file = -1;
    std::vector<uint32_t> covariates;
};

std::string trimmed(const std::string& text)
{
    // The carriage return is trimmed as well, so a file with Windows line ends gives the same last
    // field on each line.
    const size_t first = text.find_first_not_of(" \r");
    if (first == std::string::npos)
        return "";
    // For " ab " the first kept character is at 1 and the last at 2, so the length is 2 - 1 + 1 =
    // 2.
    return text.substr(first, text.find_last_not_of(" \r") - first + 1);
}

std::vector<std::string> tab_fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t'))
        fields.push_back(trimmed(field));
    // getline() yields nothing after a final tab, so the empty last field is added by hand: "a\t"
    // gives "a" and "". Without it a line with an empty last field would be reported as too short.
    if (!line.empty() && line.back() == '\t')
        fields.push_back("");
    return fields;
}

// A line of tabs alone is blank too, and is skipped rather than reported for its missing values.
bool is_blank(const std::string& line)
{
    return line.find_first_not_of(" \t\r") == std::string::npos;
}

// The match is exact, after trimming: "na" or "N/A" counts as a value.
bool is_missing(const std::string& value) { return value.empty() || value == "NA"; }

// A decimal number, all of the field, finite; a leading '+' is allowed.
bool read_number(const std::string& text, double& value)
{
    const char* first = text.data();
    const char* end = first + text.size();
    // from_chars() takes no leading '+', so it is stepped over here. "+-5" keeps its plus and is
    // refused, as are "+" alone and "++5".
    if (first != end && *first == '+' && first + 1 != end && first[1] != '-')
        ++first;
    const auto [stop, ec] = std::from_chars(first, end, value);
    // stop == end refuses "5x", where only the 5 was read; isfinite() refuses "inf" and "nan",
    // which from_chars() accepts. A number too large for a double fails through ec.
    return ec == std::errc() && stop == end && std::isfinite(value);
}

std::string quoted(const std::string& text) { return "'" + text + "'"; }

// The column is a field number counted from 1, not a character position, so callers holding an
// index from 0 pass c + 1.
std::string at(const std::string& path, uint32_t line, uint32_t column)
{
    return path + ":" + std::to_string(line) + ":" + std::to_string(column) + ": ";
}

std::string split_lines(const std::string& text, const std::string& path, Table& table)
{
    std::istringstream in(text);
    std::string line;
    for (uint32_t number = 1; std::getline(in, line); ++number) {
        // The first line that is not blank becomes the header, wherever it stands.
        if (is_blank(line))
            continue;
        std::vector<std::string> fields = tab_fields(line);
        if (table.header.empty()) {
            table.header_line = number;
            table.header = std::move(fields);
            continue;
        }
        // Equal lengths are what lets the later steps use a header index on a row's fields.
        if (fields.size() != table.header.size())
            return path + ":" + std::to_string(number) + ": expected " +
                   std::to_string(table.header.size()) + " tab-separated fields as the header has, found " +
                   std::to_string(fields.size());
        table.rows.push_back(Row{number, std::move(fields)});
    }
    if (table.header.empty())
        return path + ": empty file, expected a header line naming the columns group and sample";
    return "";
}

std::string find_columns(const Table& table, const std::string& path, uint32_t header_line,
                         Columns& columns)
{
    std::map<std::string, uint32_t> seen;
    for (uint32_t c = 0; c < table.header.size(); ++c) {
        const std::string& name = table.header[c];
        if (name.empty())
            return at(path, header_line, c + 1) + "the header leaves column " + std::to_string(c + 1) +
                   " without a name";
        // A failed emplace() leaves the first entry in place, so seen[name] still gives the
        // earlier column for the message.
        if (!seen.emplace(name, c).second)
            return at(path, header_line, c + 1) + "column " + quoted(name) + " again (first in column " +
                   std::to_string(seen[name] + 1) + ")";
        // Names are matched exactly: "Pair" is taken as a covariate, not as the pair column.
        int* known = name == "group" ? &columns.group : name == "sample" ? &columns.sample
                     : name == "pair" ? &columns.pair : name == "file" ? &columns.file : nullptr;
        if (known)
            *known = int(c);
        else
            columns.covariates.push_back(c);
    }
    for (const char* required : {"group", "sample"})
        if (!seen.count(required))
            return path + ":" + std::to_string(header_line) + ": the header has no column " +
                   quoted(required) + "; the columns group and sample are required";
    return "";
}

// Every field but the ignored file column holds a value.
std::string check_values(const Table& table, const Columns& columns, const std::string& path)
{
    // Without a file column, columns.file is -1 and equals no index, so every field is checked.
    for (const Row& row : table.rows)
        for (uint32_t c = 0; c < row.field.size(); ++c)
            if (int(c) != columns.file && is_missing(row.field[c]))
                return at(path, row.line, c + 1) + "missing value in column " + quoted(table.header[c]);
    return "";
}

std::string check_row_count(const Table& table, const std::string& path, uint32_t n1, uint32_t n2)
{
    // The sum is formed in size_t so that two large group sizes cannot wrap around. read_groups()
    // needs this equality, since it tells the groups apart by row index alone.
    if (table.rows.size() == size_t(n1) + n2)
        return "";
    const size_t rows = table.rows.size();
    return path + ": " + std::to_string(rows) + (rows == 1 ? " sample line" : " sample lines") +
        ", but the input has " + std::to_string(size_t(n1) + n2) + " samples (" +
        std::to_string(n1) + " in group 1, " + std::to_string(n2) + " in group 2)";
}

// Rows 1 .. n1 carry group 1's label, the rest another one, group 2's.
std::string read_groups(const Table& table, uint32_t column, const std::string& path,
                        SampleDesign& design)
{
    for (uint32_t s = 0; s < table.rows.size(); ++s) {
        const Row& row = table.rows[s];
        const std::string& label = row.field[column];
        const std::string where = at(path, row.line, column + 1) + "group " + quoted(label) +
                                  ", but the input's sample " + std::to_string(s + 1) + " is ";
        // The first row of a group sets its label and the group's other rows are held to it. With
        // n1 = 3, rows 1 and 2 are compared with row 0, and rows 4 onwards with row 3.
        const uint32_t first = design.in_group1(s) ? 0 : design.n1;
        if (s == first) {
            std::string& name = design.in_group1(s) ? design.group1 : design.group2;
            name = label;
            // Group 1's label is known by now, as its rows come first. Meeting it again here means
            // the file lists more samples of group 1 than the input has, or does not separate the
            // groups.
            if (!design.in_group1(s) && label == design.group1)
                return where + "the first of group 2 (the input has " + std::to_string(design.n1) +
                       " in group 1)";
            // Labels are free text, except that "2" may not name group 1, nor "1" group 2: such a
            // file most likely lists the groups the other way round.
            if (label == (design.in_group1(s) ? "2" : "1"))
                return where + "in group " + (design.in_group1(s) ? "1" : "2");
            continue;
        }
        const std::string& expected = design.in_group1(s) ? design.group1 : design.group2;
        if (label != expected)
            return where + "in group " + (design.in_group1(s) ? "1" : "2") + ", which line " +
                   std::to_string(table.rows[first].line) + " names " + quoted(expected);
    }
    return "";
}

// Sample names must be unique across both groups. The names and line numbers are stored by sample
// index, and read_pairs() needs both for its messages, so this runs before it.
std::string read_samples(const Table& table, uint32_t column, const std::string& path,
                         SampleDesign& design)
{
    std::map<std::string, uint32_t> first_line;
    for (const Row& row : table.rows) {
        const std::string& name = row.field[column];
        if (!first_line.emplace(name, row.line).second)
            return at(path, row.line, column + 1) + "sample " + quoted(name) + " again (first on line " +
                   std::to_string(first_line[name]) + ")";
        design.sample.push_back(name);
        design.line.push_back(row.line);
    }
    return "";
}

// A pair holds two samples, one of each group.
std::string read_pairs(const Table& table, uint32_t column, const std::string& path,
                       SampleDesign& design)
{
    design.pair_field = column + 1;
    // Maps a pair's name to its index in design.pairs and in members, which grow together in order
    // of first appearance. Names A, B, A, B give pairs {A, B} and design.pair 0, 1, 0, 1.
    std::map<std::string, uint32_t> index;
    std::vector<std::vector<uint32_t>> members;
    for (uint32_t s = 0; s < table.rows.size(); ++s) {
        const std::string& id = table.rows[s].field[column];
        const auto [it, added] = index.emplace(id, uint32_t(design.pairs.size()));
        if (added) {
            design.pairs.push_back(id);
            members.emplace_back();
        }
        // Taken after emplace_back(), which may move the vectors and would leave an earlier
        // reference dangling.
        std::vector<uint32_t>& pair = members[it->second];
        const std::string where = at(path, table.rows[s].line, column + 1) + "pair " + quoted(id);
        // Tested before the sample is added, so a pair never grows past two and pair[0] and
        // pair[1] are the lines to name.
        if (pair.size() == 2)
            return where + " holds a third sample (the others on lines " +
                   std::to_string(design.line[pair[0]]) + " and " + std::to_string(design.line[pair[1]]) +
                   "); a pair holds two samples, one of each group";
        if (pair.size() == 1 && design.in_group1(pair[0]) == design.in_group1(s))
            return where + " holds two samples of group " +
                   quoted(design.in_group1(s) ? design.group1 : design.group2) + " (lines " +
                   std::to_string(design.line[pair[0]]) + " and " + std::to_string(table.rows[s].line) +
                   "); a pair holds one sample of each group";
        pair.push_back(s);
        design.pair.push_back(it->second);
    }
    // A pair lacking its partner shows only once all rows are read. Larger pairs and pairs within
    // one group were refused above, so a size of 1 is the one case left.
    for (uint32_t p = 0; p < members.size(); ++p)
        if (members[p].size() == 1)
            return at(path, design.line[members[p][0]], column + 1) + "pair " + quoted(design.pairs[p]) +
                   " holds only sample " + quoted(design.sample[members[p][0]]) +
                   "; a pair holds two samples, one of each group";
    return "";
}

// A column is numeric only if all its fields read as numbers; a single other field makes the whole
// column categorical. It cannot fail, as missing values were refused earlier.
Covariate read_covariate(const Table& table, uint32_t column)
{
    Covariate c;
    c.name = table.header[column];
    c.field = column + 1;
    for (const Row& row : table.rows) {
        double value = 0;
        if (!read_number(row.field[column], value)) {
            c.kind = CovariateKind::categorical;
            break;
        }
        c.value.push_back(value);
    }
    if (c.kind == CovariateKind::numeric)
        return c;
    // Drops the numbers read before the field that was not one. The levels are then taken from the
    // text, so "1" and "1.0" are different levels.
    c.value.clear();
    // The first level met, in the file's order, is the reference.
    for (const Row& row : table.rows) {
        const std::string& value = row.field[column];
        // Looks the value up among the levels met so far and adds it if k runs off the end: 3, x,
        // 3 gives levels {3, x} and level 0, 1, 0.
        uint32_t k = 0;
        while (k < c.levels.size() && c.levels[k] != value)
            ++k;
        if (k == c.levels.size())
            c.levels.push_back(value);
        c.level.push_back(k);
    }
    return c;
}

}  // namespace

DesignRead parse_design(const std::string& text, const std::string& path, uint32_t n1, uint32_t n2)
{
    DesignRead read;
    SampleDesign& design = read.design;
    // The group sizes are set before any step runs, since read_groups() and read_pairs() sort rows
    // into groups by them.
    design.path = path;
    design.n1 = n1;
    design.n2 = n2;
    Table table;
    Columns columns;
    std::string& error = read.error;
    error = split_lines(text, path, table);
    design.header_line = table.header_line;
    if (error.empty())
        error = find_columns(table, path, table.header_line, columns);
    if (error.empty())
        error = check_values(table, columns, path);
    if (error.empty())
        error = check_row_count(table, path, n1, n2);
    if (error.empty())
        error = read_groups(table, uint32_t(columns.group), path, design);
    if (error.empty())
        error = read_samples(table, uint32_t(columns.sample), path, design);
    // Pairs are optional: without that column, pair_field, pairs and pair are left as they were
    // constructed.
    if (error.empty() && columns.pair >= 0)
        error = read_pairs(table, uint32_t(columns.pair), path, design);
    // On failure the design may be partly filled, so callers must look at error before using it.
    if (!error.empty())
        return read;
    for (uint32_t c : columns.covariates)
        design.covariates.push_back(read_covariate(table, c));
    return read;
}

DesignRead read_design_file(const std::string& path, uint32_t n1, uint32_t n2)
{
    std::string text;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file) {
        char buffer[1 << 16];
        size_t got;
        // fread() returns 0 both at the end of the file and on an error; ferror() below tells them
        // apart.
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, got);
    }
    if (!file || std::ferror(file)) {
        // Saved at once, because fclose() may change errno before the message is built.
        const int reason = errno;
        if (file)
            std::fclose(file);
        DesignRead read;
        read.error = path + ": cannot read the design file: " + std::strerror(reason);
        return read;
    }
    std::fclose(file);
    return parse_design(text, path, n1, n2);
}

}  // namespace zelvar
