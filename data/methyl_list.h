// One block of consecutive sites of one sequence, with the read counts of
// every sample of both groups and the per-site sums the later stages reuse.
//
// A whole genome holds millions of sites in about as many blocks of a few
// sites each, so a block keeps its per-site data in flat arrays, one
// allocation for the integers and one for the counts, and its members are
// one-pointer views that read them as [site] or [site][sample]. Totals and
// sums are formed on reading, in single precision and in sample order, the
// same operations as storing them would take.
#ifndef ZELVAR_DATA_METHYL_LIST_H
#define ZELVAR_DATA_METHYL_LIST_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zelvar {

typedef std::vector<std::vector<float> > CountTable;  // [site][sample], as the loader builds it

enum class Cells { meth, unmeth, total };

// The kept samples of one site of one group: methylated or unmethylated
// counts, or their sums. A block whose counts are all small whole numbers
// keeps them in 16 bits (`narrow`); each reads back as the same float.
class SampleRow {
public:
    SampleRow() {}
    SampleRow(const void* meth, const void* unmeth, uint32_t size, Cells kind, bool narrow)
        : meth_(meth), unmeth_(unmeth), size_(size), kind_(kind), narrow_(narrow)
    {}

    uint32_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    float operator[](size_t j) const
    {
        switch (kind_) {
        case Cells::meth: return at(meth_, j);
        case Cells::unmeth: return at(unmeth_, j);
        default: return at(meth_, j) + at(unmeth_, j);
        }
    }
    // The row's values added one by one to 0 in sample order.
    float sum() const
    {
        float s = 0.0f;
        for (uint32_t j = 0; j < size_; ++j)
            s += (*this)[j];
        return s;
    }

private:
    float at(const void* cells, size_t j) const
    {
        if (narrow_)
            return static_cast<float>(static_cast<const uint16_t*>(cells)[j]);
        return static_cast<const float*>(cells)[j];
    }

    const void* meth_ = nullptr;
    const void* unmeth_ = nullptr;
    uint32_t size_ = 0;
    Cells kind_ = Cells::meth;
    bool narrow_ = false;
};

// The arrays of one block: the positions and both groups' row starts in
// one allocation, the counts meth1, unmeth1, meth2, unmeth2 in another:
// floats, or when every count of the block is a whole number from 0 to
// 65535 (not -0) 16-bit integers, half the room (`narrow`). Row r of group
// g spans cells starts(g)[r] to starts(g)[r + 1] of its methylated and its
// unmethylated counts. When the loader is asked for them, each cell's
// sample (its index in its group's lists) follows the row starts, in one
// byte per cell when every index fits, else in four.
struct BlockCells {
    uint32_t sites = 0;
    uint32_t cells[2] = {0, 0};  // kept (site, sample) pairs of each group
    uint8_t sample_bytes = 0;    // 0: no samples recorded
    std::unique_ptr<uint32_t[]> ints;
    std::unique_ptr<float[]> counts;     // null when narrow
    std::unique_ptr<uint16_t[]> narrow;  // null unless narrow

    size_t starts_offset(uint32_t g) const { return sites + g * (sites + 1); }
    size_t samples_offset() const { return sites + 2 * (size_t(sites) + 1); }
    size_t int_count() const
    {
        return samples_offset() + (size_t(cells[0] + cells[1]) * sample_bytes + 3) / 4;
    }
    size_t meth_offset(uint32_t g) const { return g == 0 ? 0 : 2 * size_t(cells[0]); }
    size_t unmeth_offset(uint32_t g) const { return meth_offset(g) + cells[g]; }

    const uint32_t* positions() const { return ints.get(); }
    const uint32_t* starts(uint32_t g) const { return ints.get() + starts_offset(g); }
    size_t count_cells() const { return 2 * (size_t(cells[0]) + cells[1]); }
    const void* cell_at(size_t offset) const
    {
        return narrow ? static_cast<const void*>(narrow.get() + offset)
                      : static_cast<const void*>(counts.get() + offset);
    }

    // The sample of cell `cell` of group g's cells.
    uint32_t sample(uint32_t g, uint32_t cell) const
    {
        const size_t i = (g == 0 ? 0 : size_t(cells[0])) + cell;
        const uint32_t* at = ints.get() + samples_offset();
        return sample_bytes == 1 ? reinterpret_cast<const uint8_t*>(at)[i] : at[i];
    }

    SampleRow row(uint32_t group, uint32_t site, Cells kind) const
    {
        const uint32_t* s = starts(group);
        const uint32_t b = s[site], e = s[site + 1];
        return SampleRow(cell_at(meth_offset(group) + b), cell_at(unmeth_offset(group) + b), e - b,
                         kind, narrow != nullptr);
    }
};

// The sites' positions, read like a const vector.
class SitePositions {
public:
    explicit SitePositions(const BlockCells* cells = nullptr) : cells_(cells) {}
    size_t size() const { return cells_->sites; }
    bool empty() const { return cells_->sites == 0; }
    uint32_t operator[](size_t i) const { return cells_->positions()[i]; }
    uint32_t front() const { return cells_->positions()[0]; }
    uint32_t back() const { return cells_->positions()[cells_->sites - 1]; }
    const uint32_t* begin() const { return cells_->positions(); }
    const uint32_t* end() const { return cells_->positions() + cells_->sites; }

private:
    const BlockCells* cells_;
};

// One group's counts of one kind as [site][sample].
template <uint32_t Group, Cells Kind>
class SampleTable {
public:
    explicit SampleTable(const BlockCells* cells = nullptr) : cells_(cells) {}
    size_t size() const { return cells_->sites; }
    bool empty() const { return cells_->sites == 0; }
    SampleRow operator[](size_t site) const
    {
        return cells_->row(Group, static_cast<uint32_t>(site), Kind);
    }

private:
    const BlockCells* cells_;
};

