// Input lines read a batch at a time and parsed on several threads: each
// line's name, position and cleaned counts, handed back one line at a time in
// input order. What parsing a line prints is printed once the line is handed
// back, so the console shows what reading the lines one by one would show.
#ifndef ZELVAR_DATA_LINE_BATCH_H
#define ZELVAR_DATA_LINE_BATCH_H

#include <cstdint>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

#include "threads/background_task.h"

namespace zelvar {

// Lines read as they stand although their layout hints at a mistake: one that
// starts with white space (is its first field missing?) or holds more than six
// fields (the rest is ignored). The first few are kept with their numbers.
struct LayoutNotes {
    enum : uint8_t { kLeadingSpace = 1, kExtraFields = 2 };
    static constexpr size_t kNamed = 3;
    uint64_t lines = 0;  // such lines in all
    struct Named {
        uint64_t line_number;
        uint8_t kinds;
    };
    std::vector<Named> named;  // the first kNamed of them
};

struct ParsedLine {
    std::string_view text;  // the whole line, without its newline
    std::string_view name;
    uint32_t position = 0;
    bool kept = false;                  // a readable position and a kept pair in both groups
    bool lone_carriage_return = false;  // a carriage return before the line's last byte
    uint32_t part = 0;                  // the part whose buffers hold its values and messages
    uint32_t first = 0;                 // meth1, unmeth1, meth2, unmeth2 from here in the part
    uint32_t first_sample = 0;          // with sample_index: both groups' samples from here
    uint32_t samples[2] = {0, 0};       // kept pairs of each group
    uint32_t message_begin = 0, message_end = 0;
    uint8_t layout = 0;  // LayoutNotes kinds
};

class LineBatch {
public:
    // The --jobs threads a batch is parsed on. With more than one, the next
    // batch is read and parsed while the lines of this one are handed back.
    const uint32_t jobs;

    // Each kept pair's index in its group's lists is kept beside its counts.
    const bool sample_index;

    explicit LineBatch(uint32_t jobs = 1, bool sample_index = false)
        : jobs(jobs), sample_index(sample_index)
    {}
    LineBatch(const LineBatch&) = delete;
    LineBatch& operator=(const LineBatch&) = delete;
    ~LineBatch();

    // The next line of in, or null once in is exhausted. The line and its
    // views stay valid until the next call. The messages of the lines handed
    // back are printed by print_messages() or before the next batch is read.
    const ParsedLine* next(std::istream& in);

    // Prints the messages of the lines handed back so far; called before
    // anything else is printed.
    void print_messages();

    // True when every line read from in has been handed back and in has
    // ended.
    bool exhausted(const std::istream& in) const
    {
        return !reader_.running() && next_ == current_->lines.size() && (in.eof() || in.fail());
    }

    // The lines handed back so far whose layout hints at a mistake.
    const LayoutNotes& layout_notes() const { return layout_notes_; }

    // The kept counts of a line: meth then unmeth of group g.
    const float* meth(const ParsedLine& line, uint32_t g) const;
    const float* unmeth(const ParsedLine& line, uint32_t g) const;
    // With sample_index: the index in its group's lists of each kept pair.
    const uint32_t* samples(const ParsedLine& line, uint32_t g) const;

    // Forgets every line read, as for a new input.
    void clear();

private:
    struct Part {
        std::vector<float> values;
        std::vector<uint32_t> samples;
        std::string messages;
    };

    // The bytes of one batch and its parsed lines.
    struct Batch {
        std::string text;  // the batch's whole lines, then the start of the next line
        size_t whole = 0;  // bytes of text in the batch's whole lines
        std::vector<ParsedLine> lines;
        std::vector<Part> parts;
    };

    bool advance(std::istream& in);
    void start_reading(std::istream& in);
    void finish_reading();
    void read_batch(Batch& batch, std::istream& in, uint32_t jobs) const;
    void parse(Batch& batch, size_t first, size_t last, uint32_t part) const;
    void queue_messages(const ParsedLine& line);
    void warn_lone_carriage_return();

    Batch batches_[2];
    Batch* current_ = &batches_[0];  // the batch whose lines are handed back
    Batch* ahead_ = &batches_[1];    // the batch read next
    size_t next_ = 0;                // the current batch's next line

    // The work reading ahead_. While it runs, nothing else touches the input.
    BackgroundTask reader_;

    // Messages of lines handed back and not yet printed: consecutive lines'
    // messages lie end to end in their part and are printed in one piece.
    uint32_t queued_part_ = 0, queued_begin_ = 0, queued_end_ = 0;

    uint64_t line_number_ = 0;  // of the line handed back last
    bool warned_carriage_return_ = false;
    LayoutNotes layout_notes_;
};

}  // namespace zelvar

#endif
