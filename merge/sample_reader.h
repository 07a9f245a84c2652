// One sample's file, handed out one sequence at a time in any order the
// merge asks for. Sequences the file holds before the one asked for are kept
// in a temporary file, so memory holds one sequence at most.
#ifndef ZELVAR_MERGE_SAMPLE_READER_H
#define ZELVAR_MERGE_SAMPLE_READER_H

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "merge/coordinate_vote.h"
#include "merge/formats.h"
#include "merge/line_reader.h"

namespace zelvar {

class FormatDetector;
class Reference;

struct ReadSettings {
    Format format = Format::automatic;        // automatic: told from the content
    std::vector<std::string> mod_codes{"m"};  // modkit codes counted as methylated
};

// What one file held besides its sites, for the summary.
struct FileTally {
    uint64_t other_context = 0;           // cytosine-report rows of other contexts
    uint64_t rounded = 0;                 // rows whose percentage cannot give exact counts
    std::vector<std::string> codes_seen;  // modkit modification codes
    std::vector<std::string> codes_read;  // of them, those counted as methylated
    // Rows of the other codes, left out: code and rows, in the order met.
    std::vector<std::pair<std::string, uint64_t> > codes_left_out;
    CoordinateTest coordinates;  // when the reference told them
};

class SampleReader {
public:
    SampleReader() = default;
    SampleReader(const SampleReader&) = delete;
    SampleReader& operator=(const SampleReader&) = delete;
    ~SampleReader();

    // Opens the file and reads up to its first site, settling the format
    // unless one is forced; the reference, when given, settles the
    // coordinates of a file whose lines fit two layouts one base apart.
    // False with error() set on failure.
    bool open(const std::string& path, const ReadSettings& settings, Reference* reference);

    // The first sequence of the file, in file order, that is not in done.
    bool next_sequence(const std::unordered_set<std::string>& done, std::string& name);

    // The rows of one sequence (none when the file lacks it), in file order.
    bool take(const std::string& name, std::vector<SiteRow>& rows);

    Format format() const { return format_; }
    const FileTally& tally() const { return tally_; }
    const std::string& path() const { return in_.path(); }
    // "FILE:LINE: reason" or "FILE: reason".
    const std::string& error() const { return error_; }

private:
    struct Spilled {
        long offset;
        size_t count;
    };

    bool detect_format(Reference* reference);
    bool settle_by_reference(const FormatDetector& detector, Reference& reference);
    int read_row(SiteRow& row);
    int end_of_file();
    bool take_meta_line(std::string_view line);
    bool take_code(std::string_view code);
    bool add_same_position(const SiteRow& row, SiteRow& last);
    bool read_sequence(std::vector<SiteRow>& rows);
    bool spill(const std::string& name, const std::vector<SiteRow>& rows);
    bool unspill(const Spilled& where, std::vector<SiteRow>& rows);
    bool fail_at_line(const std::string& reason);
    bool fail(const std::string& reason);
    std::string sort_hint() const;

    LineReader in_;
    Format format_ = Format::automatic;
    std::vector<std::string> mod_codes_;
    FileTally tally_;
    size_t columns_ = 0;      // of the first data row
    std::string row_code_;    // modification code of the row read last
    std::string codes_here_;  // codes added up at the position read last, comma-separated
    bool saw_track_ = false;
    bool saw_header_ = false;
    bool saw_data_ = false;
    std::vector<std::string_view> fields_;
    std::string row_name_;  // sequence of the row read last
    bool pending_ = false;  // a row of a sequence not yet read is held
    std::string pending_name_;
    SiteRow pending_row_{};
    std::string pending_code_;
    std::vector<std::string> order_;  // sequences as they begin
    std::unordered_set<std::string> begun_;
    std::unordered_map<std::string, Spilled> spilled_;
    FILE* spill_ = nullptr;
    std::string error_;
};

}  // namespace zelvar

#endif
