// The input held in memory, so that each relabelling of its samples is
// loaded from the same bytes as the observed run without reading the input
// again.
#ifndef ZELVAR_FDR_HELD_INPUT_H
#define ZELVAR_FDR_HELD_INPUT_H

#include <cstdint>
#include <streambuf>
#include <string>

#include "fdr/relabel.h"

namespace zelvar {

struct HeldInput {
    std::string text;
    uint32_t n1 = 0;  // samples of each group: the longest count list of the file
    uint32_t n2 = 0;
};

// Reads through another stream buffer and keeps a copy of every byte read.
class CopyingBuffer : public std::streambuf {
public:
    CopyingBuffer(std::streambuf* source, std::string& copy) : source_(source), copy_(copy) {}

protected:
    int_type underflow() override;

private:
    std::streambuf* source_;
    std::string& copy_;
    char data_[1 << 16];
};

// The longest count lists of each group, over all lines with six fields.
void count_samples(HeldInput& held);

// One line of the input, regrouped as regroup() does, appended to out.
void regroup_line(const HeldInput& held, const Relabelling& r, const std::string& line,
                  std::string& out);

// The input with its sample columns regrouped: each line's group 1 lists
// become the counts of r.group1, in that order, and group 2's those of
// r.group2. A sample that a line does not list is written as -1,-1, which
// the loader drops like any missing pair; lines without six fields are
// copied unchanged.
std::string regroup(const HeldInput& held, const Relabelling& r);

// The regrouped input as a stream buffer, made a batch of lines at a time,
// so that no second copy of the input is held.
class RegroupingBuffer : public std::streambuf {
public:
    RegroupingBuffer(const HeldInput& held, const Relabelling& r) : held_(held), r_(r) {}

protected:
    int_type underflow() override;

private:
    const HeldInput& held_;
    const Relabelling& r_;
    size_t at_ = 0;     // start of the next line of held_.text
    std::string line_;  // the regrouped lines being read
};

}  // namespace zelvar

#endif
