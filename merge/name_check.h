// Sequence names the two groups share: a file whose sites lie mostly on
// sequences the other group never names ("1" against "chr1") would leave
// almost no site in the merge.
#ifndef ZELVAR_MERGE_NAME_CHECK_H
#define ZELVAR_MERGE_NAME_CHECK_H

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar {

struct SequenceRows {
    std::string name;
    uint64_t rows;
};

struct GroupedFiles {
    std::vector<std::string> paths;  // group 1 first, then group 2
    size_t group1_size = 0;
    std::string label1, label2;
};

// The reason for the first file of which fewer than half of the site rows
// lie on sequences that a file of the other group names; empty when every
// file shares enough. files[i] holds file i's sequences in file order.
std::string unshared_sequences(const GroupedFiles& grouped,
                               const std::vector<std::vector<SequenceRows> >& files);

}  // namespace zelvar

#endif
