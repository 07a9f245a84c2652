#include "merge/name_check.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace zelvar {

namespace {

// At most this many names are shown for a file and for the other group.
constexpr size_t kShown = 4;

std::string some_names(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size() && i < kShown; ++i)
        text += (i ? ", " : "") + names[i];
    return names.size() > kShown ? text + ", ..." : text;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// One of the file's names as the other group would write it, if one is.
std::string likely_cause(const std::vector<std::string>& mine, const std::set<std::string>& theirs)
{
    std::set<std::string> lowered;
    for (const std::string& t : theirs)
        lowered.insert(lower(t));
    for (const std::string& m : mine) {
        const std::string with = "chr" + m, without = m.rfind("chr", 0) == 0 ? m.substr(3) : "";
        if (theirs.count(with) || (!without.empty() && theirs.count(without)))
            return "; the names differ by \"chr\" (\"" + m + "\" against \"" +
                (theirs.count(with) ? with : without) + "\")";
    }
    for (const std::string& m : mine)
        if (lowered.count(lower(m)))
            return "; the names differ in case (\"" + m + "\")";
    return "; were the files made against different genomes?";
}

}  // namespace

std::string unshared_sequences(const GroupedFiles& grouped,
                               const std::vector<std::vector<SequenceRows> >& files)
{
    std::set<std::string> names[2];
    std::vector<std::string> first_names[2];
    for (size_t i = 0; i < files.size(); ++i) {
        const int group = i < grouped.group1_size ? 0 : 1;
        for (const SequenceRows& s : files[i])
            if (s.rows > 0 && names[group].insert(s.name).second)
                first_names[group].push_back(s.name);
    }
    for (size_t i = 0; i < files.size(); ++i) {
        const int other = i < grouped.group1_size ? 1 : 0;
        uint64_t rows = 0, shared = 0;
        std::vector<std::string> mine;
        for (const SequenceRows& s : files[i]) {
            if (s.rows == 0)
                continue;
            rows += s.rows;
            shared += names[other].count(s.name) ? s.rows : 0;
            mine.push_back(s.name);
        }
        if (rows == 0 || names[other].empty() || 2 * shared >= rows)
            continue;
        return grouped.paths[i] + ": " + (shared == 0 ? "none" : "only " + std::to_string(shared)) +
            " of its " + std::to_string(rows) + " sites lie on sequences that the files of group " +
            (other == 0 ? "1 (" + grouped.label1 : "2 (" + grouped.label2) +
            ") name (its sequences: " + some_names(mine) +
            "; theirs: " + some_names(first_names[other]) + ")" + likely_cause(mine, names[other]);
    }
    return "";
}

}  // namespace zelvar
