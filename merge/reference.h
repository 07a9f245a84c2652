// The reference genome (FASTA, plain or BGZF, indexed with a .fai beside it
// or indexed on first use), read one sequence at a time to tell the strand
// of rows whose format does not give it and to keep the rows of CpGs only.
#ifndef ZELVAR_MERGE_REFERENCE_H
#define ZELVAR_MERGE_REFERENCE_H

#include <cstdint>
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

    // The reason the FASTA cannot be read or indexed, or "". A missing index
    // is made beside it, or, where its folder cannot be written, under
    // $TMPDIR for this run only.
    std::string open(const std::string& path);
    bool indexed_elsewhere() const { return indexed_elsewhere_; }
    bool is_open() const { return fai_ != nullptr; }
    const std::string& path() const { return path_; }
    bool has(const std::string& name) const { return faidx_has_seq(fai_, name.c_str()) != 0; }

    // Keeps the rows that stand on a CpG of the reference (C at p and G at
    // p + 1 for the plus strand, G at p and C at p - 1 for the minus strand)
    // and gives each row without a strand the strand its base tells; the
    // rows of other contexts are removed and counted in left_out. The reason
    // for a sequence the reference lacks, or a row whose base cannot hold
    // its C (the file's coordinates or genome differ); "" otherwise.
    std::string keep_cpgs(const std::string& name, std::vector<SiteRow>& rows, uint64_t& left_out);

    // Adds to on the rows that stand on a CpG of the reference as keep_cpgs
    // keeps them (a row without a strand on the CpG's C or its G). The
    // reason when the sequence cannot be read, or "".
    std::string count_on_cpgs(const std::string& name, const std::vector<SiteRow>& rows,
                              uint64_t& on);

private:
    std::string load(const std::string& name);  // the reason, or ""
    char base_at(uint64_t pos) const;           // upper case; 'N' outside the sequence

    std::string path_;
    faidx_t* fai_ = nullptr;
    bool indexed_elsewhere_ = false;
    std::string loaded_name_;
    std::string bases_;  // the sequence loaded_name_
};

}  // namespace zelvar

#endif
