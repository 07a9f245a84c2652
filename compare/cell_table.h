// The reads of many sites, cell by cell (one cell: one sample's reads at a
// site), as the comparison model reads them.
#ifndef ZELVAR_COMPARE_CELL_TABLE_H
#define ZELVAR_COMPARE_CELL_TABLE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "compare/site_model.h"

namespace zelvar {

struct CellTable {
    // The cells of each site, group 1's samples first, as the block keeps them.
    std::vector<size_t> first_cell{0};  // the site's first cell; one more at the end
    std::vector<float> meth;
    std::vector<float> total;
    std::vector<uint8_t> group;  // 0: group 1, 1: group 2
    // Each cell's sample: its index among its group's samples, in one byte
    // while every index fits, in wide_sample from the first that does not.
    // A site's row lists only the samples with reads there, so a cell's
    // place in the row does not tell which sample it is.
    std::vector<uint8_t> sample;
    std::vector<uint32_t> wide_sample;

    size_t cell_sites() const { return first_cell.size() - 1; }
    SiteCells cells(size_t site) const
    {
        const size_t b = first_cell[site];
        return SiteCells{meth.data() + b, total.data() + b,
                         static_cast<uint32_t>(first_cell[site + 1] - b)};
    }
    const uint8_t* groups(size_t site) const { return group.data() + first_cell[site]; }
    uint32_t sample_of(size_t cell) const
    {
        return wide_sample.empty() ? sample[cell] : wide_sample[cell];
    }
    void add_sample(uint32_t k);
};

}  // namespace zelvar

#endif
