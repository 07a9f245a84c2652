// The merged table's destination: standard output ("-") or a file, written
// as BGZF when its name ends in ".gz". A file goes through the safe writer of
// io/ (a temporary file beside it, renamed only when complete; a link or
// device written through), so a failed merge leaves nothing half-written. A
// discarding output checks a merge without writing.
#ifndef ZELVAR_MERGE_TABLE_OUTPUT_H
#define ZELVAR_MERGE_TABLE_OUTPUT_H

#include <memory>
#include <string>
#include <string_view>

#include "io/safe_file.h"

namespace zelvar {

class TableOutput {
public:
    TableOutput() = default;  // discards everything
    TableOutput(const TableOutput&) = delete;
    TableOutput& operator=(const TableOutput&) = delete;
    ~TableOutput();

    // False with error() set when the file cannot be created.
    bool open(const std::string& path);
    bool write(std::string_view text);
    // Flushes, closes and moves the file into place.
    bool commit();
    // Removes the unfinished file.
    void discard();

    // The file the name holds now, for the file guard (unknown for a new
    // name and for standard output).
    FileIdentity target() const { return file_ ? file_->target() : FileIdentity(); }

    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& reason);

    std::string path_;
    std::unique_ptr<SafeFile> file_;
    bool to_stdout_ = false;
    std::string error_;
};

}  // namespace zelvar

#endif
