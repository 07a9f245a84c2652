/*
 * Turns the lines a LineBatch hands out into blocks of sites, and holds the text routines that the
 * batch's parser calls back into. Position and count tokens are checked for syntax before
 * conversion, and counts are cleaned in pairs, possibly on several threads at once, so those
 * functions share no mutable state. load_rows then walks the parsed lines in order on the calling
 * thread. A line that ends a block has already been consumed, so it is copied into the loader and
 * opens the block of the next call. Once the input is exhausted and nothing is held, the state is
 * reset for another input.
 */
#include "data/data_loader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "data/read_count.h"
#include "io/console.h"

namespace zelvar {

void split(std::vector<std::string>& out, const std::string& text)
{
    out.clear();
    size_t start = 0;
    // The loop stops once start reaches the end, so "a," yields one token and an empty text none,
    // while "a,,b" yields an empty token in the middle.
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

// A plain range test: unlike std::isdigit it does not depend on the locale and is defined for
// negative char values.
static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the run of digits at the start of s.
static size_t digits(std::string_view s)
{
    size_t n = 0;
    while (n < s.size() && is_digit(s[n]))
        ++n;
    return n;
}

// Walks sign, digits, fraction and exponent in turn and accepts only if that consumes the whole
// token. strtod alone would also take "nan", "inf", "0x1F" or the front of "12abc".
static bool decimal_syntax(std::string_view s)
{
    size_t i = s.size() > 0 && (s[0] == '+' || s[0] == '-') ? 1 : 0;
    const size_t whole = digits(s.substr(i));
    i += whole;
    size_t fraction = 0;
    if (i < s.size() && s[i] == '.') {
        fraction = digits(s.substr(i + 1));
        i += 1 + fraction;
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "+" do not.
    if (whole + fraction == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        const size_t exponent = digits(s.substr(i));
        if (exponent == 0)
            return false;
        i += exponent;
    }
    return i == s.size();
}

bool parse_count(std::string_view token, double& value)
{
    if (!decimal_syntax(token))
        return false;
    // Whole numbers of up to nine digits are exact; the rest goes through strtod.
    if (token.size() <= 9 && digits(token) == token.size()) {
        // Nine digits give at most 999999999, which fits in 32 bits.
        uint32_t n = 0;
        for (char c : token)
            n = n * 10 + static_cast<uint32_t>(c - '0');
        value = static_cast<double>(n);
        return true;
    }
    // strtod needs a terminated string and the token is a view into a longer line, so it is
    // copied: up to 63 characters on the stack, longer ones on the heap.
    char small[64];
    std::string large;
    const char* text;
    if (token.size() < sizeof small) {
        std::memcpy(small, token.data(), token.size());
        small[token.size()] = '\0';
        text = small;
    } else {
        large.assign(token);
        text = large.c_str();
    }
    // A well-formed number can still overflow to infinity, as "1e999" does, and is returned as
    // true; keep_pair's range tests drop it.
    value = std::strtod(text, nullptr);
    return true;
}

bool parse_position(std::string_view word, uint32_t& position)
{
    if (word.empty() || digits(word) != word.size())
        return false;
    // For a word of zeros only, find_first_not_of gives npos; the min turns that into the whole
    // length, the word becomes empty and the position is 0.
    const size_t zeros = std::min(word.find_first_not_of('0'), word.size());
    word.remove_prefix(zeros);
    // Ten digits cannot overflow the 64-bit sum below, so the comparison with UINT32_MAX is
    // reliable; more significant digits are out of range anyway.
    if (word.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : word)
        value = value * 10 + static_cast<uint64_t>(c - '0');
    if (value > UINT32_MAX)
        return false;
    position = static_cast<uint32_t>(value);
    return true;
}

// The number of tokens split() finds in text.
static size_t token_count(std::string_view text)
{
    if (text.empty())
        return 0;
    const size_t commas = static_cast<size_t>(std::count(text.begin(), text.end(), ','));
    // "1,2," has two commas and two tokens; "1,,2" has two commas and three tokens.
    return commas + 1 - (text.back() == ',' ? 1 : 0);
}

// The token that starts at pos, and pos moved past its comma.
static std::string_view next_token(std::string_view text, size_t& pos)
{
    // pos must not lie beyond the end of text, or substr throws. After the last token it does, so
    // callers take no more than token_count tokens.
    const size_t comma = std::min(text.find(',', pos), text.size());
    const std::string_view token = text.substr(pos, comma - pos);
    pos = comma + 1;
    return token;
}

// A value in default stream formatting (%g, six digits). A whole number of
// fewer than seven digits prints as its digits; the rest goes to the stream.
static void append_value(std::string& out, float value)
{
    // The range is tested before the cast, which is undefined for values that do not fit. Negative
    // zero is left to the stream, which prints "-0".
    if (value >= 0 && value < 1e6f && !std::signbit(value) &&
        value == static_cast<float>(static_cast<uint32_t>(value))) {
        // Six digits at most, and to_chars writes no terminator, hence the append by range.
        char digits[8];
        const std::to_chars_result r =
            std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(value));
        out.append(digits, r.ptr);
        return;
    }
    std::ostringstream os;
    os << value;
    out += os.str();
}

// Appends the values to out, separated by commas.
static void append_values(std::string& out, const std::vector<float>& values)
{
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0)
            out.push_back(',');
        append_value(out, values[i]);
    }
}

