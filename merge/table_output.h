// The merged table's destination: standard output ("-") or a file, written
// as BGZF when its name ends in ".gz". A file goes through the safe writer of
// io/ (a temporary file beside it, renamed only when complete; a link or
// device written through), so a failed merge leaves nothing half-written.
// Standard output cannot be taken back: its bytes wait in an unnamed
// temporary file and are copied out by commit(), so that every input is
// read once (a pipe can be read only once) and a bad line still stops the
// merge before a byte is written.
#ifndef ZELVAR_MERGE_TABLE_OUTPUT_H
#define ZELVAR_MERGE_TABLE_OUTPUT_H

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "io/safe_file.h"

namespace zelvar {

class TableOutput {
public:
    TableOutput() = default;
    TableOutput(const TableOutput&) = delete;
    TableOutput& operator=(const TableOutput&) = delete;
    ~TableOutput();

    // False with error() set when the file cannot be created.
    bool open(const std::string& path);
    bool write(std::string_view text);
    // Flushes, closes and moves the file into place (copies the table out,
    // for standard output).
    bool commit();
    // Removes the unfinished file.
    void discard();
    // Whether commit() has begun to write standard output.
    bool began_stdout() const { return began_stdout_; }

    // The file the name holds now, for the file guard (unknown for a new
    // name and for standard output).
    FileIdentity target() const { return file_ ? file_->target() : FileIdentity(); }

    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& reason);

    std::string path_;
    std::unique_ptr<SafeFile> file_;
    bool to_stdout_ = false;
    FILE* held_ = nullptr;  // the table for standard output, until commit()
    bool began_stdout_ = false;
    std::string error_;
};

}  // namespace zelvar

#endif
