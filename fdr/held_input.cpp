/*
 * Feeds input text to a reader through stream buffers that copy it, count its samples or rewrite
 * its lines on the way. The sample counts come first: regroup_line() lays both groups' counts out
 * in one row of n1 + n2 columns, so n1 and n2 must already cover the longest lists of the same
 * input. The rewriting buffer pulls lines from the held text or from a source stream, hands them
 * to rewrite(), and serves the result in batches.
 */
#include "fdr/held_input.h"

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

#include "data/data_loader.h"

namespace zelvar {

CopyingBuffer::int_type CopyingBuffer::underflow()
{
    const std::streamsize n = source_->sgetn(data_, sizeof data_);
    if (n <= 0)
        return traits_type::eof();
    // The whole chunk is copied as it is fetched, so the copy can run ahead of what the reader has
    // taken.
    copy_.append(data_, static_cast<size_t>(n));
    setg(data_, data_, data_ + n);
    // to_int_type keeps a byte of value 0xFF apart from the end-of-file mark.
    return traits_type::to_int_type(data_[0]);
}

bool six_fields(const std::string& line, std::string f[6])
{
    std::istringstream in(line);
    for (int k = 0; k < 6; ++k)
        if (!(in >> f[k]))
            return false;
    return true;
}

namespace {

template <typename Visit>
void for_each_line(const std::string& text, Visit visit)
{
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        visit(text.substr(at, end - at));
        // Text that ends in a newline yields no extra empty line, since the next start then equals
        // the size.
        at = end + 1;
    }
}

}  // namespace

void count_line_samples(HeldInput& held, const std::string& line)
{
    std::string f[6];
    if (!six_fields(line, f))
        return;
    std::vector<std::string> tokens;
    for (int k = 2; k < 6; ++k) {
        split(tokens, f[k]);
        // Fields 2 and 3 belong to group 1, 4 and 5 to group 2; lists of 3 and 4 entries in fields
        // 2 and 3 raise n1 to 4.
        uint32_t& n = k < 4 ? held.n1 : held.n2;
        n = std::max(n, static_cast<uint32_t>(tokens.size()));
    }
}

void count_samples(HeldInput& held)
{
    // count_line_samples() only ever raises the counts, so old values must go first.
    held.n1 = held.n2 = 0;
    for_each_line(held.text, [&](const std::string& line) { count_line_samples(held, line); });
}

// Counts every line that ends in this chunk; the last line of the input
// once the source has ended.
SampleCountingBuffer::int_type SampleCountingBuffer::underflow()
{
    const std::streamsize n = source_->sgetn(data_, sizeof data_);
    if (n <= 0) {
        // A last line without a newline is counted only here, so the counts are complete only once
        // the reader has reached the end of the source.
        if (!line_.empty())
            count_line_samples(counts_, line_);
        line_.clear();
        return traits_type::eof();
    }
    const char* at = data_;
    const char* const end = data_ + n;
    for (const char* newline;
         (newline = static_cast<const char*>(std::memchr(at, '\n', static_cast<size_t>(end - at))));
         at = newline + 1) {
        // line_ may already hold the start of this line from the chunk before.
        line_.append(at, newline);
        count_line_samples(counts_, line_);
        line_.clear();
    }
    line_.append(at, end);
    setg(data_, data_, data_ + n);
    return traits_type::to_int_type(data_[0]);
}

void regroup_line(const HeldInput& held, const Relabelling& r, const std::string& line,
                  std::string& out)
{
    std::string f[6];
    if (!six_fields(line, f)) {
        out += line;
        out += '\n';
        return;
    }
    const uint32_t n = held.n1 + held.n2;
    // Samples that the line does not list keep -1. The lists must be no longer than held.n1 and
    // held.n2, or they would run into the other group's columns or past the end.
    std::vector<std::string> meth(n, "-1"), unmeth(n, "-1"), tokens;
    for (int g = 0; g < 2; ++g) {
        // With n1 = 3, the second sample of group 2 lands in column 4, the numbering that r.group1
        // and r.group2 use.
        const uint32_t first = g == 0 ? 0 : held.n1;
        split(tokens, f[2 + 2 * g]);
        for (size_t k = 0; k < tokens.size(); ++k)
            meth[first + k] = tokens[k];
        split(tokens, f[3 + 2 * g]);
        for (size_t k = 0; k < tokens.size(); ++k)
            unmeth[first + k] = tokens[k];
    }
    const auto append_group = [&](const std::vector<uint32_t>& samples,
                                  const std::vector<std::string>& values) {
        out += '\t';
        for (size_t k = 0; k < samples.size(); ++k) {
            if (k)
                out += ',';
            // An empty (missing) count at the end of a list would vanish.
            out += values[samples[k]].empty() ? "-1" : values[samples[k]];
        }
    };
    out += f[0];
    out += '\t';
    out += f[1];
    append_group(r.group1, meth);
    append_group(r.group1, unmeth);
    append_group(r.group2, meth);
    append_group(r.group2, unmeth);
    out += '\n';
}

std::string regroup(const HeldInput& held, const Relabelling& r)
{
    std::string out;
    for_each_line(held.text, [&](const std::string& line) { regroup_line(held, r, line, out); });
    return out;
}

// Lines end at a newline, and the input's last line at its end, whether
// they come from the held copy or from the source.
bool LineRewritingBuffer::next_line(std::string& line)
{
    if (source_)
        return static_cast<bool>(std::getline(*source_, line));
    const std::string& text = held_.text;
    if (at_ >= text.size())
        return false;
    size_t end = text.find('\n', at_);
    if (end == std::string::npos)
        end = text.size();
    line.assign(text, at_, end - at_);
    at_ = end + 1;
    return true;
}

LineRewritingBuffer::int_type LineRewritingBuffer::underflow()
{
    // The reader has used up the last batch by now, so its storage can be filled anew.
    line_.clear();
    // A batch of lines at a time keeps the calls few.
    while (line_.size() < (1 << 16) && next_line(original_))
        rewrite(original_, line_);
    // The loop leaves an empty batch only when no input line was left.
    if (line_.empty())
        return traits_type::eof();
    setg(&line_[0], &line_[0], &line_[0] + line_.size());
    return traits_type::to_int_type(line_[0]);
}

}  // namespace zelvar
