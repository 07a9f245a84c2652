// The outline of Baum-Welch training shared by both engines: announce the
// round, run forward-backward, gather the expected counts, update, test.
#ifndef ZELVAR_HMM_EM_LOOP_H
#define ZELVAR_HMM_EM_LOOP_H

#include <cstdint>
#include <string>
#include <vector>

#include "hmm/parameters.h"
#include "io/console.h"

namespace zelvar {

// Model provides fwdbwd(), print_param(), expected_counts(init, trans),
// after_update() and the tables initial_ and trans_.
template <typename Model>
void run_em(Model& model, uint32_t iteration, bool verbose)
{
    if (verbose) {
        model.print_param();
        progress("parameter estimation");
    }
    std::vector<double> init_count;
    Table trans_count;
    for (uint32_t k = 0; k < iteration; ++k) {
        if (verbose) {
            progress("round " + std::to_string(k));
            progress("forward backward");
        } else {
            console_text(".");
        }
        model.fwdbwd();
        if (verbose)
            progress("expected counts");
        model.expected_counts(init_count, trans_count);
        if (verbose)
            progress("parameter update");
        bool converged = true;
        update_distribution(model.initial_, init_count, converged);
        for (size_t r = 0; r < model.trans_.size(); ++r)
            update_distribution(model.trans_[r], trans_count[r], converged);
        if (verbose)
            model.print_param();
        model.after_update();
        if (converged) {
            progress("convergence");
            break;
        }
    }
}

}  // namespace zelvar

#endif
