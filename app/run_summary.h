// The end-of-run summary on standard error: what was read, what was
// modelled and skipped and why, what was written, and what the run cost.
#ifndef ZELVAR_APP_RUN_SUMMARY_H
#define ZELVAR_APP_RUN_SUMMARY_H

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/block_run.h"
#include "app/block_subscriber.h"
#include "data/line_batch.h"

namespace zelvar {

// Every summary line starts with this.
extern const char* const kSummaryPrefix;

class RunSummary : public BlockSubscriber {
public:
    RunSummary() : start_(std::chrono::steady_clock::now()) {}

    void set_input(uint64_t sites_read, uint64_t lines_skipped);
    void set_layout(const LayoutNotes& layout) { layout_ = layout; }

    // Warns on standard error of the input lines whose layout hints at a
    // mistake: the first few by number, then how many there are.
    void print_layout_warnings() const;
    void add_block(const BlockOutput& block);
    bool take(const BlockDone& done) override
    {
        add_block(done.out);
        return true;
    }

    // The summary lines, with the time since construction and the process's
    // CPU time and peak resident memory so far.
    std::vector<std::string> lines() const;
    void print() const;

private:
    std::chrono::steady_clock::time_point start_;
    LayoutNotes layout_;
    uint64_t sites_read_ = 0, lines_skipped_ = 0;
    uint64_t modelled_ = 0, modelled_sites_ = 0;
    uint64_t skipped_ = 0, skipped_sites_ = 0;
    uint64_t up_ = 0, down_ = 0;
    struct Skipped {
        uint64_t blocks = 0, sites = 0;
    };
    std::map<std::string, Skipped> reasons_;  // skipped blocks by reason
};

}  // namespace zelvar

#endif
