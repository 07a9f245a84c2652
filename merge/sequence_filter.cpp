#include "merge/sequence_filter.h"

#include <algorithm>
#include <fnmatch.h>

namespace zelvar {

bool SequenceFilter::selects(const std::string& name) const
{
    return (keep.empty() || matches_any(keep, name)) && !matches_any(drop, name);
}

bool add_patterns(const std::string& list, std::vector<std::string>& patterns, std::string& reason)
{
    size_t start = 0;
    for (;;) {
        const size_t comma = std::min(list.find(',', start), list.size());
        const std::string item = list.substr(start, comma - start);
        if (item.empty()) {
            reason = "an empty name in the list";
            return false;
        }
        if (item.find_first_of(" \t\r\n") != std::string::npos) {
            reason = "the name '" + item + "' holds white space";
            return false;
        }
        patterns.push_back(item);
        if (comma == list.size())
            return true;
        start = comma + 1;
    }
}

bool matches_any(const std::vector<std::string>& patterns, const std::string& name)
{
    for (const std::string& p : patterns)
        if (p == name || fnmatch(p.c_str(), name.c_str(), 0) == 0)
            return true;
    return false;
}

}  // namespace zelvar