void join(std::string& out, const std::vector<float>& values)
{
    out.clear();
    append_values(out, values);
}

// The message of a cleaned line: "M U" is parsed as "M' U'", or as an empty
// line when nothing is kept. One buffer per thread serves every message.
static void report_cleaned(std::string_view meth_field, std::string_view unmeth_field,
                           const std::vector<float>& meth, const std::vector<float>& unmeth)
{
    thread_local std::string text;
    text.assign("\"").append(meth_field).append(" ").append(unmeth_field);
    text.append("\" is parsed as ");
    if (meth.empty()) {
        text.append("an empty line");
    } else {
        text.push_back('"');
        append_values(text, meth);
        text.push_back(' ');
        append_values(text, unmeth);
        text.push_back('"');
    }
    progress(text);
}

static bool keep_pair(std::string_view mt, std::string_view ut, float& m, float& u)
{
    double dm = 0, du = 0;
    if (mt.empty() || ut.empty() || !parse_count(mt, dm) || !parse_count(ut, du))
        return false;
    // The bound is tested before narrowing (2^24 + 1 would round to 2^24) and
    // before round(), whose conversion needs a count that fits.
    if (dm > kMaxCount || du > kMaxCount)
        return false;
    m = static_cast<float>(dm);
    u = static_cast<float>(du);
    // Negative counts are ruled out first, so round() sees none. A pair of 0 and 5 is kept, a pair
    // of 0 and 0 dropped.
    return !(m < 0 || u < 0 || (round(m) == 0 && round(u) == 0));
}

bool parse_counts(std::vector<float>& meth, std::vector<float>& unmeth, std::string_view meth_field,
                  std::string_view unmeth_field, std::vector<uint32_t>* samples)
{
    meth.clear();
    unmeth.clear();
    if (samples)
        samples->clear();
    // Pairs are matched by place and the longer list's surplus is ignored. "5,NA,3" with "1,2,0,7"
    // gives k = 3, keeps (5,1) and (3,0) with samples 0 and 2, and is reported.
    const size_t nm = token_count(meth_field), nu = token_count(unmeth_field);
    const size_t k = std::min(nm, nu);
    bool clean = nm == nu;
    size_t pm = 0, pu = 0;
    for (size_t i = 0; i < k; ++i) {
        const std::string_view mt = next_token(meth_field, pm);
        const std::string_view ut = next_token(unmeth_field, pu);
        float m = 0, u = 0;
        if (!keep_pair(mt, ut, m, u)) {
            clean = false;
            continue;
        }
        meth.push_back(m);
        unmeth.push_back(u);
        if (samples)
            samples->push_back(static_cast<uint32_t>(i));
    }
    // Two empty fields have equal lengths and so count as clean; the test for an empty result
    // makes sure they are reported too.
    if (meth.empty() || !clean)
        report_cleaned(meth_field, unmeth_field, meth, unmeth);
    return !meth.empty();
}

// The two overloads let load_rows fill either kind of table with the same code.
static void add_row(CountTable& rows, const float* values, size_t n)
{
    rows.emplace_back(values, values + n);
}

static void add_row(FlatRows& rows, const float* values, size_t n)
{
    rows.append(values, n);
}

// The line's name, position and counts are held over for the next block.
void DataLoader::take(const ParsedLine& line)
{
    // These are copies because the line's views and pointers lead into batch buffers that are
    // reused as reading goes on.
    nm_.assign(line.name);
    p_ = line.position;
    const uint32_t n1 = line.samples[0], n2 = line.samples[1];
    m1_.assign(batch_.meth(line, 0), batch_.meth(line, 0) + n1);
    u1_.assign(batch_.unmeth(line, 0), batch_.unmeth(line, 0) + n1);
    m2_.assign(batch_.meth(line, 1), batch_.meth(line, 1) + n2);
    u2_.assign(batch_.unmeth(line, 1), batch_.unmeth(line, 1) + n2);
    if (settings.sample_index) {
        s1_.assign(batch_.samples(line, 0), batch_.samples(line, 0) + n1);
        s2_.assign(batch_.samples(line, 1), batch_.samples(line, 1) + n2);
    }
}

