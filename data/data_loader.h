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
#include <string_view>
#include <vector>

#include "data/line_batch.h"
#include "data/methyl_list.h"

namespace zelvar {

// The largest read count stored: every count up to it is exact in a float.
constexpr double kMaxCount = 16777216.0;  // 2^24

// Replaces out by the comma-separated tokens of text: a trailing comma adds
// no token, two adjacent commas give an empty one.
void split(std::vector<std::string>& out, const std::string& text);

// The read counts in default stream formatting, separated by commas.
void join(std::string& out, const std::vector<float>& values);

// Reads a count token: a finite decimal number (optional sign, digits with
// an optional fraction, optional exponent) and nothing else; false for
// anything else (nan, inf, NA, a word, trailing text, a hexadecimal number).
bool parse_count(std::string_view token, double& value);

// Reads a position: an unsigned decimal below 2^32; leading zeros are allowed
// and do not count towards its length.
bool parse_position(std::string_view word, uint32_t& position);

// Cleans one group of one line into its kept sample pairs, reporting a
// dropped pair or unequal list lengths; false when no pair survives. A pair
// is dropped when a count is not a number, is negative or above kMaxCount,
// or when both counts round to 0. With `samples`, the index in the lists of
// each kept pair goes there.
bool parse_counts(std::vector<float>& meth, std::vector<float>& unmeth, std::string_view meth_field,
                  std::string_view unmeth_field, std::vector<uint32_t>* samples = nullptr);

// How a loader reads, fixed when it is made.
struct LoaderSettings {
    // In CpG mode a site less than 2 bases after the previous site of its
    // block costs its line (the two strands of one CpG, or a repeated line).
    bool skip_close_sites = false;
    // The blocks of get() record each cell's sample (its index in its
    // group's lists), which a dropped pair leaves unknown otherwise.
    bool sample_index = false;
    // The --jobs threads each batch of lines is parsed on.
    uint32_t jobs = 1;
};

class DataLoader {
public:
    explicit DataLoader(std::istream& stream, const LoaderSettings& settings = LoaderSettings())
        : stream(&stream), settings(settings), batch_(settings.jobs, settings.sample_index)
    {}

    // The next block, or null once the input is exhausted.
    std::unique_ptr<MethylList> get(uint32_t separate);

    bool load_mb(std::string& name, std::vector<uint32_t>& positions, CountTable& meth1,
                 CountTable& unmeth1, CountTable& meth2, CountTable& unmeth2, std::istream& in,
                 uint32_t separate);

    std::istream* stream;
    const LoaderSettings settings;

    // Sites added to blocks, and lines skipped for their content, so far.
    uint64_t sites_read = 0;
    uint64_t lines_skipped = 0;

    // The lines of the input, once read to its end, whose layout hints at a
    // mistake.
    LayoutNotes layout;

private:
    // load_mb on the count tables of a CountTable or of FlatRows.
    template <typename Rows>
    bool load_rows(std::string& name, std::vector<uint32_t>& positions, Rows& meth1, Rows& unmeth1,
                   Rows& meth2, Rows& unmeth2, std::istream& in, uint32_t separate);
    void reset_state();
    void take(const ParsedLine& line);

    // Reading state between requests: the lines read ahead, the line held
    // over for the next block and whether there is one, and the last site
    // added to the block.
    LineBatch batch_;
    std::string nm_;
    std::string pre_nm_;
    std::vector<float> m1_, u1_, m2_, u2_;
    std::vector<uint32_t> s1_, s2_;  // its samples, with settings.sample_index
    uint32_t p_ = 0;
    uint32_t pre_p_ = 0;
    bool init_ = true;
    bool held_ = false;

    // The block that get() builds a record from.
    std::string block_name_;
    std::vector<uint32_t> block_positions_;
    FlatRows block_rows_[4];                  // meth1, unmeth1, meth2, unmeth2
    std::vector<uint32_t> block_samples_[2];  // with sample_index: each group's cells' samples
};

class DataLoaderFactory {
public:
    std::unique_ptr<DataLoader> get_loader(std::istream& stream,
                                           const LoaderSettings& settings) const
    {
        return std::unique_ptr<DataLoader>(new DataLoader(stream, settings));
    }
};

}  // namespace zelvar

#endif
