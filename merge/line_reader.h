// Reads text lines from a plain, gzip or BGZF file, or from standard input
// ("-"), counting lines for error messages. The lines read after hold() can
// be read again once, after replay(), so that a file's format can be told
// from its first lines before they are parsed, even from a pipe.
#ifndef ZELVAR_MERGE_LINE_READER_H
#define ZELVAR_MERGE_LINE_READER_H

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "io/input_file.h"

namespace zelvar {

class LineReader {
public:
    // False, with the reason in error(), when the file cannot be opened.
    bool open(const std::string& path);
    // 1 with the next line (without its newline), 0 at the end, -1 on a read
    // error (reason in error()).
    int next(std::string_view& line);

    // Keeps every line read from now on.
    void hold();
    // Reads the kept lines again, with their line numbers, then goes on.
    void replay();
    // The line kept at index (0 for the first since hold()), reading on
    // while holding as far as needed: 1 with the line, 0 at the end, -1 on
    // a read error. Kept lines stay in place, so a line given stays valid.
    int held(size_t index, std::string_view& line);

    const std::string& path() const { return path_; }
    size_t line_number() const { return line_number_; }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    InputFile input_;
    std::string line_;
    size_t line_number_ = 0;
    std::string error_;
    bool holding_ = false;
    std::deque<std::string> held_;
    size_t held_from_ = 0;  // line number before the first kept line
    size_t replayed_ = 0;   // kept lines read again so far
    bool replaying_ = false;
};

}  // namespace zelvar

#endif
