/*
 * Turns the --shard value into sequence names, and finds a requested name that the data lacks.
 */
#include "app/shard.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace zelvar {

static bool is_regular_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool parse_shard(const std::string& value, Shard& shard, std::string& error)
{
    shard.active = true;
    shard.names.clear();
    std::string name;
    // An existing regular file wins over the list reading, so a value that is also a file's path
    // is read as a file.
    if (is_regular_file(value)) {
        std::ifstream in(value);
        while (in >> name)
            shard.names.insert(name);
        // The loop ends on end of file and on a read error alike; bad() picks out the error.
        if (in.bad()) {
            error = "cannot read the --shard file " + value;
            return false;
        }
        if (shard.names.empty()) {
            error = "the --shard file " + value + " names no sequence";
            return false;
        }
        return true;
    }
    std::istringstream list(value);
    // Empty pieces are dropped: "chr1,,chr2" gives two names and "," gives none.
    while (std::getline(list, name, ','))
        if (!name.empty())
            shard.names.insert(name);
    if (shard.names.empty()) {
        error = "--shard names no sequence";
        return false;
    }
    return true;
}

std::string absent_name(const Shard& shard, const std::set<std::string>& present)
{
    if (shard.active)
        for (const std::string& name : shard.names)
            if (present.count(name) == 0)
                return name;
    return "";
}

}  // namespace zelvar
