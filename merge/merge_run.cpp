#include "merge/merge_run.h"

#include <memory>
#include <unordered_set>

#include "merge/reference.h"
#include "merge/sample_reader.h"

namespace zelvar {

bool run_merge(const MergeInputs& inputs, const MergeSettings& settings, TableOutput& out,
               MergeTally& tally, std::vector<Format>& formats, std::string& error)
{
    const size_t n = inputs.paths.size();
    std::vector<std::unique_ptr<SampleReader> > readers;
    formats.clear();
    // Every file is opened and its format settled before a line is written.
    for (const std::string& path : inputs.paths) {
        readers.push_back(std::make_unique<SampleReader>());
        if (!readers.back()->open(path, inputs.format)) {
            error = readers.back()->error();
            return false;
        }
        formats.push_back(readers.back()->format());
    }
    Reference reference;
    if (!inputs.reference.empty() && !reference.open(inputs.reference, error))
        return false;
    std::unordered_set<std::string> done;
    std::vector<std::vector<SiteRow> > rows(n);
    std::string name;
    for (size_t lead = 0; lead < n; ++lead)
        while (readers[lead]->next_sequence(done, name)) {
            for (size_t i = 0; i < n; ++i) {
                if (!readers[i]->take(name, rows[i])) {
                    error = readers[i]->error();
                    return false;
                }
                if (reference.is_open() && !reference.orient(name, rows[i], error)) {
                    error = inputs.paths[i] + ": " + error;
                    return false;
                }
            }
            if (!merge_sequence(name, rows, settings, out, tally)) {
                error = out.error();
                return false;
            }
            done.insert(name);
        }
    return true;
}

}  // namespace zelvar
