/*
 * Drives two report files through one order of calls: open, truncate, take for each block, then
 * close.
 */
#include "app/report_files.h"

namespace zelvar {

std::string ReportFiles::open(const std::string& bases_path, const std::string& regions_path)
{
    if (!bases_.open(bases_path))
        return bases_.error();
    if (!regions_.open(regions_path))
        return regions_.error();
    return "";
}

std::string ReportFiles::truncate()
{
    if (!bases_.truncate())
        return bases_.error();
    if (!regions_.truncate())
        return regions_.error();
    return "";
}

bool ReportFiles::take(const BlockDone& done)
{
    // Both writes are made before the results are joined, so a failed bases write does not keep
    // the block from the regions report.
    const bool bases_written = bases_.write(done.out.bases);
    const bool regions_written = regions_.write(done.out.regions);
    return bases_written && regions_written;
}

std::vector<std::string> ReportFiles::close()
{
    std::vector<std::string> reasons;
    // A failure here does not skip the second close.
    if (!bases_.close())
        reasons.push_back(bases_.error());
    if (!regions_.close())
        reasons.push_back(regions_.error());
    return reasons;
}

}  // namespace zelvar
