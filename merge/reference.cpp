#include "merge/reference.h"

#include <cstdlib>

namespace zelvar {

Reference::~Reference()
{
    if (fai_)
        fai_destroy(fai_);
}

bool Reference::open(const std::string& path, std::string& error)
{
    path_ = path;
    fai_ = fai_load(path.c_str());
    if (!fai_) {
        error = "cannot read reference " + path +
            " or its index (a FASTA, plain or compressed with bgzip)";
        return false;
    }
    return true;
}

bool Reference::load(const std::string& name, std::string& error)
{
    if (name == loaded_name_)
        return true;
    if (!faidx_has_seq(fai_, name.c_str())) {
        error = "sequence " + name + " is not in the reference " + path_;
        return false;
    }
    hts_pos_t length = 0;
    char* bases = faidx_fetch_seq64(fai_, name.c_str(), 0, HTS_POS_MAX, &length);
    if (!bases || length < 0) {
        std::free(bases);
        error = "cannot read sequence " + name + " of the reference " + path_;
        return false;
    }
    bases_.assign(bases, static_cast<size_t>(length));
    std::free(bases);
    loaded_name_ = name;
    return true;
}

bool Reference::orient(const std::string& name, std::vector<SiteRow>& rows, std::string& error)
{
    bool needed = false;
    for (const SiteRow& row : rows)
        needed = needed || row.strand == '?';
    if (!needed)
        return true;
    if (!load(name, error))
        return false;
    for (SiteRow& row : rows) {
        if (row.strand != '?')
            continue;
        const char base = row.pos >= 1 && row.pos <= bases_.size() ? bases_[row.pos - 1] : 'N';
        if (base == 'C' || base == 'c')
            row.strand = '+';
        else if (base == 'G' || base == 'g')
            row.strand = '-';
        else {
            error = name + " " + std::to_string(row.pos) + " is a" +
                (base == 'N' ? "n N or beyond the end" : std::string(" ") + base) +
                " in the reference " + path_ + ", not a C or a G";
            return false;
        }
    }
    return true;
}

}  // namespace zelvar
