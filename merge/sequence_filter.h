// Sequences kept or dropped by name: comma-separated names or shell
// patterns ("chrM,lambda,*_random,chrUn_*").
#ifndef ZELVAR_MERGE_SEQUENCE_FILTER_H
#define ZELVAR_MERGE_SEQUENCE_FILTER_H

#include <string>
#include <vector>

namespace zelvar {

struct SequenceFilter {
    std::vector<std::string> keep;  // empty: every sequence
    std::vector<std::string> drop;

    bool selects(const std::string& name) const;
};

// Which patterns of a filter matched a sequence name so far.
struct PatternHits {
    std::vector<bool> keep, drop;

    void note(const SequenceFilter& filter, const std::string& name);
    // A warning for each pattern that matched no name.
    std::vector<std::string> unused(const SequenceFilter& filter) const;
};

// Adds the items of a comma-separated list; the reason for an empty item or
// one holding white space, or "".
std::string add_patterns(const std::string& list, std::vector<std::string>& patterns);

// True when name is one of the patterns or matches one.
bool matches_any(const std::vector<std::string>& patterns, const std::string& name);

}  // namespace zelvar

#endif
