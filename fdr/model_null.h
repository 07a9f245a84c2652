// The model's own null beside the relabellings: inputs drawn from the
// observed run's fit under no group difference. Each (site, sample) cell
// keeps its own reads; its methylated reads are drawn beta-binomial at the
// site's common level and shrunk dispersion (compare/null_fit.h). Sites
// the fit lacks (those of unmodelled blocks, lines the loader skips) and
// cells without reads keep their observed counts. The draws are keyed by
// (seed, draw, input line, sample), so that they do not depend on threads.
#ifndef ZELVAR_FDR_MODEL_NULL_H
#define ZELVAR_FDR_MODEL_NULL_H

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "compare/null_fit.h"
#include "fdr/held_input.h"
#include "fdr/site_table.h"

namespace zelvar {

// Seed of the model's draws.
const uint64_t kModelSeed = 1;
// Default number of model draws (--fdr-draws).
const uint32_t kDefaultModelDraws = 8;

// The fits of the observed sites, found by sequence and position.
class ModelNull {
public:
    // From the observed run's table of sites, the fits on `jobs` threads.
    void fit(const SiteTable& observed, uint32_t jobs);
    // The site's fit, or nullptr when the table has none.
    const NullFit* find(const std::string& sequence, uint32_t position) const;

private:
    struct Sites {
        std::vector<uint32_t> positions;  // increasing
        std::vector<NullFit> fits;
    };
    std::unordered_map<std::string, Sites> sites_;
};

// The methylated reads of n drawn beta-binomial with the given mean and
// dispersion, by inversion of u in (0, 1): 0 or n when the mean is.
uint32_t beta_binomial_draw(uint32_t n, double mean, double phi, double u,
                            std::vector<double>& scratch);

// Line number `line` of the input (counted from 0) as model draw `draw`
// makes it, appended to out with its newline.
void draw_line(const ModelNull& model, const HeldInput& held, uint32_t draw, uint64_t line,
               const std::string& text, std::string& out, std::vector<double>& scratch);

// Model draw `draw` of the input as a stream buffer (draw_line).
class ModelDrawBuffer : public LineRewritingBuffer {
public:
    ModelDrawBuffer(const HeldInput& held, const ModelNull& model, uint32_t draw)
        : LineRewritingBuffer(held), model_(model), draw_(draw)
    {}
    ModelDrawBuffer(std::istream& source, const HeldInput& held, const ModelNull& model,
                    uint32_t draw)
        : LineRewritingBuffer(source, held), model_(model), draw_(draw)
    {}

protected:
    void rewrite(const std::string& line, std::string& out) override
    {
        draw_line(model_, held_, draw_, line_number_++, line, out, scratch_);
    }

private:
    const ModelNull& model_;
    uint32_t draw_;
    uint64_t line_number_ = 0;
    std::vector<double> scratch_;
};

}  // namespace zelvar

#endif
