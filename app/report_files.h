// The two report files of a run: both opened (and checked by the file guard
// against the input and each other) before either is emptied; written block
// by block; closed with every write checked.
#ifndef ZELVAR_APP_REPORT_FILES_H
#define ZELVAR_APP_REPORT_FILES_H

#include <string>
#include <vector>

#include "app/block_subscriber.h"
#include "io/output_file.h"

namespace zelvar {

class ReportFiles : public BlockSubscriber {
public:
    // Opens both reports without emptying them. The reason when one cannot
    // be opened, or "".
    std::string open(const std::string& bases_path, const std::string& regions_path);

    const OutputFile& bases() const { return bases_; }
    const OutputFile& regions() const { return regions_; }

    // Empties both so that writing can begin; the reason when it fails.
    std::string truncate();

    // Appends the block's lines to each report; false once a write failed.
    bool take(const BlockDone& done) override;

    // Closes both; the reason of each report that failed, none when both
    // were written in full.
    std::vector<std::string> close();

private:
    OutputFile bases_, regions_;
};

}  // namespace zelvar

#endif
