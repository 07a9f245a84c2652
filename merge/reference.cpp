/*
 * Opens a FASTA through htslib's faidx, making an index when none can be used, and checks site
 * rows against the bases one whole sequence at a time. open has to succeed before rows are
 * checked, because load looks sequences up in fai_. The last sequence stays in bases_, so calls in
 * a row for one name read it once. count_on_cpgs and keep_cpgs both classify rows with cpg_strand
 * and so agree on what a CpG is; the first only counts, the second rewrites the rows.
 */
#include "merge/reference.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <htslib/bgzf.h>
#include <htslib/hts_log.h>

#include "io/interrupt.h"
#include "merge/os_error.h"

namespace zelvar {

Reference::~Reference()
{
    if (fai_)
        fai_destroy(fai_);
}

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// htslib's own messages would tell the fault a second time.
faidx_t* load_quietly(const std::string& path, const char* fai, const char* gzi, int flags)
{
    // The log level is global to htslib, so the former one is put back and not assumed.
    const htsLogLevel level = hts_get_log_level();
    hts_set_log_level(HTS_LOG_OFF);
    faidx_t* loaded = fai_load3(path.c_str(), fai, gzi, flags);
    hts_set_log_level(level);
    return loaded;
}

// An empty file under $TMPDIR for an index, removed by a signal; "" when
// none can be made.
std::string scratch_index(const char* suffix, int& slot)
{
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/zelvar-merge-XXXXXX" + suffix;
    // mkstemps fills in the X's in name itself and needs the length of the suffix to find them.
    const int fd = mkstemps(&name[0], static_cast<int>(std::strlen(suffix)));
    if (fd < 0)
        return "";
    // htslib opens the file by name later, so the descriptor is not needed.
    close(fd);
    slot = register_temporary(name);
    return name;
}

// Indexes a reference whose folder cannot take its index: the index is
// made under $TMPDIR, read, and removed. Without room there, the reason.
faidx_t* load_with_scratch_index(const std::string& path, std::string& no_room)
{
    int fai_slot = -1, gzi_slot = -1;
    // Cleared so that system_reason tells a failure from here and not an older one.
    errno = 0;
    const std::string fai = scratch_index(".fai", fai_slot);
    // Not tried when the first file failed, so an empty gzi stands for either failure and errno
    // still belongs to it.
    const std::string gzi = fai.empty() ? "" : scratch_index(".gzi", gzi_slot);
    if (gzi.empty())
        no_room = "its folder cannot be written, and no temporary index can be made under "
                  "$TMPDIR either (" +
            system_reason("cannot be created") + ")";
    faidx_t* loaded = nullptr;
    if (!fai.empty() && !gzi.empty()) {
        const htsLogLevel level = hts_get_log_level();
        hts_set_log_level(HTS_LOG_OFF);
        if (fai_build3(path.c_str(), fai.c_str(), gzi.c_str()) == 0)
            loaded = fai_load3(path.c_str(), fai.c_str(), gzi.c_str(), 0);
        hts_set_log_level(level);
    }
    // The loaded index is in memory, so its files can go. They are unlinked before their slots are
    // forgotten: a signal in between still finds them registered.
    for (const std::string& name : {fai, gzi})
        if (!name.empty())
            unlink(name.c_str());
    forget_temporary(fai_slot);
    forget_temporary(gzi_slot);
    return loaded;
}

// Why a reference that can be read cannot be indexed.
std::string index_fault(const std::string& path)
{
    BGZF* in = bgzf_open(path.c_str(), "r");
    const int compression = in ? bgzf_compression(in) : -1;
    int first = in ? bgzf_getc(in) : -1;
    if (in)
        bgzf_close(in);
    // A value of 1 is plain gzip, which has no blocks to seek to; BGZF gives 2 and goes on to the
    // next test.
    if (compression == 1)
        return "it is compressed with gzip, which cannot be indexed: recompress it with zcat " +
            path + " | bgzip > genome.fa.gz";
    // An empty file has no first character, gives a negative value and is told here too.
    if (first != '>')
        return "it is no FASTA (its first character is not '>')";
    return "its lines are not all of one length within a sequence, its index " + path +
        ".fai is stale (remove it to have it made again), or the index cannot be written (a full "
        "disk?)";
}

}  // namespace

std::string Reference::open(const std::string& path)
{
    path_ = path;
    errno = 0;
    if (access(path.c_str(), R_OK) != 0) {
        return "cannot read the reference " + path + ": " + system_reason("not readable");
    }
    // The index reads the genome at any place: a pipe cannot be read so.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return "the reference " + path +
            " is no regular file (a pipe, FIFO or device): it is read at any place through its "
            "index, so it must be a file";
    }
    // An index already there is used even in a folder that cannot be written. With neither an
    // index nor a writable folder this attempt is skipped; if it was made in such a folder and
    // failed, the scratch index is tried next.
    const bool writable = access(folder_of(path).c_str(), W_OK) == 0;
    if (writable || exists(path + ".fai"))
        fai_ = load_quietly(path, nullptr, nullptr, FAI_CREATE);
    if (!fai_ && !writable) {
        std::string no_room;
        fai_ = load_with_scratch_index(path, no_room);
        indexed_elsewhere_ = fai_ != nullptr;
        // Set only when the temporary files could not be made; a build or load that failed with
        // them falls through to index_fault.
        if (!no_room.empty()) {
            return "cannot index the reference " + path + ": " + no_room;
        }
    }
    if (!fai_) {
        return "cannot index the reference " + path + ": " + index_fault(path);
    }
    return "";
}

