// Streaming reader of the six-field input format: cleans each line's count
// lists and cuts blocks at a change of sequence or at a gap larger than the
// separation distance.
#ifndef ZELVAR_DATA_DATA_LOADER_H
#define ZELVAR_DATA_DATA_LOADER_H

#include <cstdint>
#include <istream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/methyl_list.h"

namespace zelvar {

// Replaces out by the comma-separated tokens of text: a trailing comma adds
// no token, two adjacent commas give an empty one.
void split(std::vector<std::string>& out, const std::string& text);

// The values in default stream formatting, separated by commas.
template <typename T>
void join(std::string& out, const std::vector<T>& values)
{
    std::ostringstream os;
    for (size_t i = 0; i < values.size(); ++i)
        os << values[i] << ',';
    out = os.str();
    if (!out.empty())
        out.erase(out.size() - 1);
}

// Cleans one group of one line into its kept sample pairs, reporting a
// dropped pair or unequal list lengths; false when no pair survives.
bool parse_counts(std::vector<float>& meth, std::vector<float>& unmeth,
                  const std::string& meth_field, const std::string& unmeth_field);

class DataLoader {
public:
    explicit DataLoader(std::istream& stream) : stream(&stream) {}

    // The next block, or null once the input is exhausted.
    std::unique_ptr<MethylList> get(uint32_t separate);

    bool load_mb(std::string& name, std::vector<uint32_t>& positions, CountTable& meth1,
                 CountTable& unmeth1, CountTable& meth2, CountTable& unmeth2,
                 std::istream& in, uint32_t separate);

    std::istream* stream;

    // Lines taken from the input, and those among them that kept no sample
    // in a group and were skipped, over the loader's life.
    uint64_t lines_read = 0;
    uint64_t lines_skipped = 0;

private:
    void reset_state();
    void read_line(const std::string& line, std::string fields[4]);

    // Reading state between requests: the line read last, the last site
    // added to the block, and whether that line is held over for the next block.
    std::string nm_;
    std::string pre_nm_;
    std::vector<float> m1_, u1_, m2_, u2_;
    uint32_t p_ = 0;
    uint32_t pre_p_ = 0;
    bool init_ = true;
    bool held_ = false;
};

class DataLoaderFactory {
public:
    std::unique_ptr<DataLoader> get_loader(std::istream& stream) const
    {
        return std::unique_ptr<DataLoader>(new DataLoader(stream));
    }
};

}  // namespace zelvar

#endif
