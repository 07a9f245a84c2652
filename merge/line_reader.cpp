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

int LineReader::next(std::string_view& line)
{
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
    line = line_;
    return 1;
}

}  // namespace zelvar
