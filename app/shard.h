// The sequences a shard run models: --shard takes a comma-separated list of
// names or a file of names, one per line.
#ifndef ZELVAR_APP_SHARD_H
#define ZELVAR_APP_SHARD_H

#include <set>
#include <string>

namespace zelvar {

struct Shard {
    bool active = false;          // false: every sequence is modelled
    std::set<std::string> names;  // the selected sequence names

    bool selects(const std::string& name) const { return !active || names.count(name) > 0; }
};

// Fills shard from the option's value: the names of the file it names, if it
// is a readable file, else its comma-separated names. False with the reason
// in error when no name is left.
bool parse_shard(const std::string& value, Shard& shard, std::string& error);

// The first selected name that is not among `present`, or "" when all are.
std::string absent_name(const Shard& shard, const std::set<std::string>& present);

}  // namespace zelvar

#endif
