/*
 * Finds a file whose sequence names do not fit those of the other files, as when one says "1" and
 * another "chr1", which would merge without error yet share no sites. Each file is weighed by its
 * rows against the names of the other group, then against the rest of its own. The first misfit is
 * returned as a message with sample names and a likely cause; an empty text means that none was
 * found.
 */
#include "merge/name_check.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace zelvar {

namespace {

// At most this many names are shown for a file and for the other group.
constexpr size_t kShown = 4;

// Five names give the first four and ", ...".
std::string some_names(const std::vector<std::string>& names)
{
    std::string text;
    for (size_t i = 0; i < names.size() && i < kShown; ++i)
        text += (i ? ", " : "") + names[i];
    return names.size() > kShown ? text + ", ..." : text;
}

// Works on its own copy; the cast keeps tolower defined for bytes above 127.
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
        // Tries both directions: "1" is looked up as "chr1", and "chr1" as "1". The rfind from 0
        // tests the prefix, and a bare "chr" leaves an empty text that is not looked up.
        const std::string with = "chr" + m, without = m.rfind("chr", 0) == 0 ? m.substr(3) : "";
        if (theirs.count(with) || (!without.empty() && theirs.count(without)))
            return "; the names differ by \"chr\" (\"" + m + "\" against \"" +
                (theirs.count(with) ? with : without) + "\")";
    }
    // Tried after the prefix, for names like "Chr1" against "chr1".
    for (const std::string& m : mine)
        if (lowered.count(lower(m)))
            return "; the names differ in case (\"" + m + "\")";
    return "; were the files made against different genomes?";
}

}  // namespace

// The sequences of the files of one group that have sites, but for file
// skip, in the order they are first met.
static std::vector<std::string> group_names(const GroupedFiles& grouped,
                                            const std::vector<std::vector<SequenceRows> >& files,
                                            int group, size_t skip)
{
    std::vector<std::string> names;
    std::set<std::string> seen;
    // Skipping a file lets it be compared with the rest of its own group without meeting itself.
    for (size_t i = 0; i < files.size(); ++i)
        if (i != skip && (i < grouped.group1_size ? 0 : 1) == group)
            for (const SequenceRows& s : files[i])
                if (s.rows > 0 && seen.insert(s.name).second)
                    names.push_back(s.name);
    return names;
}

// Why a file shares too few sites with the names of the others; empty when it shares enough.
static std::string unshared_with(const std::vector<SequenceRows>& file, const std::string& path,
                                 const std::vector<std::string>& others, const std::string& whose)
{
    const std::set<std::string> theirs(others.begin(), others.end());
    uint64_t rows = 0, shared = 0;
    std::vector<std::string> mine;
    for (const SequenceRows& s : file) {
        if (s.rows == 0)
            continue;
        // Sites count, not names, so many small unshared sequences do not outweigh a few large
        // shared ones.
        rows += s.rows;
        shared += theirs.count(s.name) ? s.rows : 0;
        mine.push_back(s.name);
    }
    // Half is enough: of 100 sites, 50 shared pass and 49 are reported. Without sites, or without
    // names to compare with, as for the sole file of a group, there is nothing to judge.
    if (rows == 0 || theirs.empty() || 2 * shared >= rows)
        return "";
    return path + ": " + (shared == 0 ? "none" : "only " + std::to_string(shared)) + " of its " +
        std::to_string(rows) + " sites lie on sequences that " + whose +
        " name (its sequences: " + some_names(mine) + "; theirs: " + some_names(others) + ")" +
        likely_cause(mine, theirs);
}

std::string unshared_sequences(const GroupedFiles& grouped,
                               const std::vector<std::vector<SequenceRows> >& files)
{
    for (size_t i = 0; i < files.size(); ++i) {
        const int own = i < grouped.group1_size ? 0 : 1, other = 1 - own;
        const std::string label[2] = {grouped.label1, grouped.label2};
        // The other group is tried first, since a misfit there leaves nothing to compare between
        // groups. Index i is skipped here without effect, as it is not in that group.
        std::string reason = unshared_with(
            files[i], grouped.paths[i], group_names(grouped, files, other, i),
            "the files of group " + std::to_string(other + 1) + " (" + label[other] + ")");
        // Catches the odd file of a group whose names fit neither its partners nor, perhaps, a
        // mixed other group well enough to show above.
        if (reason.empty())
            reason = unshared_with(files[i], grouped.paths[i], group_names(grouped, files, own, i),
                                   "the other files of group " + std::to_string(own + 1) + " (" +
                                       label[own] + ")");
        if (!reason.empty())
            return reason;
    }
    return "";
}

}  // namespace zelvar
