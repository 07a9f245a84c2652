#include "data/data_loader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/console.h"
#include "data/read_count.h"

namespace zelvar {

void split(std::vector<std::string>& out, const std::string& text)
{
    out.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos)
            comma = text.size();
        out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
}

static std::string quoted_fields(const std::string& meth_field, const std::string& unmeth_field)
{
    return "\"" + meth_field + " " + unmeth_field + "\" is parsed as ";
}

bool parse_counts(std::vector<float>& meth, std::vector<float>& unmeth,
                  const std::string& meth_field, const std::string& unmeth_field)
{
    meth.clear();
    unmeth.clear();
    std::vector<std::string> mt, ut;
    split(mt, meth_field);
    split(ut, unmeth_field);
    const size_t k = std::min(mt.size(), ut.size());
    bool clean = mt.size() == ut.size();
    for (size_t i = 0; i < k; ++i) {
        if (mt[i].empty() || ut[i].empty()) {
            clean = false;
            continue;
        }
        const float m = static_cast<float>(std::strtod(mt[i].c_str(), nullptr));
        const float u = static_cast<float>(std::strtod(ut[i].c_str(), nullptr));
        if (m < 0 || u < 0 || (round(m) == 0 && round(u) == 0)) {
            clean = false;
            continue;
        }
        meth.push_back(m);
        unmeth.push_back(u);
    }
    if (meth.empty()) {
        progress(quoted_fields(meth_field, unmeth_field) + "an empty line");
        return false;
    }
    if (!clean) {
        std::string kept_meth, kept_unmeth;
        join(kept_meth, meth);
        join(kept_unmeth, unmeth);
        progress(quoted_fields(meth_field, unmeth_field) + "\"" + kept_meth + " " + kept_unmeth + "\"");
    }
    return true;
}

// The next whitespace-separated word of line from pos on; empty at the end.
static std::string next_word(const std::string& line, size_t& pos)
{
    while (pos < line.size() && std::isspace(static_cast<unsigned char>(line[pos])))
        ++pos;
    const size_t start = pos;
    while (pos < line.size() && !std::isspace(static_cast<unsigned char>(line[pos])))
        ++pos;
    return line.substr(start, pos - start);
}

// A position is a plain unsigned decimal that fits 32 bits; anything else
// (a sign, trailing text, overflow) is unreadable rather than wrapped.
static bool parse_position(const std::string& word, uint32_t& position)
{
    if (word.empty() || word.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > UINT32_MAX)
        return false;
    position = static_cast<uint32_t>(value);
    return true;
}

// Splits a line into the name, the position and the four count fields; once
// one field cannot be read, the following ones stay empty.
void DataLoader::read_line(const std::string& line, std::string fields[4])
{
    size_t pos = 0;
    nm_ = next_word(line, pos);
    if (nm_.empty() || !parse_position(next_word(line, pos), p_))
        return;
    for (int f = 0; f < 4; ++f) {
        fields[f] = next_word(line, pos);
        if (fields[f].empty())
            return;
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
    p_ = 0;
    pre_p_ = 0;
    init_ = true;
    held_ = false;
}

bool DataLoader::load_mb(std::string& name, std::vector<uint32_t>& positions, CountTable& meth1,
                         CountTable& unmeth1, CountTable& meth2, CountTable& unmeth2,
                         std::istream& in, uint32_t separate)
{
    if ((in.eof() || in.fail()) && !held_) {
        reset_state();
        return false;
    }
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
        progress("new sequence: " + name);
    }
    held_ = false;

    std::string line;
    while (std::getline(in, line)) {
        std::string fields[4];
        read_line(line, fields);
        if (!parse_counts(m1_, u1_, fields[0], fields[1]))
            continue;
        if (!parse_counts(m2_, u2_, fields[2], fields[3]))
            continue;
        if (init_) {
            name = nm_;
            init_ = false;
            progress("new sequence: " + name);
        } else if (nm_ != pre_nm_ || p_ - pre_p_ > separate) {
            held_ = true;
            return true;
        }
        pre_nm_ = nm_;
        positions.push_back(p_);
        pre_p_ = p_;
        meth1.push_back(m1_);
        unmeth1.push_back(u1_);
        meth2.push_back(m2_);
        unmeth2.push_back(u2_);
    }
    return true;
}

std::unique_ptr<MethylList> DataLoader::get(uint32_t separate)
{
    std::string name;
    std::vector<uint32_t> positions;
    CountTable meth1, unmeth1, meth2, unmeth2;
    if (!load_mb(name, positions, meth1, unmeth1, meth2, unmeth2, *stream, separate))
        return nullptr;
    return std::unique_ptr<MethylList>(
        new MethylList(name, positions, meth1, unmeth1, meth2, unmeth2));
}

}  // namespace zelvar
