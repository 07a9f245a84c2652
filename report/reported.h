// A block's lines of both reports as numbers, for the parts of a run that
// use what the reports say (the run summary, the FDR) without reading the
// text back. Each number is the value its text shows, to the digits written,
// so that they agree with the files.
#ifndef ZELVAR_REPORT_REPORTED_H
#define ZELVAR_REPORT_REPORTED_H

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar {

// One line of the per-base report.
struct ReportedSite {
    uint32_t position;
    double level1;  // both groups' levels
    double level2;
    double up;  // posteriors of up, down and no change
    double down;
    double no_change;
};

// One line of the region report.
struct ReportedRegion {
    uint32_t start;
    uint64_t end;  // last position + 1, not wrapped past 2^32 - 1
    bool up;
    double score;
    std::string score_text;  // the score as written
};

struct ReportedBlock {
    std::vector<ReportedSite> sites;
    std::vector<ReportedRegion> regions;
};

// The value a number written as text shows.
double as_written(const std::string& text);

}  // namespace zelvar

#endif
