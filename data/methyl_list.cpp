/*
 * Packs the count tables of one block into its flat arrays and points the block's views at them.
 * The constructors that take tables go through build(), which sizes the arrays, picks 16-bit or
 * float counts, fills them and ends with bind(); the copy constructor duplicates the arrays and
 * binds too. The row_data() and row_size() overloads let the same templates read nested vectors or
 * rows laid end to end. The arrays belong to cells_, so a view or a SampleRow is good only while
 * they live.
 */
#include "data/methyl_list.h"

#include <algorithm>
#include <cmath>

namespace zelvar {

// Row i of a table: its first count and its length.
static const float* row_data(const CountTable& rows, size_t i)
{
    return rows[i].data();
}

static size_t row_size(const CountTable& rows, size_t i)
{
    return rows[i].size();
}

static const float* row_data(const FlatRows& rows, size_t i)
{
    // Row i starts where row i - 1 ended: with ends {2, 2, 5}, row 1 is empty and row 2 starts at
    // value 2 and has 3 values.
    return rows.values.data() + (i == 0 ? 0 : rows.ends[i - 1]);
}

static size_t row_size(const FlatRows& rows, size_t i)
{
    return rows.ends[i] - (i == 0 ? 0 : rows.ends[i - 1]);
}

template <typename Rows>
static uint32_t cell_count(const Rows& rows)
{
    // Summed at full width, then cut to 32 bits, the width of the row starts that count the same
    // cells.
    size_t n = 0;
    for (size_t i = 0; i < rows.size(); ++i)
        n += row_size(rows, i);
    return static_cast<uint32_t>(n);
}

// Whether every count of the tables reads back exactly from 16 bits: a whole
// number from 0 to 65535, and not -0, whose sign a float keeps.
template <typename Rows>
static bool fits_narrow(const Rows& rows)
{
    // The range is tested before the cast, since casting a float that 16 bits cannot hold is
    // undefined; the negated form also turns NaN down. 2.5 passes the range but casts to 2, which
    // differs, so it does not fit.
    for (size_t i = 0; i < rows.size(); ++i)
        for (const float* v = row_data(rows, i); v != row_data(rows, i) + row_size(rows, i); ++v)
            if (!(*v >= 0.0f && *v <= 65535.0f) || std::signbit(*v) ||
                static_cast<float>(static_cast<uint16_t>(*v)) != *v)
                return false;
    return true;
}

// Writes one group's row starts and its two count tables, row after row, as
// Cell (float or uint16_t).
template <typename Cell, typename Rows>
static void fill_group(BlockCells& c, Cell* cells, uint32_t g, const Rows& meth, const Rows& unmeth)
{
    // The offsets come from the sizes in c, which must be set already: with 5 and 4 cells, meth1
    // starts at 0, unmeth1 at 5, meth2 at 10 and unmeth2 at 14.
    uint32_t* starts = c.ints.get() + c.starts_offset(g);
    Cell* m = cells + c.meth_offset(g);
    Cell* u = cells + c.unmeth_offset(g);
    uint32_t at = 0;
    for (uint32_t i = 0; i < c.sites; ++i) {
        // An empty row shares its start with the row after it: lengths 2, 0, 3 give starts 0, 2, 2
        // and the closing 5.
        starts[i] = at;
        // Both lists of a row have the length of its methylated list.
        const size_t n = row_size(meth, i);
        std::transform(row_data(meth, i), row_data(meth, i) + n, m + at,
                       [](float v) { return static_cast<Cell>(v); });
        std::transform(row_data(unmeth, i), row_data(unmeth, i) + n, u + at,
                       [](float v) { return static_cast<Cell>(v); });
        at += static_cast<uint32_t>(n);
    }
    // The extra start closes the last row, so that row() can read starts[site + 1] for it as for
    // the others.
    starts[c.sites] = at;
}

// Writes both groups' tables as Cell.
template <typename Cell, typename Rows>
static void fill_groups(BlockCells& c, Cell* cells, const Rows& meth1, const Rows& unmeth1,
                        const Rows& meth2, const Rows& unmeth2)
{
    fill_group(c, cells, 0, meth1, unmeth1);
    fill_group(c, cells, 1, meth2, unmeth2);
}

// Writes both groups' samples after the row starts, group 1's first.
static void fill_samples(BlockCells& c, const std::vector<uint32_t> samples[2])
{
    uint32_t* at = c.ints.get() + c.samples_offset();
    if (c.sample_bytes == 4) {
        std::copy(samples[0].begin(), samples[0].end(), at);
        // BlockCells::sample() skips cells[0] entries to reach group 2, so group 1's list must
        // hold exactly one sample per cell.
        std::copy(samples[1].begin(), samples[1].end(), at + c.cells[0]);
        return;
    }
    uint8_t* bytes = reinterpret_cast<uint8_t*>(at);
    // copy() returns the byte after group 1's last sample; group 2's follow there without padding.
    bytes = std::copy(samples[0].begin(), samples[0].end(), bytes);
    std::copy(samples[1].begin(), samples[1].end(), bytes);
}

// The order matters: sizes first, then allocations, then filling, because the offsets are worked
// out from sites, cells and sample_bytes. Each table needs a row for every position.
template <typename Rows>
void MethylList::build(const std::vector<uint32_t>& positions_, const Rows& meth1_,
                       const Rows& unmeth1_, const Rows& meth2_, const Rows& unmeth2_,
                       const std::vector<uint32_t>* samples)
{
    BlockCells& c = *cells_;
    c.sites = static_cast<uint32_t>(positions_.size());
    c.cells[0] = cell_count(meth1_);
    c.cells[1] = cell_count(meth2_);
    c.sample_bytes = 0;
    if (samples) {
        uint32_t most = 0;
        for (uint32_t g = 0; g < 2; ++g)
            for (const uint32_t k : samples[g])
                most = std::max(most, k);
        // An index of 255 still fits one byte; 256 moves both groups to four. Empty lists also
        // give width 1, so has_samples() is then true.
        c.sample_bytes = most < 256 ? 1 : 4;
    }
    c.ints.reset(new uint32_t[c.int_count()]);
    std::copy(positions_.begin(), positions_.end(), c.ints.get());
    // A single count that does not fit, in any of the four tables, puts the whole block in floats.
    if (fits_narrow(meth1_) && fits_narrow(unmeth1_) && fits_narrow(meth2_) &&
        fits_narrow(unmeth2_)) {
        c.narrow.reset(new uint16_t[c.count_cells()]);
        fill_groups(c, c.narrow.get(), meth1_, unmeth1_, meth2_, unmeth2_);
    } else {
        c.counts.reset(new float[c.count_cells()]);
        fill_groups(c, c.counts.get(), meth1_, unmeth1_, meth2_, unmeth2_);
    }
    if (samples)
        fill_samples(c, samples);
    bind();
}

MethylList::MethylList(const std::string& name_, const std::vector<uint32_t>& positions_,
                       const CountTable& meth1_, const CountTable& unmeth1_,
                       const CountTable& meth2_, const CountTable& unmeth2_)
    : name(name_), cells_(new BlockCells)
{
    build(positions_, meth1_, unmeth1_, meth2_, unmeth2_, nullptr);
}

MethylList::MethylList(const std::string& name_, const std::vector<uint32_t>& positions_,
                       const FlatRows& meth1_, const FlatRows& unmeth1_, const FlatRows& meth2_,
                       const FlatRows& unmeth2_, const std::vector<uint32_t>* samples)
    : name(name_), cells_(new BlockCells)
{
    build(positions_, meth1_, unmeth1_, meth2_, unmeth2_, samples);
}

// The views of other are not copied, as they point at its arrays; this block's views stay null
// until bind() runs at the end.
MethylList::MethylList(const MethylList& other) : name(other.name), cells_(new BlockCells)
{
    const BlockCells& o = *other.cells_;
    BlockCells& c = *cells_;
    c.sites = o.sites;
    c.cells[0] = o.cells[0];
    c.cells[1] = o.cells[1];
    c.sample_bytes = o.sample_bytes;
    const size_t ints = c.int_count(), counts = c.count_cells();
    c.ints.reset(new uint32_t[ints]);
    std::copy(o.ints.get(), o.ints.get() + ints, c.ints.get());
    if (o.narrow) {
        c.narrow.reset(new uint16_t[counts]);
        std::copy(o.narrow.get(), o.narrow.get() + counts, c.narrow.get());
    } else {
        c.counts.reset(new float[counts]);
        std::copy(o.counts.get(), o.counts.get() + counts, c.counts.get());
    }
    bind();
}

MethylList& MethylList::operator=(const MethylList& other)
{
    // The copy is made in a temporary and then moved in, so a failed allocation leaves this block
    // as it was.
    if (this != &other)
        *this = MethylList(other);
    return *this;
}

// The views hold the address of the heap-allocated BlockCells, not of the MethylList, so the
// defaulted moves keep them valid without binding again.
void MethylList::bind()
{
    const BlockCells* c = cells_.get();
    positions = SitePositions(c);
    meth1 = decltype(meth1)(c);
    unmeth1 = decltype(unmeth1)(c);
    total1 = decltype(total1)(c);
    meth2 = decltype(meth2)(c);
    unmeth2 = decltype(unmeth2)(c);
    total2 = decltype(total2)(c);
    meth1_sum = decltype(meth1_sum)(c);
    unmeth1_sum = decltype(unmeth1_sum)(c);
    total1_sum = decltype(total1_sum)(c);
    meth2_sum = decltype(meth2_sum)(c);
    unmeth2_sum = decltype(unmeth2_sum)(c);
    total2_sum = decltype(total2_sum)(c);
}

void MethylList::get_pointer(SampleRow& meth, SampleRow& unmeth, SampleRow& total, float& meth_sum,
                             float& unmeth_sum, float& total_sum, uint32_t site,
                             uint32_t group) const
{
    const uint32_t g = group == 1 ? 0 : 1;
    meth = cells_->row(g, site, Cells::meth);
    unmeth = cells_->row(g, site, Cells::unmeth);
    total = cells_->row(g, site, Cells::total);
    // Each sum is a fresh pass over the row, so callers do well to keep the result.
    meth_sum = meth.sum();
    unmeth_sum = unmeth.sum();
    total_sum = total.sum();
}

bool same_values(const SampleRow& row, const std::vector<float>& values)
{
    if (row.size() != values.size())
        return false;
    // Compared by value: 0 equals -0, and a NaN makes the rows differ.
    for (size_t j = 0; j < values.size(); ++j)
        if (!(row[j] == values[j]))
            return false;
    return true;
}

}  // namespace zelvar
