// The four model classes: the naive model (one set of up, down and no-change
// states) and the dual model (two sets meeting in a shared no-change gap
// state), each on the straightforward and on the slim engine.
// dbase and dregion_ratio are defined in report/ (base_report.cpp, region_report.cpp);
// each line they write also goes to `reported`, when given.
#ifndef ZELVAR_HMM_MODELS_H
#define ZELVAR_HMM_MODELS_H

#include <cstdint>
#include <ostream>
#include <vector>

#include "hmm/probability_model.h"
#include "hmm/slim_probability_model.h"
#include "hmm/state_layout.h"

namespace zelvar {

// A report line as numbers (report/reported.h).
struct ReportedSite;
struct ReportedRegion;

class NaiveModel : public ProbabilityModel {
public:
    explicit NaiveModel(uint32_t jobs = 1)
        : ProbabilityModel(kNaiveLayout.states(), kNaiveLayout.site_states(), jobs)
    {}
    ~NaiveModel() override {}
    void reset_param(const MethylList& list, const GlobalStatistics& stats) override;
    void dbase(std::ostream& out, const MethylList& list,
               std::vector<ReportedSite>* reported = nullptr) const;
    void dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                       std::vector<ReportedRegion>* reported = nullptr) const;
};

class DualModel : public ProbabilityModel {
public:
    explicit DualModel(uint32_t jobs = 1)
        : ProbabilityModel(kDualLayout.states(), kDualLayout.site_states(), jobs)
    {}
    ~DualModel() override {}
    void reset_param(const MethylList& list, const GlobalStatistics& stats) override;
    void dbase(std::ostream& out, const MethylList& list,
               std::vector<ReportedSite>* reported = nullptr) const;
    void dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                       std::vector<ReportedRegion>* reported = nullptr) const;
};

class SlimNaiveModel : public SlimProbabilityModel {
public:
    explicit SlimNaiveModel(uint32_t jobs = 1)
        : SlimProbabilityModel(kNaiveLayout.states(), kNaiveLayout.site_states(), jobs)
    {}
    ~SlimNaiveModel() override {}
    void reset_param(const MethylList& list, const GlobalStatistics& stats) override;
    void dbase(std::ostream& out, const MethylList& list,
               std::vector<ReportedSite>* reported = nullptr) const;
    void dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                       std::vector<ReportedRegion>* reported = nullptr) const;
};

class SlimDualModel : public SlimProbabilityModel {
public:
    explicit SlimDualModel(uint32_t jobs = 1)
        : SlimProbabilityModel(kDualLayout.states(), kDualLayout.site_states(), jobs)
    {}
    ~SlimDualModel() override {}
    void reset_param(const MethylList& list, const GlobalStatistics& stats) override;
    void dbase(std::ostream& out, const MethylList& list,
               std::vector<ReportedSite>* reported = nullptr) const;
    void dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                       std::vector<ReportedRegion>* reported = nullptr) const;
};

}  // namespace zelvar

#endif
