// Tells a file's format from its first lines, and refuses to guess: where
// the lines fit two layouts with different coordinates, the reader is told
// to name the format.
#ifndef ZELVAR_MERGE_FORMAT_DETECT_H
#define ZELVAR_MERGE_FORMAT_DETECT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "merge/formats.h"

namespace zelvar {

class FormatDetector {
public:
    enum class State { undecided, decided, failed };

    // Takes the next line of the file, meta lines included.
    State take(std::string_view line);
    // At the end of the file: decided (automatic for a file without data) or failed.
    State finish();

    Format format() const { return format_; }
    // Why the format cannot be told; at_line() tells whether the line taken
    // last is the cause.
    const std::string& reason() const { return reason_; }
    bool at_line() const { return at_line_; }
    // The two formats, one base apart, that every line fits, when that is
    // the reason (empty otherwise); the reason then ends before the advice.
    const std::vector<Format>& candidates() const { return candidates_; }

private:
    State decide(Format format);
    State fail(const std::string& reason, bool at_line);
    State cannot_tell(Format a, Format b);
    State first_row();
    State six_columns();
    State next_row();

    std::vector<std::string_view> fields_;
    bool saw_track_ = false;
    bool saw_header_ = false;
    bool saw_data_ = false;
    Format header_format_ = Format::automatic;
    // Rows of one base each, which are either 1-based CpGs or 0-based Cs.
    bool ambiguous_ = false;
    std::string last_name_;
    uint32_t last_start_ = 0;
    size_t rows_ = 0;
    Format format_ = Format::automatic;
    std::string reason_;
    bool at_line_ = false;
    std::vector<Format> candidates_;
};

// "1-based" or "0-based": how a format that has a twin one base apart counts.
const char* coordinates_of(Format format);

}  // namespace zelvar

#endif