// One group's per-site sums of one kind as [site].
template <uint32_t Group, Cells Kind>
class SiteSums {
public:
    explicit SiteSums(const BlockCells* cells = nullptr) : cells_(cells) {}
    size_t size() const { return cells_->sites; }
    bool empty() const { return cells_->sites == 0; }
    float operator[](size_t site) const
    {
        return cells_->row(Group, static_cast<uint32_t>(site), Kind).sum();
    }

private:
    const BlockCells* cells_;
};

// Count rows laid end to end as the loader appends them: row r holds
// values[ends[r - 1]] up to values[ends[r]]. The loader fills it as it would
// a CountTable, without an allocation per row.
struct FlatRows {
    std::vector<float> values;
    std::vector<uint32_t> ends;

    // Not an aggregate, so that a braced list names a CountTable.
    FlatRows() {}

    size_t size() const { return ends.size(); }
    void clear()
    {
        values.clear();
        ends.clear();
    }
    void push_back(const std::vector<float>& row) { append(row.data(), row.size()); }
    void append(const float* row, size_t n)
    {
        values.insert(values.end(), row, row + n);
        ends.push_back(static_cast<uint32_t>(values.size()));
    }
    void assign(size_t n, const std::vector<float>& row)
    {
        clear();
        for (size_t i = 0; i < n; ++i)
            push_back(row);
    }
};

struct MethylList {
    std::string name;
    SitePositions positions;
    SampleTable<0, Cells::meth> meth1;
    SampleTable<0, Cells::unmeth> unmeth1;
    SampleTable<0, Cells::total> total1;
    SampleTable<1, Cells::meth> meth2;
    SampleTable<1, Cells::unmeth> unmeth2;
    SampleTable<1, Cells::total> total2;
    SiteSums<0, Cells::meth> meth1_sum;
    SiteSums<0, Cells::unmeth> unmeth1_sum;
    SiteSums<0, Cells::total> total1_sum;
    SiteSums<1, Cells::meth> meth2_sum;
    SiteSums<1, Cells::unmeth> unmeth2_sum;
    SiteSums<1, Cells::total> total2_sum;

    MethylList(const std::string& name, const std::vector<uint32_t>& positions,
               const CountTable& meth1, const CountTable& unmeth1, const CountTable& meth2,
               const CountTable& unmeth2);
    // With `samples`, each group's cells' samples, row after row.
    MethylList(const std::string& name, const std::vector<uint32_t>& positions,
               const FlatRows& meth1, const FlatRows& unmeth1, const FlatRows& meth2,
               const FlatRows& unmeth2, const std::vector<uint32_t>* samples = nullptr);
    MethylList(const MethylList& other);
    MethylList(MethylList&& other) noexcept = default;
    MethylList& operator=(const MethylList& other);
    MethylList& operator=(MethylList&& other) noexcept = default;

    // The per-sample rows and the sums of one site of one group;
    // group 1 selects group 1, any other number group 2.
    void get_pointer(SampleRow& meth, SampleRow& unmeth, SampleRow& total, float& meth_sum,
                     float& unmeth_sum, float& total_sum, uint32_t site, uint32_t group) const;

    // Whether the block knows each cell's sample, and the sample of cell j
    // of a site's row of group g (0: group 1, 1: group 2), as the views
    // number groups.
    bool has_samples() const { return cells_->sample_bytes != 0; }
    // Whether the counts are kept in 16 bits (every one a whole number from
    // 0 to 65535); they read back the same either way.
    bool narrow_counts() const { return cells_->narrow != nullptr; }
    // The kept (site, sample) pairs of both groups.
    size_t kept_cells() const { return size_t(cells_->cells[0]) + cells_->cells[1]; }
    uint32_t sample(uint32_t g, uint32_t site, uint32_t j) const
    {
        return cells_->sample(g, cells_->starts(g)[site] + j);
    }

private:
    std::unique_ptr<BlockCells> cells_;
    void bind();
    template <typename Rows>
    void build(const std::vector<uint32_t>& positions, const Rows& meth1, const Rows& unmeth1,
               const Rows& meth2, const Rows& unmeth2, const std::vector<uint32_t>* samples);
};

// Comparisons of the views with plain containers, value by value.
bool same_values(const SampleRow& row, const std::vector<float>& values);

template <uint32_t G, Cells K>
bool operator==(const SampleTable<G, K>& table, const CountTable& rows)
{
    if (table.size() != rows.size())
        return false;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!same_values(table[i], rows[i]))
            return false;
    return true;
}

template <uint32_t G, Cells K>
bool operator==(const SampleTable<G, K>& a, const SampleTable<G, K>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (uint32_t j = 0; j < a[i].size(); ++j)
            if (!(a[i][j] == b[i][j]))
                return false;
    }
    return true;
}

template <typename Column, typename Values>
bool same_column(const Column& column, const Values& values)
{
    if (column.size() != values.size())
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!(column[i] == values[i]))
            return false;
    return true;
}

template <uint32_t G, Cells K>
bool operator==(const SiteSums<G, K>& sums, const std::vector<float>& values)
{
    return same_column(sums, values);
}

template <uint32_t G, Cells K>
bool operator==(const SiteSums<G, K>& a, const SiteSums<G, K>& b)
{
    return same_column(a, b);
}

inline bool operator==(const SitePositions& positions, const std::vector<uint32_t>& values)
{
    return same_column(positions, values);
}

inline bool operator==(const SitePositions& a, const SitePositions& b)
{
    return same_column(a, b);
}

}  // namespace zelvar

#endif