void DataLoader::reset_state()
{
    nm_.clear();
    pre_nm_.clear();
    m1_.clear();
    u1_.clear();
    m2_.clear();
    u2_.clear();
    s1_.clear();
    s2_.clear();
    p_ = 0;
    pre_p_ = 0;
    init_ = true;
    held_ = false;
    // The notes are saved first, since clearing the batch wipes them.
    layout = batch_.layout_notes();
    batch_.clear();
}

template <typename Rows>
bool DataLoader::load_rows(std::string& name, std::vector<uint32_t>& positions, Rows& meth1,
                           Rows& unmeth1, Rows& meth2, Rows& unmeth2, std::istream& in,
                           uint32_t separate)
{
    // A held line is still a block of its own when the input has run out, so both conditions are
    // needed to finish.
    if (batch_.exhausted(in) && !held_) {
        reset_state();
        return false;
    }
    block_samples_[0].clear();
    block_samples_[1].clear();
    if (init_) {
        name.clear();
        positions.clear();
        meth1.clear();
        unmeth1.clear();
        meth2.clear();
        unmeth2.clear();
    } else {
        // The held-over site opens this block.
        name = nm_;
        pre_nm_ = nm_;
        positions.assign(1, p_);
        pre_p_ = p_;
        meth1.assign(1, m1_);
        unmeth1.assign(1, u1_);
        meth2.assign(1, m2_);
        unmeth2.assign(1, u2_);
        block_samples_[0] = s1_;
        block_samples_[1] = s2_;
        // A held site is counted here, when it enters a block, and not when it was taken.
        ++sites_read;
        progress("new sequence: " + name);
    }
    held_ = false;

    while (const ParsedLine* line = batch_.next(in)) {
        if (!line->kept) {
            ++lines_skipped;
            continue;
        }
        // The distance below is unsigned: position 100 after 150 gives 4294967246, so a step
        // backwards also cuts the block unless separate is that large. With separate at 300, a
        // site at 1300 after 1000 stays and one at 1301 cuts.
        const uint32_t p = line->position;
        if (init_) {
            name.assign(line->name);
            pre_nm_.assign(line->name);
            init_ = false;
            // Queued messages go out first so that the cleaning messages stay in input order with
            // those printed here.
            batch_.print_messages();
            progress("new sequence: " + name);
        } else if (line->name != pre_nm_ || p - pre_p_ > separate) {
            take(*line);
            held_ = true;
            batch_.print_messages();
            return true;
        } else if (settings.skip_close_sites && p - pre_p_ < 2) {
            // pre_p_ stays at the last site added, so of 100, 101 and 102 only 101 is skipped.
            batch_.print_messages();
            progress(
                "skipped " + std::string(line->name) + " " + std::to_string(p) +
                ": less than 2 bases after " + std::to_string(pre_p_) +
                (p == pre_p_ ? " (a repeated line?)" : " (both strands of one CpG? merge them)"));
            ++lines_skipped;
            continue;
        }
        positions.push_back(p);
        pre_p_ = p;
        add_row(meth1, batch_.meth(*line, 0), line->samples[0]);
        add_row(unmeth1, batch_.unmeth(*line, 0), line->samples[0]);
        add_row(meth2, batch_.meth(*line, 1), line->samples[1]);
        add_row(unmeth2, batch_.unmeth(*line, 1), line->samples[1]);
        // Appended line by line like the rows, so that entry i of a group's list belongs to cell i
        // of its rows laid end to end.
        if (settings.sample_index)
            for (uint32_t g = 0; g < 2; ++g)
                block_samples_[g].insert(block_samples_[g].end(), batch_.samples(*line, g),
                                         batch_.samples(*line, g) + line->samples[g]);
        ++sites_read;
    }
    // Reached at the end of the input. If no line was kept at all, the block returned has an empty
    // name and no sites, and the next call returns false.
    batch_.print_messages();
    return true;
}

// Shares the read-ahead and the held line with get(), so calls to the two continue one another and
// should be given the same input.
bool DataLoader::load_mb(std::string& name, std::vector<uint32_t>& positions, CountTable& meth1,
                         CountTable& unmeth1, CountTable& meth2, CountTable& unmeth2,
                         std::istream& in, uint32_t separate)
{
    return load_rows(name, positions, meth1, unmeth1, meth2, unmeth2, in, separate);
}

// As load_mb, the rows laid end to end. load_rows empties its outputs first,
// so the buffers of the last block serve again with their memory.
std::unique_ptr<MethylList> DataLoader::get(uint32_t separate)
{
    FlatRows* r = block_rows_;
    if (!load_rows(block_name_, block_positions_, r[0], r[1], r[2], r[3], *stream, separate))
        return nullptr;
    // Without sample_index the lists are never filled, so null is passed in place of empty ones.
    return std::unique_ptr<MethylList>(
        new MethylList(block_name_, block_positions_, r[0], r[1], r[2], r[3],
                       settings.sample_index ? block_samples_ : nullptr));
}

}  // namespace zelvar
