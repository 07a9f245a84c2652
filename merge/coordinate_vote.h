// Settles which of two layouts one base apart a file follows (a cytosine
// report 1- or 0-based, 1-based CpGs or 0-based Cs) by where its first rows
// stand on the reference genome: read the right way they stand on CpGs.
#ifndef ZELVAR_MERGE_COORDINATE_VOTE_H
#define ZELVAR_MERGE_COORDINATE_VOTE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "merge/formats.h"

namespace zelvar {

class Reference;

// What the reference told of a file's coordinates.
struct CoordinateTest {
    Format formats[2] = {Format::automatic, Format::automatic};
    uint64_t tested = 0;          // rows on sequences the reference holds
    uint64_t on_cpg[2] = {0, 0};  // of them, on a CpG when read as formats[i]

    // Whether reading as formats[i] puts at least nine rows in ten on CpGs.
    bool fits(int i) const { return tested > 0 && 10 * on_cpg[i] >= 9 * tested; }
    // The format that fits when the other does not; automatic when neither
    // or both do.
    Format chosen() const;
    // Of the rows tested, how many stand on CpGs read either way.
    std::string evidence() const;
};

class CoordinateVote {
public:
    // Rows tested at most.
    static constexpr size_t kRows = 4000;

    CoordinateVote(Format a, Format b, Reference& reference);

    // Takes one data line. False once it holds kRows rows, or at a line that
    // fits neither reading (whose reader then tells why; bad_line() is set).
    bool take(const std::vector<std::string_view>& fields);
    bool bad_line() const { return bad_line_; }

    // Tests the rows taken; the reason when a sequence cannot be read, or "".
    std::string test(CoordinateTest& result) const;

private:
    struct Sequence {
        std::string name;
        std::vector<SiteRow> rows[2];  // read as formats_[0] and formats_[1]
    };

    Format formats_[2];
    Reference& reference_;
    std::vector<Sequence> sequences_;
    std::unordered_map<std::string, size_t> index_;  // into sequences_, by name
    size_t rows_ = 0;
    bool bad_line_ = false;
};

}  // namespace zelvar

#endif
