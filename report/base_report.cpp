/*
 * Turns a block's stored posteriors into report text. The four dbase methods differ only in the
 * site count and column scheme they hand to write_base_lines, which reads posterior_ as it stands,
 * so the posteriors must be computed before dbase is called.
 */
#include "report/base_report.h"

#include "app/console.h"
#include "hmm/models.h"
#include "hmm/state_layout.h"

namespace zelvar {

// Each sample weighs the same whatever its coverage: 1 of 2 and 9 of 10 give (0.5 + 0.9) / 2 =
// 0.7, not the pooled 10 / 12.
double methylation_level(const SampleRow& m, const SampleRow& t)
{
    double sum = 0;
    for (size_t j = 0; j < m.size(); ++j)
        sum += static_cast<double>(m[j] / t[j]);
    return sum / static_cast<double>(m.size());
}

void write_base_lines(std::ostream& out, const MethylList& list, const Table& posterior,
                      uint32_t site_states, uint32_t sites, bool per_base)
{
    const StateLayout layout = layout_of(site_states);
    for (uint32_t i = 0; i < sites; ++i) {
        // Rows are indexed by i, but the posterior table by c.
        const uint32_t c = site_column(list.positions, i, per_base);
        out << list.name << '\t' << list.positions[i] << '\t'
            << formatval("%.8f", methylation_level(list.meth1[i], list.total1[i])) << '\t'
            << formatval("%.8f", methylation_level(list.meth2[i], list.total2[i]));
        // This order fixes the order of the last three output fields.
        for (Kind k : {kUp, kDown, kNoChange}) {
            // The dual models add the two states of each kind.
            const double p = layout.sets == 1
                ? posterior[layout.site(0, k)][c]
                : posterior[layout.site(0, k)][c] + posterior[layout.site(1, k)][c];
            // Scientific notation keeps tiny posteriors visible: 1e-12 would print as 0.00000000
            // with %.8f.
            out << '\t' << formatval("%.8e", p);
        }
        out << '\n';
    }
}

void NaiveModel::dbase(std::ostream& out, const MethylList& list) const
{
    write_base_lines(out, list, posterior_, num_site_states_,
                     static_cast<uint32_t>(list.positions.size()), true);
}

void DualModel::dbase(std::ostream& out, const MethylList& list) const
{
    write_base_lines(out, list, posterior_, num_site_states_,
                     static_cast<uint32_t>(list.positions.size()), true);
}

// dp_size_ also bounds the reads of list, so it must not exceed the block's number of positions.
void SlimNaiveModel::dbase(std::ostream& out, const MethylList& list) const
{
    write_base_lines(out, list, posterior_, num_site_states_, dp_size_, false);
}

void SlimDualModel::dbase(std::ostream& out, const MethylList& list) const
{
    write_base_lines(out, list, posterior_, num_site_states_, dp_size_, false);
}

}  // namespace zelvar
