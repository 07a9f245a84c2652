/*
 * Turns a command-line list or a sample sheet into samples sorted into two groups, and then names
 * them. For a sheet, each line is trimmed and split at tabs, the first line that counts is tried
 * as a header, and the column places it sets guide how the later lines are read. Entries wait with
 * their labels until the whole sheet has passed, because group numbers and pairs can only be
 * settled then. Naming comes last, since it compares the samples of both groups. Refusals travel
 * back as text, and an empty string means success.
 */
#include "merge/sample_sheet.h"

#include <algorithm>
#include <map>
#include <utility>

#include "merge/line_reader.h"

namespace zelvar {

// PATH:FORMAT when the text after the last ':' is a format's name; any
// other ':' belongs to the path.
static Sample sample_of(const std::string& item)
{
    Sample s;
    s.path = item;
    // Only the last ':' is looked at, so "x:bedmethyl:auto" loses just ":auto" and keeps the path
    // "x:bedmethyl". A ':' in first place never splits, which would leave an empty path.
    const size_t colon = item.rfind(':');
    if (colon != std::string::npos && colon > 0 &&
        format_from_name(item.substr(colon + 1), s.format)) {
        s.path = item.substr(0, colon);
        s.has_format = true;
    }
    s.given = s.path;
    return s;
}

void add_paths(const std::string& list, std::vector<Sample>& group)
{
    size_t start = 0;
    // Empty items are passed over, so "a,,b," adds a and b. The last item ends at list.size(),
    // which puts start one past it and ends the loop.
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > start)
            group.push_back(sample_of(list.substr(start, comma - start)));
        start = comma + 1;
    }
}

// A relative path in a sheet is taken from the sheet's own directory.
static std::string beside(const std::string& sheet, const std::string& file)
{
    // file[0] needs a non-empty name; read_entry has refused empty ones before this is called. "-"
    // goes through unchanged instead of gaining a directory.
    if (file == "-" || file[0] == '/')
        return file;
    const size_t slash = sheet.rfind('/');
    return slash == std::string::npos ? file : sheet.substr(0, slash + 1) + file;
}

