// The reference genome (FASTA, plain or BGZF, indexed with a .fai beside it
// or indexed on first use), read one sequence at a time to tell the strand
// of rows whose format does not give it.
#ifndef ZELVAR_MERGE_REFERENCE_H
#define ZELVAR_MERGE_REFERENCE_H

#include <string>
#include <vector>

#include <htslib/faidx.h>

#include "merge/formats.h"

namespace zelvar {

class Reference {
public:
    Reference() = default;
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;
    ~Reference();

    // False with the reason in error when the FASTA or its index cannot be read.
    bool open(const std::string& path, std::string& error);
    bool is_open() const { return fai_ != nullptr; }

    // Gives every row without a strand the strand of its base: a C is the
    // plus-strand C of a CpG, a G the minus-strand C. False with the reason
    // in error for a sequence the reference lacks or a row on another base.
    bool orient(const std::string& name, std::vector<SiteRow>& rows, std::string& error);

private:
    bool load(const std::string& name, std::string& error);

    std::string path_;
    faidx_t* fai_ = nullptr;
    std::string loaded_name_;
    std::string bases_;  // the sequence loaded_name_
};

}  // namespace zelvar

#endif
