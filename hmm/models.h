// The four model classes: the naive model (one set of up, down and no-change
// states) and the dual model (two sets meeting in a shared no-change gap
// state), each on the straightforward and on the slim engine.
// dbase and dregion_ratio are defined in report/ (base_report.cpp, region_report.cpp);
// each line they write also goes to `reported`, when given.
#ifndef ZELVAR_HMM_MODELS_H
#define ZELVAR_HMM_MODELS_H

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
    NaiveModel() : ProbabilityModel(kNaiveLayout.states(), kNaiveLayout.site_states()) {}
    ~NaiveModel() override {}
    void reset_param(const MethylList& list, const GlobalStatistics& stats) override;
    void dbase(std::ostream& out, const MethylList& list,
               std::vector<ReportedSite>* reported = nullptr) const;
    void dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                       std::vector<ReportedRegion>* reported = nullptr) const;
};

class DualModel : public ProbabilityModel {
public:
    DualModel() : ProbabilityModel(kDualLayout.states(), kDualLayout.site_states()) {}
    ~DualModel() override {}
    void reset_param(const MethylList& list, const GlobalStatistics& stats) override;
    void dbase(std::ostream& out, const MethylList& list,
               std::vector<ReportedSite>* reported = nullptr) const;
    void dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                       std::vector<ReportedRegion>* reported = nullptr) const;
};

class SlimNaiveModel : public SlimProbabilityModel {
public:
    SlimNaiveModel() : SlimProbabilityModel(kNaiveLayout.states(), kNaiveLayout.site_states()) {}
    ~SlimNaiveModel() override {}
    void reset_param(const MethylList& list, const GlobalStatistics& stats) override;
    void dbase(std::ostream& out, const MethylList& list,
               std::vector<ReportedSite>* reported = nullptr) const;
    void dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                       std::vector<ReportedRegion>* reported = nullptr) const;
};

class SlimDualModel : public SlimProbabilityModel {
public:
    SlimDualModel() : SlimProbabilityModel(kDualLayout.states(), kDualLayout.site_states()) {}
    ~SlimDualModel() override {}
    void reset_param(const MethylList& list, const GlobalStatistics& stats) override;
    void dbase(std::ostream& out, const MethylList& list,
               std::vector<ReportedSite>* reported = nullptr) const;
    void dregion_ratio(std::ostream& out, const MethylList& list, double threshold,
                       std::vector<ReportedRegion>* reported = nullptr) const;
};

}  // namespace zelvar

#endif