std::string Reference::load(const std::string& name)
{
    if (name == loaded_name_)
        return "";
    // Asked first so that a name the reference lacks is told apart from a failed read.
    if (!faidx_has_seq(fai_, name.c_str())) {
        return "sequence " + name + " is not in the reference " + path_;
    }
    hts_pos_t length = 0;
    // The end is cut to the length of the sequence, so this fetches all of it.
    char* bases = faidx_fetch_seq64(fai_, name.c_str(), 0, HTS_POS_MAX, &length);
    if (!bases || length < 0) {
        std::free(bases);
        return "cannot read sequence " + name + " of the reference " + path_;
    }
    bases_.assign(bases, static_cast<size_t>(length));
    std::free(bases);
    // Set last: a failed load leaves the former name and its bases, which still belong together.
    loaded_name_ = name;
    return "";
}

char Reference::base_at(uint64_t pos) const
{
    // Positions count from 1, so 1 is bases_[0]. Callers ask for the neighbours without a check:
    // before position 1 comes 0, and 0 - 1ull wraps to a huge number, and both give 'N'.
    if (pos < 1 || pos > bases_.size())
        return 'N';
    return static_cast<char>(std::toupper(static_cast<unsigned char>(bases_[pos - 1])));
}

// The strand a row's C stands on, '?' when its base holds no C of that
// strand, 'x' when it is a C of another context than CpG.
static char cpg_strand(char strand, char base, char before, char after)
{
    // In the sequence ACGT a '?' row at 2 is a C before a G and gives '+', and at 3 a G after a C
    // and gives '-'. A '+' row at 3 finds a G and gives '?'. A '.' row is read as plus only.
    const bool plus = base == 'C' && (strand == '?' || strand == '+' || strand == '.');
    const bool minus = base == 'G' && (strand == '?' || strand == '-');
    if (plus)
        return after == 'G' ? '+' : 'x';
    if (minus)
        return before == 'C' ? '-' : 'x';
    return '?';
}

std::string Reference::count_on_cpgs(const std::string& name, const std::vector<SiteRow>& rows,
                                     uint64_t& on)
{
    if (rows.empty())
        return "";
    const std::string unread = load(name);
    if (!unread.empty())
        return unread;
    for (const SiteRow& row : rows) {
        const char strand = cpg_strand(row.strand, base_at(row.pos), base_at(row.pos - 1ull),
                                       base_at(row.pos + 1ull));
        // Rows of either other result are merely not counted, where keep_cpgs stops at a '?'. The
        // sum goes on from the value passed in.
        on += strand == '+' || strand == '-';
    }
    return "";
}

std::string Reference::keep_cpgs(const std::string& name, std::vector<SiteRow>& rows,
                                 uint64_t& left_out)
{
    if (rows.empty())
        return "";
    const std::string unread = load(name);
    if (!unread.empty())
        return unread;
    // Rows are moved down in place; kept never passes the row being read, so no unread row is
    // overwritten. Of three rows whose second is left out, the third lands in slot 1 and the size
    // becomes 2.
    size_t kept = 0;
    for (SiteRow& row : rows) {
        const char base = base_at(row.pos);
        const char strand =
            cpg_strand(row.strand, base, base_at(row.pos - 1ull), base_at(row.pos + 1ull));
        // Returning from here leaves rows partly moved and at its old size, so it is of no use to
        // the caller after a reason.
        if (strand == '?') {
            const char* wanted = row.strand == '+' || row.strand == '.' ? "a C"
                : row.strand == '-'                                     ? "a G"
                                                                        : "a C or a G";
            return name + " " + std::to_string(row.pos) +
                (row.strand == '?' ? "" : std::string(" (strand ") + row.strand + ")") + " is a" +
                (base == 'N' ? "n N or beyond the end" : std::string(" ") + base) +
                " in the reference " + path_ + ", not " + wanted +
                ": are the file's positions 0-based (see --format), or from another genome?";
        }
        if (strand == 'x') {
            ++left_out;
            continue;
        }
        // Only '?' rows change, since '+' and '-' get back what they had. A '.' row was tested as
        // plus but keeps its '.'.
        if (row.strand != '.')
            row.strand = strand;
        rows[kept++] = row;
    }
    rows.resize(kept);
    return "";
}

}  // namespace zelvar
