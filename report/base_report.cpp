/*
 * Turns a block's posteriors and sample counts into text lines and, on request, matching records.
 * The four model classes differ only in how they call the shared writer: two walk all listed
 * positions with per-base columns, two walk dp_size_ sites with the other column scheme. The
 * writer formats each figure once and uses that string for both outputs. It reads posterior_ as it
 * stands, so the posteriors must be filled in before dbase is called.
 */
#include "report/base_report.h"

#include "hmm/models.h"
#include "hmm/state_layout.h"
#include "io/console.h"

namespace zelvar {

// Averages the ratios rather than pooling counts, so each sample weighs the same whatever its
// total: ratios 0.5 and 0.9 give 0.7.
double methylation_level(const SampleRow& m, const SampleRow& t)
{
    double sum = 0;
    for (size_t j = 0; j < m.size(); ++j)
        sum += static_cast<double>(m[j] / t[j]);
    return sum / static_cast<double>(m.size());
}

void write_base_lines(std::ostream& out, const MethylList& list, const Table& posterior,
                      uint32_t site_states, uint32_t sites, bool per_base,
                      std::vector<ReportedSite>* reported)
{
    const StateLayout layout = layout_of(site_states);
    if (reported)  // whole, not grown by doubling: a block's sites wait to be taken
        reported->reserve(reported->size() + sites);
    for (uint32_t i = 0; i < sites; ++i) {
        // Sample rows and positions are indexed by i, but the posterior by c; the two must not be
        // swapped.
        const uint32_t c = site_column(list.positions, i, per_base);
        const std::string level1 =
            formatval("%.8f", methylation_level(list.meth1[i], list.total1[i]));
        const std::string level2 =
            formatval("%.8f", methylation_level(list.meth2[i], list.total2[i]));
        out << list.name << '\t' << list.positions[i] << '\t' << level1 << '\t' << level2;
        std::string p[kKinds];
        // This order fixes the output columns, while p is indexed by kind.
        for (Kind k : {kUp, kDown, kNoChange}) {
            // The dual models add the two states of each kind.
            const double sum = layout.sets == 1
                ? posterior[layout.site(0, k)][c]
                : posterior[layout.site(0, k)][c] + posterior[layout.site(1, k)][c];
            // Adding comes before rounding: 0.25 and 0.5 print as 7.50000000e-01.
            p[k] = formatval("%.8e", sum);
            out << '\t' << p[k];
        }
        out << '\n';
        if (reported)
            reported->push_back(ReportedSite{list.positions[i], as_written(level1),
                                             as_written(level2), as_written(p[kUp]),
                                             as_written(p[kDown]), as_written(p[kNoChange])});
    }
}

void NaiveModel::dbase(std::ostream& out, const MethylList& list,
                       std::vector<ReportedSite>* reported) const
{
    write_base_lines(out, list, posterior_, num_site_states_,
                     static_cast<uint32_t>(list.positions.size()), true, reported);
}

void DualModel::dbase(std::ostream& out, const MethylList& list,
                      std::vector<ReportedSite>* reported) const
{
    write_base_lines(out, list, posterior_, num_site_states_,
                     static_cast<uint32_t>(list.positions.size()), true, reported);
}

void SlimNaiveModel::dbase(std::ostream& out, const MethylList& list,
                           std::vector<ReportedSite>* reported) const
{
    // dp_size_ must not exceed the number of positions, since the writer indexes the list up to
    // it.
    write_base_lines(out, list, posterior_, num_site_states_, dp_size_, false, reported);
}

void SlimDualModel::dbase(std::ostream& out, const MethylList& list,
                          std::vector<ReportedSite>* reported) const
{
    write_base_lines(out, list, posterior_, num_site_states_, dp_size_, false, reported);
}

}  // namespace zelvar