static std::string trimmed(std::string_view text)
{
    // '\r' is in the set so that lines ending in CRLF leave nothing behind in their last cell.
    // Spaces inside the text stay.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

static std::vector<std::string> tab_fields(const std::string& text)
{
    // Two tabs in a row give an empty field, and a text without tabs gives one field. The caller
    // has trimmed the whole line already, so tabs at its end yield no fields here.
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = text.find('\t', start);
        fields.push_back(trimmed(std::string_view(text).substr(
            start, tab == std::string::npos ? std::string::npos : tab - start)));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Where each column of a sheet line stands.
struct SheetColumns {
    size_t path = 0, group = 1, sample = 2, format = 3;
    size_t count = 0;           // 0: two or three, as the line has
    std::vector<size_t> extra;  // the further columns, in the header's order
    std::vector<std::string> extra_names;
};

// A header line: path, group and perhaps sample and format, each once, in
// any order, then any further columns (pair, covariates) once each. False
// when the line is no header; a line naming both path and group with a
// repeated, unnamed or "file" column is one, with the reason in error.
static bool read_header(const std::vector<std::string>& fields, SheetColumns& columns,
                        std::string& error)
{
    // One past the last index marks a column the header lacks. read_entry pads each line to
    // exactly this many fields, so its "index < fields.size()" test then fails for such a column.
    const size_t none = fields.size();
    if (std::find(fields.begin(), fields.end(), "path") == fields.end() ||
        std::find(fields.begin(), fields.end(), "group") == fields.end())
        return false;
    SheetColumns c;
    c.path = c.group = c.sample = c.format = none;
    for (size_t i = 0; i < fields.size(); ++i) {
        size_t* place = fields[i] == "path" ? &c.path
            : fields[i] == "group"          ? &c.group
            : fields[i] == "sample"         ? &c.sample
            : fields[i] == "format"         ? &c.format
                                            : nullptr;
        // Searches only the fields to the left of i; reaching fields.begin() + i means the name is
        // new.
        const auto before = std::find(fields.begin(), fields.begin() + i, fields[i]);
        if (fields[i].empty()) {
            error = "column " + std::to_string(i + 1) + " of the header has no name";
            return true;
        }
        if (before != fields.begin() + i) {
            error = "column '" + fields[i] + "' of the header is given twice";
            return true;
        }
        // The names file has a file column of its own.
        if (fields[i] == "file") {
            error = "column 'file' of the header would repeat the names file's file column "
                    "(the path as given); name it otherwise";
            return true;
        }
        if (place) {
            *place = i;
        } else {
            c.extra.push_back(i);
            c.extra_names.push_back(fields[i]);
        }
    }
    // A count above zero is what tells read_entry that a header was seen. columns is replaced only
    // here, so a refused header leaves the defaults in place.
    c.count = fields.size();
    columns = c;
    return true;
}

// Adds label to the groups met so far; false when it would be a third.
static bool add_label(std::vector<std::string>& labels, const std::string& label)
{
    // The order of labels decides the group numbers, so a new label goes at the end and a known
    // one changes nothing.
    if (std::find(labels.begin(), labels.end(), label) != labels.end())
        return true;
    if (labels.size() == 2)
        return false;
    labels.push_back(label);
    return true;
}

namespace {

struct SheetEntry {
    Sample sample;
    std::string label;
    size_t line = 0;  // in the sheet
};

}  // namespace

// The entry of one sheet line; the reason when the line does not fit. Under
// a header, cells missing at the end of a line are empty.
static std::string read_entry(std::vector<std::string> fields, const SheetColumns& columns,
                              SheetEntry& entry)
{
    // Under a header a line may stop early, but not before its path and group cells. With "sample,
    // group, path" the larger index is 2, so at least three fields are needed.
    const bool fits = columns.count
        ? fields.size() <= columns.count && fields.size() > std::max(columns.path, columns.group)
        : fields.size() == 2 || fields.size() == 3;
    if (!fits)
        return columns.count ? "expected " + std::to_string(columns.count) +
                " tab-separated columns, as in the header"
                             : "expected path<TAB>group or path<TAB>group<TAB>sample";
    // Fills the cells missing at the end with empty strings, so that every header column can be
    // indexed below. Without a header count is 0 and the size stays at two or three, which also
    // keeps the format column, index 3, out of reach.
    fields.resize(std::max(fields.size(), columns.count));
    entry.sample.given = fields[columns.path];
    entry.label = fields[columns.group];
    entry.sample.name = columns.sample < fields.size() ? fields[columns.sample] : "";
    if (entry.sample.given.empty() || entry.label.empty())
        return "expected path<TAB>group";
    // Values are stored in the order of extra_names, so one index serves both; check_pairs relies
    // on this. A cell missing at the end of the line is empty by now and is refused here too.
    for (size_t k = 0; k < columns.extra.size(); ++k) {
        const std::string& value = fields[columns.extra[k]];
        if (value.empty() || value == "NA")
            return "missing value in column '" + columns.extra_names[k] +
                "' (every sample needs one)";
        entry.sample.extra.push_back(value);
    }
    if (columns.format < fields.size() && !fields[columns.format].empty()) {
        entry.sample.has_format = true;
        if (!format_from_name(fields[columns.format], entry.sample.format))
            return "unknown format '" + fields[columns.format] + "' (known: " + format_names() +
                ")";
    }
    return "";
}

// A pair column names each sample's subject, whose two samples are one of
// each group: the reason with "FILE:LINE: " when one is not.
static std::string check_pairs(const std::vector<SheetEntry>& entries, size_t column,
                               const std::string& path)
{
    std::map<std::string, std::vector<const SheetEntry*> > members;
    // The map iterates in the order of the ids, so the ids are also listed as first met; the lone
    // sample reported is then the earliest in the sheet.
    std::vector<std::string> order;
    for (const SheetEntry& e : entries) {
        const std::string& id = e.sample.extra[column];
        std::vector<const SheetEntry*>& held = members[id];
        const std::string where = path + ":" + std::to_string(e.line) + ": pair '" + id + "'";
        if (held.size() == 2)
            return where + " holds a third sample (the others on lines " +
                std::to_string(held[0]->line) + " and " + std::to_string(held[1]->line) +
                "); a pair holds two samples, one of each group";
        // The sheet has exactly two labels by the time this runs, so two members with different
        // labels are one of each group.
        if (held.size() == 1 && held[0]->label == e.label)
            return where + " holds two samples of group '" + e.label + "' (lines " +
                std::to_string(held[0]->line) + " and " + std::to_string(e.line) +
                "); a pair holds one sample of each group";
        if (held.empty())
            order.push_back(id);
        held.push_back(&e);
    }
    // Members beyond two or from the same group were refused above, so a single sample is the only
    // fault left to find.
    for (const std::string& id : order)
        if (members[id].size() == 1)
            return path + ":" + std::to_string(members[id][0]->line) + ": pair '" + id +
                "' holds only this sample; a pair holds two samples, one of each group";
    return "";
}

std::string read_sample_sheet(const std::string& path, SampleGroups& groups)
{
    LineReader in;
    if (!in.open(path)) {
        return path + ": " + in.error();
    }
    std::vector<std::string> labels, names;
    std::vector<SheetEntry> entries;
    SheetColumns columns;
    bool first = true;
    std::string_view line;
    int got;
    while ((got = in.next(line)) > 0) {
        const std::string where = path + ":" + std::to_string(in.line_number()) + ": ";
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#')
            continue;
        const std::vector<std::string> fields = tab_fields(text);
        std::string reason;
        // exchange clears first whatever read_header answers, so only the first line that is
        // neither blank nor a comment can be a header. When it is not one, the same line goes on
        // to be read as a sample.
        if (std::exchange(first, false) && read_header(fields, columns, reason)) {
            if (reason.empty())
                continue;
            return where + reason;
        }
        SheetEntry entry;
        reason = read_entry(fields, columns, entry);
        if (!reason.empty()) {
            return where + reason;
        }
        if (!add_label(labels, entry.label)) {
            return where + "a third group '" + entry.label + "' (groups " + labels[0] + " and " +
                labels[1] + " came before)";
        }
        // Unnamed samples are not compared here; name_samples deals with them once all are known.
        if (!entry.sample.name.empty()) {
            if (std::find(names.begin(), names.end(), entry.sample.name) != names.end()) {
                return where + "the sample name '" + entry.sample.name + "' is given twice";
            }
            names.push_back(entry.sample.name);
        }
        // given keeps the sheet's own spelling for naming and messages, while path is the one to
        // open: "x.bed" in "runs/s.tsv" becomes "runs/x.bed".
        entry.sample.path = beside(path, entry.sample.given);
        entry.line = in.line_number();
        entries.push_back(entry);
    }
    if (got < 0) {
        return path + ": " + in.error();
    }
    // add_label stops at two, so the number reported here is 0 or 1.
    if (labels.size() != 2) {
        return path + ": two groups are needed, the sheet names " + std::to_string(labels.size());
    }
    const auto pair = std::find(columns.extra_names.begin(), columns.extra_names.end(), "pair");
    if (pair != columns.extra_names.end()) {
        const std::string unpaired =
            check_pairs(entries, size_t(pair - columns.extra_names.begin()), path);
        if (!unpaired.empty())
            return unpaired;
    }
    // Labels 1 and 2 mean what they say, whichever comes first.
    if (labels[0] == "2" && labels[1] == "1")
        std::swap(labels[0], labels[1]);
    // groups is first touched here, after the last check, so a refused sheet leaves it as it was.
    // Within a group the samples keep the sheet's order.
    groups.extra_columns = columns.extra_names;
    groups.label1 = labels[0];
    groups.label2 = labels[1];
    for (const SheetEntry& e : entries)
        (e.label == labels[0] ? groups.group1 : groups.group2).push_back(e.sample);
    return "";
}

// The file name without its directory, up to its first dot.
static std::string short_name(const std::string& given)
{
    const size_t slash = given.rfind('/');
    const std::string file = slash == std::string::npos ? given : given.substr(slash + 1);
    return file.substr(0, file.find('.'));
}

std::string name_samples(SampleGroups& groups)
{
    // These pointers reach into both vectors, so neither may grow until the function returns.
    std::vector<Sample*> all;
    for (Sample& s : groups.group1)
        all.push_back(&s);
    for (Sample& s : groups.group2)
        all.push_back(&s);
    std::vector<std::string> names;
    for (const Sample* s : all)
        names.push_back(s->name.empty() ? short_name(s->given) : s->name);
    // names holds the sheet's names as well, so a file name equal to one of them also counts as
    // taken. "a/s1.bed" and "b/s1.bed" both shorten to "s1", so each takes its path as given; so
    // does ".bed", which shortens to nothing.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i]->name.empty())
            all[i]->name = names[i].empty() || std::count(names.begin(), names.end(), names[i]) > 1
                ? all[i]->given
                : names[i];
    // Falling back to the path does not settle everything: the same path listed twice still ends
    // with two equal names and is refused.
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            if (all[i]->name == all[j]->name) {
                return "two samples are named '" + all[i]->name + "'";
            }
    return "";
}

}  // namespace zelvar
