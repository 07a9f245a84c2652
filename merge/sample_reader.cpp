#include "merge/sample_reader.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

#include "merge/os_error.h"

namespace zelvar {

namespace {

bool is_number(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool ends_with(const std::string& s, const char* suffix)
{
    const std::string tail(suffix);
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

FILE* open_scratch()
{
    const char* dir = std::getenv("TMPDIR");
    std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/zelvar-merge-XXXXXX";
    const int fd = mkstemp(&tmpl[0]);
    if (fd < 0)
        return nullptr;
    unlink(tmpl.c_str());
    return fdopen(fd, "w+b");
}

}  // namespace

SampleReader::~SampleReader()
{
    if (spill_)
        fclose(spill_);
}

bool SampleReader::fail(const std::string& reason)
{
    error_ = path() + ": " + reason;
    return false;
}

bool SampleReader::fail_at_line(const std::string& reason)
{
    error_ = path() + ":" + std::to_string(in_.line_number()) + ": " + reason;
    return false;
}

std::string SampleReader::sort_hint() const
{
    const std::string sort = "LC_ALL=C sort -k1,1 -k2,2n";
    const std::string header =
        format_ == Format::count_table || saw_track_ ? " (put its header line back on top)" : "";
    if (path() == "-")
        return "; sort the input with: " + sort + header;
    if (ends_with(path(), ".gz"))
        return "; sort it with: zcat " + path() + " | " + sort + " | gzip > sorted.gz" + header;
    return "; sort it with: " + sort + " " + path() + " > sorted.txt" + header;
}

bool SampleReader::open(const std::string& path, Format forced)
{
    format_ = forced;
    if (!in_.open(path)) {
        error_ = in_.error();
        return false;
    }
    SiteRow row;
    const int r = read_row(row);
    if (r < 0)
        return false;
    if (r > 0) {
        pending_ = true;
        pending_name_ = row_name_;
        pending_row_ = row;
        order_.push_back(row_name_);
        begun_.insert(row_name_);
    }
    return true;
}

// A comment, track or browser line; false after the error of a track line
// below the data.
bool SampleReader::take_meta_line(std::string_view line)
{
    if (line.substr(0, 5) != "track")
        return true;
    // A track line tells a bedGraph from a coverage file, so it must come
    // first (sort moves it down).
    if (saw_data_)
        return fail_at_line("a track line after the data (read as " +
                            std::string(format_name(format_)) +
                            "); put it back on top of the file");
    saw_track_ = true;
    return true;
}

// The fields of a line before the first data row: 1 for a column header
// ("chr pos N X", "chrom start ..."), 0 for the first data row with its
// format told, -1 when the format cannot be told.
int SampleReader::take_first_line()
{
    if (!saw_header_ && fields_.size() >= 2 && !is_number(fields_[1])) {
        saw_header_ = true;
        if (format_ == Format::automatic && fields_.size() == 4 && fields_[0] == "chr" &&
            fields_[1] == "pos")
            format_ = Format::count_table;
        return 1;
    }
    saw_data_ = true;
    if (format_ == Format::automatic)
        format_ = detect_format(fields_, saw_track_);
    if (format_ != Format::automatic)
        return 0;
    fail_at_line("the format cannot be told from this line (" + std::to_string(fields_.size()) +
                 " columns); name it with --format");
    return -1;
}

// 1 with the next site row (its sequence in row_name_), 0 at the end, -1 on
// an error.
int SampleReader::read_row(SiteRow& row)
{
    std::string_view line;
    std::string reason;
    for (;;) {
        const int got = in_.next(line);
        if (got == 0)
            return 0;
        if (got < 0) {
            error_ = in_.error();
            return -1;
        }
        if (is_meta_line(line)) {
            if (!take_meta_line(line))
                return -1;
            continue;
        }
        split_fields(line, fields_);
        if (!saw_data_) {
            const int first = take_first_line();
            if (first < 0)
                return -1;
            if (first > 0)
                continue;
        }
        const LineKind kind = parse_row(format_, fields_, row, reason);
        if (kind == LineKind::error) {
            fail_at_line(reason + " (read as " + format_name(format_) + ")");
            return -1;
        }
        if (kind == LineKind::row) {
            row_name_.assign(fields_[0]);
            return 1;
        }
    }
}

// Reads the pending sequence to its end; the row after it becomes pending.
bool SampleReader::read_sequence(std::vector<SiteRow>& rows)
{
    const std::string name = pending_name_;
    rows.assign(1, pending_row_);
    size_t last_line = in_.line_number();
    SiteRow row;
    for (;;) {
        const int r = read_row(row);
        if (r < 0)
            return false;
        if (r == 0) {
            pending_ = false;
            return true;
        }
        if (row_name_ != name)
            break;
        const SiteRow& last = rows.back();
        if (row.pos == last.pos)
            return fail_at_line("duplicate row for " + name + " " + std::to_string(row.pos) +
                                " (first given at line " + std::to_string(last_line) + ")");
        if (row.pos < last.pos)
            return fail_at_line("position " + std::to_string(row.pos) + " of " + name +
                                " comes after " + std::to_string(last.pos) + ": positions go down" +
                                sort_hint());
        rows.push_back(row);
        last_line = in_.line_number();
    }
    if (!begun_.insert(row_name_).second)
        return fail_at_line("sequence " + row_name_ + " appears again after other sequences" +
                            sort_hint());
    order_.push_back(row_name_);
    pending_name_ = row_name_;
    pending_row_ = row;
    return true;
}

bool SampleReader::spill(const std::string& name, const std::vector<SiteRow>& rows)
{
    errno = 0;
    if (!spill_ && !(spill_ = open_scratch()))
        return fail("no temporary file for sequences read ahead: " +
                    system_reason("cannot be created"));
    if (fseek(spill_, 0, SEEK_END) != 0)
        return fail("temporary file: " + system_reason("cannot seek"));
    const long offset = ftell(spill_);
    if (fwrite(rows.data(), sizeof(SiteRow), rows.size(), spill_) != rows.size())
        return fail("temporary file: " + system_reason("cannot be written"));
    spilled_[name] = Spilled{offset, rows.size()};
    return true;
}

bool SampleReader::unspill(const Spilled& where, std::vector<SiteRow>& rows)
{
    errno = 0;
    rows.resize(where.count);
    if (fseek(spill_, where.offset, SEEK_SET) != 0 ||
        fread(rows.data(), sizeof(SiteRow), rows.size(), spill_) != rows.size())
        return fail("temporary file: " + system_reason("cannot be read back"));
    return true;
}

bool SampleReader::next_sequence(const std::unordered_set<std::string>& done, std::string& name)
{
    if (!spilled_.empty())
        for (const std::string& s : order_)
            if (spilled_.count(s) && !done.count(s)) {
                name = s;
                return true;
            }
    if (pending_ && !done.count(pending_name_)) {
        name = pending_name_;
        return true;
    }
    return false;
}

bool SampleReader::take(const std::string& name, std::vector<SiteRow>& rows)
{
    rows.clear();
    auto found = spilled_.find(name);
    if (found != spilled_.end()) {
        const bool ok = unspill(found->second, rows);
        spilled_.erase(found);
        return ok;
    }
    std::vector<SiteRow> ahead;
    while (pending_) {
        if (pending_name_ == name)
            return read_sequence(rows);
        const std::string other = pending_name_;
        if (!read_sequence(ahead) || !spill(other, ahead))
            return false;
    }
    return true;
}

}  // namespace zelvar
