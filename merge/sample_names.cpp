/*
 * Works out where the names file goes, builds its text from the sample groups, and writes it
 * through the caller's TableOutput.
 */
#include "merge/sample_names.h"

namespace zelvar {

static bool take_suffix(std::string& path, const char* suffix)
{
    const std::string tail(suffix);
    // A path that is nothing but the suffix is kept, so ".tsv" never becomes an empty name.
    if (path.size() <= tail.size() || path.compare(path.size() - tail.size(), tail.size(), tail))
        return false;
    path.resize(path.size() - tail.size());
    return true;
}

std::string names_path_beside(const std::string& output)
{
    std::string path = output;
    // "out.tsv.gz" gives "out.samples.tsv", and "out.bed.gz" gives "out.bed.samples.tsv".
    take_suffix(path, ".gz");
    if (!take_suffix(path, ".tsv"))
        take_suffix(path, ".txt");
    return path + ".samples.tsv";
}

// A names line: the group, the sample, the file as given, then the sheet's
// further columns.
static std::string names_line(const std::string& label, const Sample& s)
{
    std::string line = label + "\t" + s.name + "\t" + s.given;
    for (const std::string& value : s.extra)
        line += "\t" + value;
    return line + "\n";
}

std::string names_table(const SampleGroups& groups)
{
    std::string text = "group\tsample\tfile";
    // Each sample's extra values must follow the order of these columns, as names_line adds them
    // by place alone.
    for (const std::string& column : groups.extra_columns)
        text += "\t" + column;
    text += "\n";
    for (const Sample& s : groups.group1)
        text += names_line(groups.label1, s);
    for (const Sample& s : groups.group2)
        text += names_line(groups.label2, s);
    return text;
}

std::string write_names_file(const std::string& path, const std::string& text, TableOutput& out)
{
    // write runs only after open succeeded, so error tells of whichever failed.
    return out.open(path) && out.write(text) ? std::string() : out.error();
}

}  // namespace zelvar
