/*
 * Lines come from the stream through next(), which while holding also stores a copy in held_. The
 * order is open(), hold(), then held() or next() to look ahead, then replay(); after that next()
 * serves the stored lines first and goes on with the stream where it stopped.
 */
#include "merge/line_reader.h"

namespace zelvar {

bool LineReader::open(const std::string& path)
{
    path_ = path;
    if (input_.open(path))
        return true;
    error_ = input_.error();
    return false;
}

void LineReader::hold()
{
    holding_ = true;
    held_.clear();
    held_from_ = line_number_;
}

void LineReader::replay()
{
    holding_ = false;
    replaying_ = true;
    replayed_ = 0;
    line_number_ = held_from_;
}

int LineReader::held(size_t index, std::string_view& line)
{
    while (holding_ && held_.size() <= index) {
        const int got = next(line);
        if (got <= 0)
            return got;
    }
    if (index >= held_.size())
        return 0;
    line = held_[index];
    return 1;
}

int LineReader::next(std::string_view& line)
{
    if (replaying_) {
        if (replayed_ < held_.size()) {
            line = held_[replayed_++];
            ++line_number_;
            return 1;
        }
        replaying_ = false;
        // Ends the views given out for the stored lines, the last replayed one included.
        held_.clear();
    }
    std::istream& in = input_.stream();
    const bool got = static_cast<bool>(std::getline(in, line_));
    // A line cut short by a failed read is no line.
    if (input_.failed()) {
        error_ = input_.error();
        if (line_number_ > 0)
            error_ += " (after line " + std::to_string(line_number_) + ")";
        return -1;
    }
    if (!got)
        return 0;
    if (!line_.empty() && line_.back() == '\r')
        line_.pop_back();
    ++line_number_;
    if (holding_) {
        // line_ is overwritten by the next getline, while a deque keeps its elements in place when
        // it grows at the end.
        held_.push_back(line_);
        line = held_.back();
    } else
        line = line_;
    return 1;
}

}  // namespace zelvar
