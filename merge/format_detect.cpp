#include "merge/format_detect.h"

#include <charconv>

namespace zelvar {

namespace {

// Rows read ahead, at most, to tell 1-based CpGs from 0-based Cs.
constexpr size_t kLookahead = 50000;

bool read_interval(const std::vector<std::string_view>& f, uint32_t& start, uint32_t& end)
{
    const auto read = [](std::string_view t, uint32_t& v) {
        auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        return ec == std::errc() && ptr == t.data() + t.size();
    };
    return read(f[1], start) && read(f[2], end);
}

bool is_plus_minus(std::string_view s)
{
    return s == "+" || s == "-";
}

// What a format looks like to someone who knows the caller that wrote it.
const char* layout_of(Format format)
{
    switch (format) {
    case Format::bismark_cov:
        return "1-based, one CpG a line, as coverage2cytosine --merge_CpG writes it";
    case Format::bedgraph:
        return "0-based, one C a line, as MethylDackel and Bismark --zero_based write it";
    case Format::bismark_cpg: return "1-based, as Bismark writes it by default";
    case Format::bismark_cpg_zero: return "0-based, as Bismark --zero_based writes it";
    default: return "";
    }
}

}  // namespace

FormatDetector::State FormatDetector::decide(Format format)
{
    format_ = format;
    return State::decided;
}

FormatDetector::State FormatDetector::fail(const std::string& reason, bool at_line)
{
    reason_ = reason;
    at_line_ = at_line;
    return State::failed;
}

FormatDetector::State FormatDetector::cannot_tell(Format a, Format b)
{
    candidates_ = {a, b};
    return fail(std::string("cannot tell whether this is ") + format_name(a) + " (" + layout_of(a) +
                    ") or " + format_name(b) + " (" + layout_of(b) + ")",
                false);
}

FormatDetector::State FormatDetector::take(std::string_view line)
{
    if (is_meta_line(line)) {
        // A track line makes the file a bedGraph, wherever sort put it.
        if (!is_track_line(line))
            return State::undecided;
        saw_track_ = true;
        return ambiguous_ ? decide(Format::bedgraph) : State::undecided;
    }
    split_fields(line, fields_);
    if (!saw_data_ && !saw_header_ && is_header_line(fields_)) {
        saw_header_ = true;
        header_format_ = format_of_header(fields_);
        return State::undecided;
    }
    if (saw_data_)
        return next_row();
    saw_data_ = true;
    return first_row();
}

FormatDetector::State FormatDetector::first_row()
{
    const std::vector<std::string_view>& f = fields_;
    const size_t n = f.size();
    if (header_format_ != Format::automatic)
        return decide(header_format_);
    // A cytosine report does not show its coordinates.
    if (n == 7 && is_plus_minus(f[2]))
        return cannot_tell(Format::bismark_cpg, Format::bismark_cpg_zero);
    if (n == 7 && (f[3] == "F" || f[3] == "R"))
        return decide(Format::methylkit);
    if ((n == 11 || n == 18) && (is_plus_minus(f[5]) || f[5] == "."))
        return decide(Format::bedmethyl);
    if (n == 6 && is_plus_minus(f[2]))
        return fail("6 columns with a strand in column 3: a cytosine report line has 7 (is its "
                    "context column missing?)",
                    true);
    if (n == 6)
        return six_columns();
    if (n == 4)
        return fail(saw_track_ ? "the format cannot be told from this line (4 columns after a "
                                 "track line: a bedGraph of percentages holds no read counts)"
                               : "the format cannot be told from this line (4 columns without the "
                                 "header line chr pos N X of a count table)",
                    true);
    return fail("the format cannot be told from this line (" + std::to_string(n) +
                    " columns); name it with --format",
                true);
}

// chr start end percent meth unmeth: 1-based (Bismark coverage) or 0-based
// (bedGraph). A one-base interval [s, s] is 1-based, a two-base one
// [s, s+2) 0-based; [s, s+1] is a 1-based CpG or a 0-based C.
FormatDetector::State FormatDetector::six_columns()
{
    if (saw_track_)
        return decide(Format::bedgraph);
    uint32_t start, end;
    if (!read_interval(fields_, start, end))
        return decide(Format::bismark_cov);  // its parser names the bad field
    if (end == start)
        return decide(Format::bismark_cov);
    if (end == uint64_t(start) + 2)
        return decide(Format::bedgraph);
    if (end != uint64_t(start) + 1)
        return decide(Format::bismark_cov);
    ambiguous_ = true;
    last_name_.assign(fields_[0]);
    last_start_ = start;
    rows_ = 1;
    return State::undecided;
}

FormatDetector::State FormatDetector::next_row()
{
    uint32_t start, end;
    if (fields_.size() != 6 || !read_interval(fields_, start, end))
        return decide(Format::bismark_cov);  // wrong for either layout: its parser says why
    if (end == start)
        return decide(Format::bismark_cov);
    if (end == uint64_t(start) + 2)
        return decide(Format::bedgraph);
    // Two 1-based CpGs cannot overlap: rows one base apart are the two Cs of one CpG.
    if (end == uint64_t(start) + 1 && fields_[0] == last_name_ && start == last_start_ + 1)
        return decide(Format::bedgraph);
    last_name_.assign(fields_[0]);
    last_start_ = start;
    if (++rows_ < kLookahead)
        return State::undecided;
    return finish();
}

FormatDetector::State FormatDetector::finish()
{
    if (!ambiguous_)
        return decide(header_format_);
    return cannot_tell(Format::bismark_cov, Format::bedgraph);
}

const char* coordinates_of(Format format)
{
    return format == Format::bedgraph || format == Format::bismark_cpg_zero ? "0-based" : "1-based";
}

}  // namespace zelvar
