// What the relabellings read: each relabelling of the samples is loaded
// from the same bytes as the observed run, read again from the input file
// when it is a file, or from a copy held in memory when it can be read only
// once (standard input, a pipe).
#ifndef ZELVAR_FDR_HELD_INPUT_H
#define ZELVAR_FDR_HELD_INPUT_H

#include <cstdint>
#include <istream>
#include <streambuf>
#include <string>

#include "fdr/relabel.h"

namespace zelvar {

struct HeldInput {
    std::string text;  // the copy, when one is held
    uint32_t n1 = 0;   // samples of each group: the longest count list of the file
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

// Reads through another stream buffer and counts the samples of every line
// read into n1 and n2, as count_samples() does, without keeping the bytes.
class SampleCountingBuffer : public std::streambuf {
public:
    SampleCountingBuffer(std::streambuf* source, HeldInput& counts)
        : source_(source), counts_(counts)
    {}

protected:
    int_type underflow() override;

private:
    std::streambuf* source_;
    HeldInput& counts_;
    std::string line_;  // the line read up to the end of the last chunk
    char data_[1 << 16];
};

// The longest count lists of each group, over all lines with six fields.
void count_samples(HeldInput& held);

// Widens held.n1 and held.n2 to the count lists of one line.
void count_line_samples(HeldInput& held, const std::string& line);

// One line of the input, regrouped as regroup() does, appended to out.
void regroup_line(const HeldInput& held, const Relabelling& r, const std::string& line,
                  std::string& out);

// The input with its sample columns regrouped: each line's group 1 lists
// become the counts of r.group1, in that order, and group 2's those of
// r.group2. A sample that a line does not list is written as -1,-1, which
// the loader drops like any missing pair; lines without six fields are
// copied unchanged.
std::string regroup(const HeldInput& held, const Relabelling& r);

// The fields of one line as the loader splits them (on spaces and tabs);
// false when it has fewer than six.
bool six_fields(const std::string& line, std::string f[6]);

// The input with each line rewritten as a stream buffer, made a batch of
// lines at a time, so that no second copy of the input is held: the lines
// of held.text, or those of a source stream (the input read again).
class LineRewritingBuffer : public std::streambuf {
public:
    explicit LineRewritingBuffer(const HeldInput& held) : held_(held) {}
    LineRewritingBuffer(std::istream& source, const HeldInput& held) : held_(held), source_(&source)
    {}

protected:
    // Appends the rewritten line, its newline included, to out.
    virtual void rewrite(const std::string& line, std::string& out) = 0;
    int_type underflow() override;

    const HeldInput& held_;

private:
    bool next_line(std::string& line);

    std::istream* source_ = nullptr;
    size_t at_ = 0;         // start of the next line of held_.text
    std::string line_;      // the rewritten lines being read
    std::string original_;  // one line before rewriting
};

// The regrouped input (regroup_line), with held's sample counts.
class RegroupingBuffer : public LineRewritingBuffer {
public:
    RegroupingBuffer(const HeldInput& held, const Relabelling& r) : LineRewritingBuffer(held), r_(r)
    {}
    RegroupingBuffer(std::istream& source, const HeldInput& held, const Relabelling& r)
        : LineRewritingBuffer(source, held), r_(r)
    {}

protected:
    void rewrite(const std::string& line, std::string& out) override
    {
        regroup_line(held_, r_, line, out);
    }

private:
    const Relabelling& r_;
};

}  // namespace zelvar

#endif
