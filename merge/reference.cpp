/*
 * Tells which rows of one sequence stand on a CpG, and on which strand, by comparing them with the
 * genome's bases. After the FASTA is opened, each pass over a batch of rows first brings that
 * sequence into memory, then classes every row by its base and the two neighbours. One sequence is
 * held at a time, so batches of the same name in a row read it once. Counting ignores rows that do
 * not fit, while keeping stops at the first base that contradicts its row.
 */
#include "merge/reference.h"

#include <cctype>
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

// Needs an opened FASTA. The bases and loaded_name_ change together, only after a good fetch, so a
// failure leaves the sequence held before intact.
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

char Reference::base_at(uint64_t pos) const
{
    if (pos < 1 || pos > bases_.size())
        return 'N';
    return static_cast<char>(std::toupper(static_cast<unsigned char>(bases_[pos - 1])));
}

// The strand a row's C stands on, '?' when its base holds no C of that
// strand, 'x' when it is a C of another context than CpG.
static char cpg_strand(char strand, char base, char before, char after)
{
    // In ACGT a '?' row at 2 gives '+' and one at 3 gives '-'; a '+' row at 3 gives '?', since a G
    // holds no plus-strand C.
    const bool plus = base == 'C' && (strand == '?' || strand == '+' || strand == '.');
    const bool minus = base == 'G' && (strand == '?' || strand == '-');
    if (plus)
        return after == 'G' ? '+' : 'x';
    if (minus)
        return before == 'C' ? '-' : 'x';
    return '?';
}

bool Reference::count_on_cpgs(const std::string& name, const std::vector<SiteRow>& rows,
                              uint64_t& on, std::string& error)
{
    if (rows.empty())
        return true;
    if (!load(name, error))
        return false;
    for (const SiteRow& row : rows) {
        // 1ull makes the sum 64-bit and unsigned: position 0 minus 1 wraps to a huge value, for
        // which base_at gives 'N'.
        const char strand = cpg_strand(row.strand, base_at(row.pos), base_at(row.pos - 1ull),
                                       base_at(row.pos + 1ull));
        on += strand == '+' || strand == '-';
    }
    return true;
}

bool Reference::keep_cpgs(const std::string& name, std::vector<SiteRow>& rows, uint64_t& left_out,
                          std::string& error)
{
    if (rows.empty())
        return true;
    if (!load(name, error))
        return false;
    // kept never passes the row being read, so the rows are packed in place and in order. After a
    // false return they may be partly rewritten.
    size_t kept = 0;
    for (SiteRow& row : rows) {
        const char base = base_at(row.pos);
        const char strand =
            cpg_strand(row.strand, base, base_at(row.pos - 1ull), base_at(row.pos + 1ull));
        if (strand == '?') {
            const char* wanted = row.strand == '+' || row.strand == '.' ? "a C"
                : row.strand == '-'                                     ? "a G"
                                                                        : "a C or a G";
            error = name + " " + std::to_string(row.pos) +
                (row.strand == '?' ? "" : std::string(" (strand ") + row.strand + ")") + " is a" +
                (base == 'N' ? "n N or beyond the end" : std::string(" ") + base) +
                " in the reference " + path_ + ", not " + wanted +
                ": are the file's positions 0-based (see --format), or from another genome?";
            return false;
        }
        if (strand == 'x') {
            ++left_out;
            continue;
        }
        if (row.strand != '.')
            row.strand = strand;
        rows[kept++] = row;
    }
    rows.resize(kept);
    return true;
}

}  // namespace zelvar
