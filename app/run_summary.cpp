/*
 * Collects the counts of a run and turns them into the closing report on standard error. Blocks
 * arrive one by one through take(), which passes them to add_block(), while the input totals and
 * layout notes are set as a whole. lines() formats the counts as they stand when it is called, so
 * it belongs after the last block. The counters are plain integers changed without a lock, so
 * calls that add blocks must not overlap.
 */
#include "app/run_summary.h"

#include <cstdio>
#include <sys/resource.h>

#include "io/console.h"

namespace zelvar {

// The extern declaration in the header gives this constant external linkage; a const pointer would
// otherwise be local to this file.
const char* const kSummaryPrefix = "[zelvar] ";

void RunSummary::print_layout_warnings() const
{
    for (const LayoutNotes::Named& n : layout_.named) {
        // kinds is a set of bits, so one line can have both faults; the two phrases are then
        // joined by " and ".
        const bool leading = n.kinds & LayoutNotes::kLeadingSpace;
        const bool extra = n.kinds & LayoutNotes::kExtraFields;
        stderr_line("warning: line " + std::to_string(n.line_number) + " of the input " +
                    (leading ? "starts with white space (is its first field missing?)" : "") +
                    (leading && extra ? " and " : "") +
                    (extra ? "holds more than six fields (the rest is ignored)" : "") +
                    "; it is read as it stands");
    }
    if (layout_.lines > 0)
        stderr_line("warning: " + std::to_string(layout_.lines) +
                    (layout_.lines == 1 ? " line of the input starts with white space or holds"
                                        : " lines of the input start with white space or hold") +
                    " more than six fields");
}

void RunSummary::set_input(uint64_t sites_read, uint64_t lines_skipped)
{
    // These replace the earlier totals, unlike add_block(), which accumulates.
    sites_read_ = sites_read;
    lines_skipped_ = lines_skipped;
}

void RunSummary::add_block(const BlockOutput& block)
{
    if (block.modelled) {
        ++modelled_;
        modelled_sites_ += block.sites;
        up_ += block.up_regions;
        down_ += block.down_regions;
    } else {
        ++skipped_;
        skipped_sites_ += block.sites;
        // The first block with a given reason creates its entry with zero counts. The reason text
        // is the key, so differently worded reasons are counted apart.
        Skipped& reason = reasons_[block.skip_reason];
        ++reason.blocks;
        reason.sites += block.sites;
    }
}

static double seconds(const timeval& t)
{
    // 2 s and 500000 µs give 2.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

std::vector<std::string> RunSummary::lines() const
{
    std::vector<std::string> out;
    char buf[256];
    out.push_back("sites read: " + std::to_string(sites_read_) + " in " +
                  std::to_string(modelled_ + skipped_) +
                  " blocks; lines skipped: " + std::to_string(lines_skipped_));
    std::snprintf(buf, sizeof buf, "blocks modelled: %llu (%llu sites)",
                  static_cast<unsigned long long>(modelled_),
                  static_cast<unsigned long long>(modelled_sites_));
    // push_back copies the text into a string, so buf can be reused below.
    out.push_back(buf);
    std::string skipped = "blocks skipped: " + std::to_string(skipped_) + " (" +
        std::to_string(skipped_sites_) + " sites)";
    // With no skipped block the map is empty and begin() must not be dereferenced.
    if (!reasons_.empty()) {
        // The most common reason; among equals, the first in text order.
        auto most = reasons_.begin();
        // The strict comparison keeps the earlier of equals: with counts 3, 5 and 5 the second
        // entry wins.
        for (auto it = reasons_.begin(); it != reasons_.end(); ++it)
            if (it->second.blocks > most->second.blocks)
                most = it;
        skipped += "; most common reason: " + most->first + " (" +
            std::to_string(most->second.blocks) + " blocks, " + std::to_string(most->second.sites) +
            " sites)";
    }
    out.push_back(skipped);
    out.push_back("regions written: " + std::to_string(up_) + " UP, " + std::to_string(down_) +
                  " DOWN");
    struct rusage usage;
    // The usage covers all threads of the process, so with several jobs the CPU time can exceed
    // the real time.
    getrusage(RUSAGE_SELF, &usage);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // ru_maxrss is in KiB on Linux.
    std::snprintf(buf, sizeof buf, "real time: %.2f s; CPU time: %.2f s; peak memory: %.1f MiB",
                  wall, seconds(usage.ru_utime) + seconds(usage.ru_stime),
                  static_cast<double>(usage.ru_maxrss) / 1024.0);
    out.push_back(buf);
    for (std::string& line : out)
        line = kSummaryPrefix + line;
    return out;
}

void RunSummary::print() const
{
    for (const std::string& line : lines())
        stderr_line(line);
}

}  // namespace zelvar
