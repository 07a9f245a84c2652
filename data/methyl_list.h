// One block of consecutive sites of one sequence, with the read counts of
// every sample of both groups and the per-site sums the later stages reuse.
#ifndef ZELVAR_DATA_METHYL_LIST_H
#define ZELVAR_DATA_METHYL_LIST_H

#include <cstdint>
#include <string>
#include <vector>

namespace zelvar {

typedef std::vector<std::vector<float> > CountTable;  // [site][sample]

struct MethylList {
    std::string name;
    std::vector<uint32_t> positions;
    CountTable meth1;
    CountTable unmeth1;
    CountTable total1;
    CountTable meth2;
    CountTable unmeth2;
    CountTable total2;
    std::vector<float> meth1_sum;
    std::vector<float> unmeth1_sum;
    std::vector<float> total1_sum;
    std::vector<float> meth2_sum;
    std::vector<float> unmeth2_sum;
    std::vector<float> total2_sum;

    MethylList(const std::string& name, const std::vector<uint32_t>& positions,
               const CountTable& meth1, const CountTable& unmeth1,
               const CountTable& meth2, const CountTable& unmeth2);

    // The per-sample lists and the sums of one site of one group;
    // group 1 selects group 1, any other number group 2.
    void get_pointer(const std::vector<float>*& meth, const std::vector<float>*& unmeth,
                     const std::vector<float>*& total, const float*& meth_sum,
                     const float*& unmeth_sum, const float*& total_sum,
                     uint32_t site, uint32_t group) const;
};

}  // namespace zelvar

#endif
