/*
 * Appends the sample index of one cell after another to the table.
 */
#include "compare/cell_table.h"

namespace zelvar {

void CellTable::add_sample(uint32_t k)
{
    if (wide_sample.empty() && k > UINT8_MAX) {
        wide_sample.assign(sample.begin(), sample.end());
        // Swapping with a temporary releases the bytes; clear() would keep them allocated.
        std::vector<uint8_t>().swap(sample);
    }
    if (wide_sample.empty())
        sample.push_back(static_cast<uint8_t>(k));
    else
        wide_sample.push_back(k);
}

}  // namespace zelvar
