#include "data/line_batch.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include "data/data_loader.h"
#include "io/console.h"
#include "threads/parallel_parts.h"

namespace zelvar {

// Bytes read for one batch: large enough to share out, small beside the
// loaded data.
constexpr size_t kBatchBytes = 1 << 20;

// Below this many lines, a batch is parsed on one thread.
constexpr size_t kParallelLines = 512;

static bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The next whitespace-separated word of line from pos on; empty at the end.
static std::string_view next_word(std::string_view line, size_t& pos)
{
    while (pos < line.size() && is_space(line[pos]))
        ++pos;
    const size_t start = pos;
    while (pos < line.size() && !is_space(line[pos]))
        ++pos;
    return line.substr(start, pos - start);
}

// The line as shown in a message: long lines are cut.
static std::string shown(std::string_view line)
{
    const size_t kShown = 200;
    if (line.size() <= kShown)
        return std::string(line);
    return std::string(line.substr(0, kShown)) + "...";
}

// Splits a line into the name, the position and the four count fields; false
// after its message when the line has a name but no readable position. Once
// one field cannot be read, the following ones stay empty.
static bool read_fields(ParsedLine& line, std::string_view fields[4])
{
    size_t pos = 0;
    line.name = next_word(line.text, pos);
    if (line.name.empty())
        return true;
    if (is_space(line.text[0]))
        line.layout |= LayoutNotes::kLeadingSpace;
    if (!parse_position(next_word(line.text, pos), line.position)) {
        progress("\"" + shown(line.text) + "\" is skipped: its position cannot be read");
        return false;
    }
    for (int f = 0; f < 4; ++f) {
        fields[f] = next_word(line.text, pos);
        if (fields[f].empty())
            return true;
    }
    if (!next_word(line.text, pos).empty())
        line.layout |= LayoutNotes::kExtraFields;
    return true;
}

const float* LineBatch::meth(const ParsedLine& line, uint32_t g) const
{
    return current_->parts[line.part].values.data() + line.first +
        (g == 0 ? 0 : 2 * line.samples[0]);
}

const float* LineBatch::unmeth(const ParsedLine& line, uint32_t g) const
{
    return meth(line, g) + line.samples[g];
}

const uint32_t* LineBatch::samples(const ParsedLine& line, uint32_t g) const
{
    return current_->parts[line.part].samples.data() + line.first_sample +
        (g == 0 ? 0 : line.samples[0]);
}

LineBatch::~LineBatch()
{
    try {
        reader_.wait();
    } catch (...) {
        // The input is given up on; its failure was or will not be told.
    }
}

void LineBatch::clear()
{
    try {
        reader_.wait();
    } catch (...) {
        // A new input: what went wrong with the last one no longer matters.
    }
    for (Batch& batch : batches_) {
        batch.text.clear();
        batch.whole = 0;
        batch.lines.clear();
    }
    next_ = 0;
    queued_part_ = queued_begin_ = queued_end_ = 0;
    line_number_ = 0;
    warned_carriage_return_ = false;
    layout_notes_ = LayoutNotes();
}

void LineBatch::print_messages()
{
    if (queued_begin_ < queued_end_)
        console_text(std::string_view(current_->parts[queued_part_].messages)
                         .substr(queued_begin_, queued_end_ - queued_begin_));
    queued_begin_ = queued_end_ = 0;
}

void LineBatch::queue_messages(const ParsedLine& line)
{
    if (line.message_begin == line.message_end)
        return;
    if (line.part != queued_part_ || line.message_begin != queued_end_) {
        print_messages();
        queued_part_ = line.part;
        queued_begin_ = line.message_begin;
    }
    queued_end_ = line.message_end;
}

// A carriage return inside a line: old Mac line ends make the whole file
// one line. Told once per input.
void LineBatch::warn_lone_carriage_return()
{
    if (warned_carriage_return_)
        return;
    warned_carriage_return_ = true;
    print_messages();
    stderr_line("warning: line " + std::to_string(line_number_) +
                " of the input holds a carriage return that does not end a line "
                "(old Mac line ends?); lines must end in a newline");
}

// Cleans one group's fields and appends its kept pairs to the part, and
// their indices when `index` is given.
static bool take_group(std::vector<float>& values, std::vector<float>& meth,
                       std::vector<float>& unmeth, std::string_view meth_field,
                       std::string_view unmeth_field, uint32_t& samples,
                       std::vector<uint32_t>* index, std::vector<uint32_t>& kept)
{
    if (!parse_counts(meth, unmeth, meth_field, unmeth_field, index ? &kept : nullptr))
        return false;
    values.insert(values.end(), meth.begin(), meth.end());
    values.insert(values.end(), unmeth.begin(), unmeth.end());
    if (index)
        index->insert(index->end(), kept.begin(), kept.end());
    samples = static_cast<uint32_t>(meth.size());
    return true;
}

// Parses lines first to last of the batch into one of its parts; their
// messages are captured in the order the lines come.
void LineBatch::parse(Batch& batch, size_t first, size_t last, uint32_t index) const
{
    Part& part = batch.parts[index];
    part.values.clear();
    part.samples.clear();
    std::vector<uint32_t>* samples = sample_index ? &part.samples : nullptr;
    std::vector<float> meth, unmeth;
    std::vector<uint32_t> kept;
    ConsoleCapture capture;
    for (size_t i = first; i < last; ++i) {
        ParsedLine& line = batch.lines[i];
        const std::string_view text = line.text;
        line.lone_carriage_return =
            !text.empty() && std::memchr(text.data(), '\r', text.size() - 1) != nullptr;
        line.part = index;
        line.first = static_cast<uint32_t>(part.values.size());
        line.first_sample = static_cast<uint32_t>(part.samples.size());
        line.message_begin = static_cast<uint32_t>(capture.text().size());
        std::string_view fields[4];
        line.kept = read_fields(line, fields) &&
            take_group(part.values, meth, unmeth, fields[0], fields[1], line.samples[0], samples,
                       kept) &&
            take_group(part.values, meth, unmeth, fields[2], fields[3], line.samples[1], samples,
                       kept);
        line.message_end = static_cast<uint32_t>(capture.text().size());
    }
    part.messages = capture.take();
}

// Makes text size bytes long; false when memory runs out.
static bool grow(std::string& text, size_t size)
{
    try {
        text.resize(size);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Reads on from the start of a line that the batch holds until it holds a
// whole line or in ends, then parses its lines on the threads. A last line without a
// newline is a line, as for getline.
void LineBatch::read_batch(Batch& batch, std::istream& in, uint32_t jobs) const
{
    std::string& text = batch.text;
    batch.whole = 0;
    for (;;) {
        const size_t held = text.size();  // holds no newline
        if (in && !grow(text, held + kBatchBytes)) {
            // As for getline: a line that does not fit in memory marks the
            // stream bad, which the input file reports with its name.
            in.setstate(std::ios::badbit);
            std::string().swap(text);
            break;
        }
        if (in) {
            in.read(&text[held], kBatchBytes);
            text.resize(held + static_cast<size_t>(in.gcount()));
        }
        const size_t newline = std::string_view(text).substr(held).rfind('\n');
        if (newline != std::string_view::npos) {
            batch.whole = held + newline + 1;
            break;
        }
        if (!in) {
            batch.whole = text.size();
            break;
        }
    }
    const std::string_view whole = std::string_view(text).substr(0, batch.whole);
    batch.lines.clear();
    for (size_t start = 0; start < whole.size();) {
        const size_t end = std::min(whole.find('\n', start), whole.size());
        batch.lines.emplace_back();
        batch.lines.back().text = whole.substr(start, end - start);
        start = end + 1;
    }
    const size_t n = batch.lines.size();
    const size_t parts = jobs > 1 && n >= kParallelLines ? 2 * size_t(jobs) : 1;
    if (batch.parts.size() < parts)
        batch.parts.resize(parts);
    run_parts(parts > 1, parts, parts, [&](size_t first, size_t last) {
        for (size_t p = first; p < last; ++p)
            parse(batch, n * p / parts, n * (p + 1) / parts, static_cast<uint32_t>(p));
    });
}

// The batch after the current one starts with the current one's unfinished
// line and is read beside the calling thread when there are threads to share.
void LineBatch::start_reading(std::istream& in)
{
    ahead_->text.assign(current_->text, current_->whole, std::string::npos);
    ahead_->whole = 0;
    if (jobs < 2) {
        read_batch(*ahead_, in, 1);
        return;
    }
    reader_.start([this, &in, jobs = jobs] { read_batch(*ahead_, in, jobs); });
}

void LineBatch::finish_reading()
{
    reader_.wait();
}

// Makes the batch read ahead the current one; false when it holds no line.
bool LineBatch::advance(std::istream& in)
{
    print_messages();
    if (!reader_.running())
        start_reading(in);
    finish_reading();
    std::swap(current_, ahead_);
    next_ = 0;
    if (current_->lines.empty())
        return false;
    if (jobs > 1 && in)
        start_reading(in);
    return true;
}

const ParsedLine* LineBatch::next(std::istream& in)
{
    if (next_ == current_->lines.size() && !advance(in))
        return nullptr;
    const ParsedLine& line = current_->lines[next_++];
    ++line_number_;
    if (line.lone_carriage_return)
        warn_lone_carriage_return();
    if (line.layout != 0 && layout_notes_.lines++ < LayoutNotes::kNamed)
        layout_notes_.named.push_back({line_number_, line.layout});
    queue_messages(line);
    return &line;
}

}  // namespace zelvar
