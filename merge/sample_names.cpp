/*
 * Builds the text that labels the merged table's columns, and the path it is written to.
 */
#include "merge/sample_names.h"

namespace zelvar {

static bool take_suffix(std::string& path, const char* suffix)
{
    const std::string tail(suffix);
    if (path.size() <= tail.size() || path.compare(path.size() - tail.size(), tail.size(), tail))
        return false;
    path.resize(path.size() - tail.size());
    return true;
}

std::string names_path_beside(const std::string& output)
{
    std::string path = output;
    take_suffix(path, ".gz");
    // The .txt is tried only when no .tsv came off: out/merged.tsv.gz gives
    // out/merged.samples.tsv, and a.txt.tsv gives a.txt.samples.tsv. A path that is nothing but
    // the suffix stays whole.
    if (!take_suffix(path, ".tsv"))
        take_suffix(path, ".txt");
    return path + ".samples.tsv";
}

std::string names_table(const SampleGroups& groups)
{
    std::string text = "group\tsample\tfile\n";
    for (const Sample& s : groups.group1)
        text += groups.label1 + "\t" + s.name + "\t" + s.given + "\n";
    for (const Sample& s : groups.group2)
        text += groups.label2 + "\t" + s.name + "\t" + s.given + "\n";
    return text;
}

bool write_names_file(const std::string& path, const std::string& text, TableOutput& out,
                      std::string& error)
{
    // On success out is left open and uncommitted for the caller.
    if (out.open(path) && out.write(text))
        return true;
    error = out.error();
    return false;
}

}  // namespace zelvar
