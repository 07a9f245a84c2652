#include "merge/sample_sheet.h"

#include <algorithm>

#include "merge/line_reader.h"

namespace zelvar {

void add_paths(const std::string& list, std::vector<std::string>& group)
{
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        if (comma > start)
            group.push_back(list.substr(start, comma - start));
        start = comma + 1;
    }
}

// A relative path in a sheet is taken from the sheet's own directory.
static std::string beside(const std::string& sheet, const std::string& file)
{
    if (file == "-" || file[0] == '/')
        return file;
    const size_t slash = sheet.rfind('/');
    return slash == std::string::npos ? file : sheet.substr(0, slash + 1) + file;
}

static std::string trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return "";
    const size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The path and group of a sheet line; false unless it is path<TAB>group.
static bool split_sheet_line(const std::string& text, std::string& file, std::string& label)
{
    const size_t tab = text.find('\t');
    if (tab == std::string::npos)
        return false;
    file = trimmed(std::string_view(text).substr(0, tab));
    label = trimmed(std::string_view(text).substr(tab + 1));
    return !file.empty() && !label.empty() && label.find('\t') == std::string::npos;
}

// Adds label to the groups met so far; false when it would be a third.
static bool add_label(std::vector<std::string>& labels, const std::string& label)
{
    if (std::find(labels.begin(), labels.end(), label) != labels.end())
        return true;
    if (labels.size() == 2)
        return false;
    labels.push_back(label);
    return true;
}

bool read_sample_sheet(const std::string& path, SampleGroups& groups, std::string& error)
{
    LineReader in;
    if (!in.open(path)) {
        error = path + ": " + in.error();
        return false;
    }
    std::vector<std::string> labels;
    std::vector<std::pair<std::string, std::string> > entries;
    std::string_view line;
    int got;
    while ((got = in.next(line)) > 0) {
        const std::string where = path + ":" + std::to_string(in.line_number()) + ": ";
        const std::string text = trimmed(line);
        if (text.empty() || text[0] == '#')
            continue;
        std::string file, label;
        if (!split_sheet_line(text, file, label)) {
            error = where + "expected path<TAB>group";
            return false;
        }
        if (entries.empty() && labels.empty() && file == "path" && label == "group")
            continue;
        if (!add_label(labels, label)) {
            error = where + "a third group '" + label + "' (groups " + labels[0] + " and " +
                labels[1] + " came before)";
            return false;
        }
        entries.emplace_back(beside(path, file), label);
    }
    if (got < 0) {
        error = path + ": " + in.error();
        return false;
    }
    if (labels.size() != 2) {
        error = path + ": two groups are needed, the sheet names " + std::to_string(labels.size());
        return false;
    }
    // Labels 1 and 2 mean what they say, whichever comes first.
    if (labels[0] == "2" && labels[1] == "1")
        std::swap(labels[0], labels[1]);
    groups.label1 = labels[0];
    groups.label2 = labels[1];
    for (const auto& [file, label] : entries)
        (label == labels[0] ? groups.group1 : groups.group2).push_back(file);
    return true;
}

}  // namespace zelvar
