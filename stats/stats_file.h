// The fitted statistics as a text file, so that a later run (or many shard
// runs) can skip the fit and model blocks with exactly the same values. Every
// floating-point value is written as a hexadecimal float and read back to the
// same bits; a CRC-32 line at the end catches damage and truncation.
#ifndef ZELVAR_STATS_STATS_FILE_H
#define ZELVAR_STATS_STATS_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "io/file_guard.h"
#include "stats/global_statistics.h"

namespace zelvar {

// Revision of the file layout; a reader accepts only its own.
constexpr uint32_t kStatsFormatRevision = 1;

struct SequenceRun {
    std::string name;
    uint64_t sites;

    bool operator==(const SequenceRun& o) const { return name == o.name && sites == o.sites; }
};

// What shaped a fit: the program version, the options the fit depends on,
// and the input it was made from.
struct FitSettings {
    std::string version;
    uint32_t mixture = 0;
    bool nobeta = false;
    uint32_t iteration = 0;
    uint32_t sample = 0;
    uint32_t separate = 0;  // these two decide which lines the loader keeps
    bool noncpg = false;
    uint64_t sites = 0;  // sites the input held when it was fitted
    std::string input;   // for the reader's information only
    // The input's runs of consecutive sites on one sequence, in input order.
    std::vector<SequenceRun> sequences;
};

// The whole file text for fitted statistics.
std::string format_stats(const FitSettings& fit, const GlobalStatistics& stats);

// Parses a file text. On success fills fit and stats (tables rebuilt,
// emission terms prepared) and returns ""; otherwise returns the reason, and
// stats is left untouched. Weights must be finite, at
// least 0, and each group's (high and low sets together) must sum to 1 within
// 1e-9.
std::string parse_stats(const std::string& text, FitSettings& fit, GlobalStatistics& stats);

// The reason a file fitted with `file` does not fit a run with `run`, or ""
// when it does; with compare_input, the inputs' sequences must agree too.
std::string stats_mismatch(const FitSettings& file, const FitSettings& run, bool compare_input);

// Adds a block of `sites` sites on `name` to the runs of sequences.
void add_sequence_sites(std::vector<SequenceRun>& runs, const std::string& name, uint64_t sites);

// File wrappers: "" or the reason, naming the file. The writer is the safe
// writer of io/ (a killed run leaves no partial file under the name, a
// device or link is written through); the guard sees the file before a byte
// is written.
std::string write_stats_file(const std::string& path, const FitSettings& fit,
                             const GlobalStatistics& stats, FileGuard& guard);
std::string read_stats_file(const std::string& path, FitSettings& fit, GlobalStatistics& stats);

}  // namespace zelvar

#endif
