/*
 * Splits pattern lists, tests sequence names against them and records which patterns were of use.
 * Filtering and recording share one matching rule, so a pattern reported as unused is one that
 * selected or dropped none of the names noted. Hits are stored by index, so a filter's lists must
 * keep their order between calls.
 */
#include "merge/sequence_filter.h"

#include <algorithm>
#include <fnmatch.h>

namespace zelvar {

// drop wins over keep: a name matching both is left out.
bool SequenceFilter::selects(const std::string& name) const
{
    return (keep.empty() || matches_any(keep, name)) && !matches_any(drop, name);
}

std::string add_patterns(const std::string& list, std::vector<std::string>& patterns)
{
    size_t start = 0;
    for (;;) {
        // A missing comma becomes the list's size, which marks the last item. "a," therefore ends
        // in an empty item and is refused, with "a" already added.
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        if (item.empty())
            return "an empty name in the list";
        if (item.find_first_of(" \t\r\n") != std::string::npos)
            return "the name '" + item + "' holds white space";
        patterns.push_back(item);
        if (comma == list.size())
            return "";
        start = comma + 1;
    }
}

static bool matches(const std::string& pattern, const std::string& name)
{
    // Plain equality comes first because a name such as "chr[1]" does not match itself as a
    // pattern.
    return pattern == name || fnmatch(pattern.c_str(), name.c_str(), 0) == 0;
}

void PatternHits::note(const SequenceFilter& filter, const std::string& name)
{
    // Resizing keeps earlier hits and starts new entries as false.
    keep.resize(filter.keep.size());
    drop.resize(filter.drop.size());
    for (size_t i = 0; i < filter.keep.size(); ++i)
        keep[i] = keep[i] || matches(filter.keep[i], name);
    for (size_t i = 0; i < filter.drop.size(); ++i)
        drop[i] = drop[i] || matches(filter.drop[i], name);
}

std::vector<std::string> PatternHits::unused(const SequenceFilter& filter) const
{
    std::vector<std::string> warnings;
    const auto check = [&](const std::vector<std::string>& patterns, const std::vector<bool>& hit,
                           const char* option) {
        // When no name was ever noted, hit is empty and every pattern counts as unused.
        for (size_t i = 0; i < patterns.size(); ++i)
            if (i >= hit.size() || !hit[i])
                warnings.push_back(std::string(option) + " " + patterns[i] +
                                   " matches no sequence of the files (a pattern matches whole "
                                   "names: *" +
                                   patterns[i] + "* matches names holding it)");
    };
    check(filter.keep, keep, "--keep-sequences");
    check(filter.drop, drop, "--drop-sequences");
    return warnings;
}

bool matches_any(const std::vector<std::string>& patterns, const std::string& name)
{
    for (const std::string& p : patterns)
        if (matches(p, name))
            return true;
    return false;
}

}  // namespace zelvar
