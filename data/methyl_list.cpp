#include "data/methyl_list.h"

namespace zelvar {

static void fill_totals(CountTable& total, const CountTable& meth, const CountTable& unmeth)
{
    for (size_t i = 0; i < meth.size(); ++i) {
        total[i].assign(meth[i].size(), 0.0f);
        for (size_t j = 0; j < meth[i].size(); ++j)
            total[i][j] = meth[i][j] + unmeth[i][j];
    }
}

// Sums accumulate in single precision, in sample order.
static void fill_sums(std::vector<float>& meth_sum, std::vector<float>& unmeth_sum,
                      std::vector<float>& total_sum, const CountTable& meth,
                      const CountTable& unmeth, const CountTable& total, size_t i)
{
    for (size_t j = 0; j < meth[i].size(); ++j) {
        meth_sum[i] += meth[i][j];
        unmeth_sum[i] += unmeth[i][j];
        total_sum[i] += total[i][j];
    }
}

MethylList::MethylList(const std::string& name_, const std::vector<uint32_t>& positions_,
                       const CountTable& meth1_, const CountTable& unmeth1_,
                       const CountTable& meth2_, const CountTable& unmeth2_)
    : name(name_), positions(positions_), meth1(meth1_), unmeth1(unmeth1_),
      meth2(meth2_), unmeth2(unmeth2_)
{
    const size_t n = positions.size();
    total1.assign(n, std::vector<float>());
    total2.assign(n, std::vector<float>());
    fill_totals(total1, meth1, unmeth1);
    fill_totals(total2, meth2, unmeth2);
    meth1_sum.assign(n, 0.0f);
    unmeth1_sum.assign(n, 0.0f);
    total1_sum.assign(n, 0.0f);
    meth2_sum.assign(n, 0.0f);
    unmeth2_sum.assign(n, 0.0f);
    total2_sum.assign(n, 0.0f);
    for (size_t i = 0; i < n; ++i) {
        fill_sums(meth1_sum, unmeth1_sum, total1_sum, meth1, unmeth1, total1, i);
        fill_sums(meth2_sum, unmeth2_sum, total2_sum, meth2, unmeth2, total2, i);
    }
}

void MethylList::get_pointer(const std::vector<float>*& meth, const std::vector<float>*& unmeth,
                             const std::vector<float>*& total, const float*& meth_sum,
                             const float*& unmeth_sum, const float*& total_sum,
                             uint32_t site, uint32_t group) const
{
    if (group == 1) {
        meth = &meth1[site];
        unmeth = &unmeth1[site];
        total = &total1[site];
        meth_sum = &meth1_sum[site];
        unmeth_sum = &unmeth1_sum[site];
        total_sum = &total1_sum[site];
    } else {
        meth = &meth2[site];
        unmeth = &unmeth2[site];
        total = &total2[site];
        meth_sum = &meth2_sum[site];
        unmeth_sum = &unmeth2_sum[site];
        total_sum = &total2_sum[site];
    }
}

}  // namespace zelvar
