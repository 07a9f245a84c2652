/*
 * Turns a finished fit and its settings into a line-based text closed by a checksum, and reads
 * such a text back. Writing and parsing walk the same fixed order of lines, and sets_of gives both
 * the same order of component sets. Parsing checks the first line, then the checksum, then the
 * body, and fills local objects that replace the caller's only when everything was accepted. The
 * tables and emission terms are not stored but computed again from the sizes and sets. Functions
 * that return a string report a reason, or an empty string on success; stats_mismatch then tells
 * whether a fit suits the current run.
 */
#include "stats/stats_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <type_traits>
#include <vector>

#include <zlib.h>

#include "io/console.h"
#include "io/safe_file.h"

namespace zelvar {

namespace {

const char kMagic[] = "zelvar-statistics";
const uint32_t kMaxEntries = 1u << 20;    // per component set, and per table
// The limit also keeps the length of a text read from a file within the uInt that crc_of casts to.
const size_t kMaxFileBytes = 256u << 20;  // far above any real fit
// Shapes of a fit are at least 1; below 2^61 the sum of two shapes and any
// counts still converts to a whole number where the special functions look
// it up.
const float kMaxShape = 2305843009213693952.0f;
// How far a group's weights, high and low sets together, may sum from 1: a
// fit's sums are within a few units of rounding of it.
const double kWeightSumTolerance = 1e-9;

// The four component sets of the file, in file order, for reading (Stats
// mutable) or writing (Stats const).
template <typename Stats>
auto sets_of(Stats& s)
{
    using Weights = std::remove_reference_t<decltype((s.high1_weight_))>;
    using Shapes = std::remove_reference_t<decltype((s.high1_a_))>;
    // The pointers lead into s, which must outlive the result. The double parentheses in decltype
    // carry the const of Stats over to the vectors; without them a const Stats would not compile.
    struct Set {
        const char* name;
        Weights* weight;
        Shapes* a;
        Shapes* b;
    };
    // Each low set directly follows its high set; parse_body relies on that to check a group's
    // weights once the low set is read.
    return std::vector<Set>{{"high1", &s.high1_weight_, &s.high1_a_, &s.high1_b_},
                            {"low1", &s.low1_weight_, &s.low1_a_, &s.low1_b_},
                            {"high2", &s.high2_weight_, &s.high2_a_, &s.high2_b_},
                            {"low2", &s.low2_weight_, &s.low2_a_, &s.low2_b_}};
}

uint32_t crc_of(const std::string& text, size_t length)
{
    return static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(length)));
}

std::string hex_crc(uint32_t crc)
{
    char buf[16];
    // Padding to eight digits lets check_crc compare the checksum as text: 0x1a2b is written as
    // 00001a2b.
    std::snprintf(buf, sizeof buf, "%08x", crc);
    return buf;
}

// A float widened to double prints, and reads back, exactly.
std::string hex(double v)
{
    return formatval("%a", v);
}

// Reads the lines of a file text one by one, with their numbers for messages.
struct LineReader {
    std::istringstream in;
    int number = 0;
    std::string line;

    explicit LineReader(const std::string& text) : in(text) {}

    bool next()
    {
        ++number;
        return static_cast<bool>(std::getline(in, line));
    }

    // read_stats_file recognises a message with a position by the leading "line ", so the two must
    // change together.
    std::string where() const { return "line " + std::to_string(number) + ": "; }
};

bool parse_uint(const std::string& text, uint64_t max, uint64_t& out)
{
    // strtoull would accept blanks and signs and turn "-1" into 2^64 - 1, so only digits pass. 20
    // digits are enough for 2^64 - 1; a larger number of that length is caught by ERANGE.
    if (text.empty() || text.size() > 20 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // strtoull does not clear errno on success, so an older ERANGE would refuse a good number.
    errno = 0;
    const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE || v > max)
        return false;
    out = v;
    return true;
}

// A whole token that strtod reads completely.
bool parse_double(const std::string& token, double& out)
{
    // strtod skips leading blanks, and an empty token would pass the end test below with nothing
    // read. Infinities and NaN do pass here; parse_set refuses them.
    if (token.empty() || std::isspace(static_cast<unsigned char>(token[0])))
        return false;
    char* end = nullptr;
    out = std::strtod(token.c_str(), &end);
    return end == token.c_str() + token.size();
}

// A token whose value a float holds exactly, so nothing is rounded on reading.
bool parse_float(const std::string& token, float& out)
{
    double d;
    if (!parse_double(token, d))
        return false;
    out = static_cast<float>(d);
    // 1.5 passes, while 0.1 is refused because its nearest double is not a float. NaN differs from
    // itself and needs its own test; it then reaches the range check of parse_set and gets that
    // message.
    return static_cast<double>(out) == d || (std::isnan(d) && std::isnan(out));
}

// The value after "key " on the next line.
bool keyed(LineReader& r, const char* key, std::string& value, std::string& error)
{
    // The blank belongs to the prefix, so a longer key that starts with this one does not match.
    // The value is the rest of the line and may be empty.
    const std::string prefix = std::string(key) + " ";
    if (!r.next() || r.line.compare(0, prefix.size(), prefix) != 0) {
        error = r.where() + "expected '" + key + " ...'";
        return false;
    }
    value = r.line.substr(prefix.size());
    return true;
}

bool keyed_uint(LineReader& r, const char* key, uint64_t max, uint64_t& out, std::string& error)
{
    std::string value;
    if (!keyed(r, key, value, error))
        return false;
    if (!parse_uint(value, max, out)) {
        error = r.where() + "'" + key + "' needs a whole number up to " + std::to_string(max) +
            ", found '" + value + "'";
        return false;
    }
    return true;
}

// Appends to the three vectors in step, so they stay equally long provided the caller passes them
// empty. A count of 0 is valid and reads no entries.
bool parse_set(LineReader& r, const char* name, std::vector<double>& weight,
               std::vector<float>& a_values, std::vector<float>& b_values, std::string& error)
{
    uint64_t n;
    if (!keyed_uint(r, name, kMaxEntries, n, error))
        return false;
    for (uint64_t i = 0; i < n; ++i) {
        if (!r.next()) {
            error = r.where() + "expected an entry of " + name;
            return false;
        }
        std::istringstream fields(r.line);
        std::string w, a, b, extra;
        double wv;
        float av, bv;
        // Reading a fourth field has to fail; otherwise a line with surplus text would be
        // accepted.
        if (!(fields >> w >> a >> b) || (fields >> extra) || !parse_double(w, wv) ||
            !parse_float(a, av) || !parse_float(b, bv)) {
            error = r.where() + "expected weight, a and b of an entry of " + name +
                " as hexadecimal floats, found '" + r.line + "'";
            return false;
        }
        if (!(std::isfinite(wv) && wv >= 0)) {
            error = r.where() + "a weight of " + name +
                " is not a finite number of at least 0, found '" + r.line + "'";
            return false;
        }
        // Written as the negation of the valid range so that NaN, for which every comparison is
        // false, is refused. The lower bound keeps aX + aY - 1 of the no-change formula at 1 or
        // more.
        if (!(av >= 1 && av < kMaxShape && bv >= 1 && bv < kMaxShape)) {
            error = r.where() + "a shape parameter of " + name +
                " is not a number from 1 to below 2^61, found '" + r.line + "'";
            return false;
        }
        weight.push_back(wv);
        a_values.push_back(av);
        b_values.push_back(bv);
    }
    return true;
}

// A group's weights, of its high and its low set, are a distribution: ""
// or the reason. Sets without entries (pseudo counts) have nothing to sum.
std::string check_weight_sum(const std::vector<double>& high, const std::vector<double>& low,
                             const char* names)
{
    if (high.empty() && low.empty())
        return "";
    double sum = 0;
    for (double w : high)
        sum += w;
    for (double w : low)
        sum += w;
    // Weights of 0.7 and 0.3 pass despite rounding, while a sum of 0.999999 is off by 1e-6 and is
    // refused.
    if (std::fabs(sum - 1) <= kWeightSumTolerance)
        return "";
    return std::string("the weights of ") + names + " sum to " + formatval("%.17g", sum) +
        ", not 1";
}

// The component sets must be usable by the emission formulas: a group's low
// set is indexed with its high set's indices, and up and down read the
// first num_components_ entries of every set.
std::string check_sets(const GlobalStatistics& s)
{
    if (s.high1_weight_.size() != s.low1_weight_.size() ||
        s.high2_weight_.size() != s.low2_weight_.size())
        return "is inconsistent: a group's high and low sets differ in length";
    if (s.nobeta_)
        return "";
    // The low sets need no test of their own, being as long as the high ones by now. Pseudo counts
    // returned earlier because they read no entries.
    if (s.high1_weight_.size() < s.num_components_ || s.high2_weight_.size() < s.num_components_)
        return "is inconsistent: a component set has fewer entries than 'components'";
    return "";
}

// A keyed count below 2^32, and a keyed 0 or 1.
bool keyed_u32(LineReader& r, const char* key, uint32_t& out, std::string& error)
{
    uint64_t v;
    if (!keyed_uint(r, key, UINT32_MAX, v, error))
        return false;
    out = static_cast<uint32_t>(v);
    return true;
}

bool keyed_flag(LineReader& r, const char* key, bool& out, std::string& error)
{
    uint64_t v;
    if (!keyed_uint(r, key, 1, v, error))
        return false;
    out = v == 1;
    return true;
}

// The keyed settings from "version" to "components".
bool parse_settings(LineReader& r, FitSettings& fit, GlobalStatistics& s, std::string& error)
{
    // The chain stops at the first failure and reads one line per call, so its order must be the
    // one format_stats writes.
    if (!keyed(r, "version", fit.version, error) || !keyed(r, "input", fit.input, error) ||
        !keyed_uint(r, "sites", UINT64_MAX, fit.sites, error) ||
        !keyed_u32(r, "mixture", fit.mixture, error) ||
        !keyed_flag(r, "nobeta", fit.nobeta, error) ||
        !keyed_u32(r, "iteration", fit.iteration, error) ||
        !keyed_u32(r, "sample", fit.sample, error) ||
        !keyed_u32(r, "separate", fit.separate, error) ||
        !keyed_flag(r, "noncpg", fit.noncpg, error) ||
        !keyed_u32(r, "components", s.num_components_, error))
        return false;
    s.nobeta_ = fit.nobeta;
    // The rule of GlobalStatistics::reset: with beta mixtures a mixture of 0 becomes 1 component,
    // with pseudo counts it stays 0, and a mixture of 3 gives 3 either way.
    const uint32_t expected = fit.nobeta || fit.mixture > 0 ? fit.mixture : 1;
    if (s.num_components_ != expected) {
        error = r.where() + "'components' does not follow from 'mixture' and 'nobeta'";
        return false;
    }
    return true;
}

// The "sequences" line and its runs, whose sites must add up to fit.sites.
bool parse_sequences(LineReader& r, FitSettings& fit, std::string& error)
{
    uint64_t runs;
    if (!keyed_uint(r, "sequences", UINT32_MAX, runs, error))
        return false;
    uint64_t total = 0;
    for (uint64_t i = 0; i < runs; ++i) {
        // The end of the text is treated as a blank line, which fails the field test below with
        // the same message.
        std::istringstream fields(r.next() ? r.line : "");
        SequenceRun run;
        std::string count, extra;
        if (!(fields >> run.name >> count) || (fields >> extra) ||
            !parse_uint(count, UINT64_MAX, run.sites)) {
            error = r.where() + "expected a sequence name and its number of sites";
            return false;
        }
        total += run.sites;
        fit.sequences.push_back(run);
    }
    if (total != fit.sites) {
        error = "is inconsistent: the sequences' sites do not add up to 'sites'";
        return false;
    }
    return true;
}

// Everything after the first line and before the checksum line.
bool parse_body(LineReader& r, FitSettings& fit, GlobalStatistics& s, std::string& error)
{
    if (!parse_settings(r, fit, s, error))
        return false;
    uint64_t lgamma_size, digamma_size;
    if (!keyed_uint(r, "lgamma-size", kMaxEntries, lgamma_size, error) ||
        !keyed_uint(r, "digamma-size", kMaxEntries, digamma_size, error))
        return false;
    for (const auto& set : sets_of(s)) {
        if (!parse_set(r, set.name, *set.weight, *set.a, *set.b, error))
            return false;
        // A group can be checked only when its low set has been read; its high set came just
        // before. The address tells which set this is.
        if (set.weight == &s.low1_weight_ || set.weight == &s.low2_weight_) {
            const bool first = set.weight == &s.low1_weight_;
            const std::vector<double>& high = first ? s.high1_weight_ : s.high2_weight_;
            // Sets of two lengths would be told as weights that do not sum to 1.
            error = high.size() != set.weight->size()
                ? "a group's high and low sets differ in length"
                : check_weight_sum(high, *set.weight, first ? "high1 and low1" : "high2 and low2");
            if (!error.empty()) {
                error = r.where() + error;
                return false;
            }
        }
    }
    if (!parse_sequences(r, fit, error))
        return false;
    const std::string bad = check_sets(s);
    if (!bad.empty()) {
        error = bad;
        return false;
    }
    // Done last, so that a refused body costs no table computation. Both sizes are at most
    // kMaxEntries, so the casts lose nothing.
    s.fill_tables(static_cast<uint32_t>(lgamma_size), static_cast<uint32_t>(digamma_size));
    return true;
}

// The checksum line closes the file: its absence means a cut file, a wrong
// value a damaged one.
bool check_crc(const std::string& text, std::string& error)
{
    const std::string key = "crc32 ";
    if (text.empty() || text.back() != '\n') {
        error = "is truncated (it does not end with its checksum line)";
        return false;
    }
    // The search starts before the final line end, to find the one that precedes the last line. In
    // "ab\ncrc32 x\n", 11 characters long, it finds index 2, so the last line starts at 3 and has
    // 7 characters.
    const size_t start = text.rfind('\n', text.size() - 2) + 1;  // npos + 1 is 0
    const std::string last = text.substr(start, text.size() - 1 - start);
    if (last.compare(0, key.size(), key) != 0) {
        error = "is truncated (its checksum line is missing)";
        return false;
    }
    // The checksum covers everything up to and including the line end before its own line, just as
    // format_stats computes it.
    if (last.substr(key.size()) != hex_crc(crc_of(text, start))) {
        error = "is damaged (its checksum does not match its contents)";
        return false;
    }
    return true;
}

}  // namespace

std::string format_stats(const FitSettings& fit, const GlobalStatistics& stats)
{
    // A line end inside the input name would break the one-line-per-key layout. Only this copy is
    // changed, and stats_mismatch does not compare the name.
    std::string input = fit.input;
    for (char& c : input)
        if (c == '\n' || c == '\r')
            c = '?';
    // parse_settings and parse_body expect these lines in this order. Only the revision on the
    // first line tells layouts apart, so a changed layout needs a new one.
    std::ostringstream os;
    os << kMagic << ' ' << kStatsFormatRevision << '\n'
       << "version " << fit.version << '\n'
       << "input " << input << '\n'
       << "sites " << fit.sites << '\n'
       << "mixture " << fit.mixture << '\n'
       << "nobeta " << (fit.nobeta ? 1 : 0) << '\n'
       << "iteration " << fit.iteration << '\n'
       << "sample " << fit.sample << '\n'
       << "separate " << fit.separate << '\n'
       << "noncpg " << (fit.noncpg ? 1 : 0) << '\n'
       << "components " << stats.num_components_ << '\n'
       << "lgamma-size " << stats.lgamma_size_ << '\n'
       << "digamma-size " << stats.digamma_size_ << '\n';
    for (const auto& set : sets_of(stats)) {
        os << set.name << ' ' << set.weight->size() << '\n';
        for (size_t i = 0; i < set.weight->size(); ++i)
            os << hex((*set.weight)[i]) << ' ' << hex((*set.a)[i]) << ' ' << hex((*set.b)[i])
               << '\n';
    }
    os << "sequences " << fit.sequences.size() << '\n';
    for (const SequenceRun& run : fit.sequences)
        os << run.name << '\t' << run.sites << '\n';
    std::string text = os.str();
    text += "crc32 " + hex_crc(crc_of(text, text.size())) + "\n";
    return text;
}

// parse_stats with the reason in error; false when refused.
static bool parse_text(const std::string& text, FitSettings& fit, GlobalStatistics& stats,
                       std::string& error)
{
    if (text.empty()) {
        error = "is empty";
        return false;
    }
    LineReader r(text);
    const std::string magic = std::string(kMagic) + " ";
    const std::string first_line = magic + std::to_string(kStatsFormatRevision) + "\n";
    // A text such as "zelvar-stat" is a proper beginning of the first line and is reported as cut,
    // not as a foreign file.
    if (text.size() < first_line.size() && first_line.compare(0, text.size(), text) == 0) {
        error = "is truncated (it ends within its first line)";
        return false;
    }
    if (!r.next() || r.line.compare(0, magic.size(), magic) != 0) {
        error = "is not a Zelvar statistics file";
        return false;
    }
    const std::string revision = r.line.substr(magic.size());
    // A copy converted to CR LF line ends would be told as another revision.
    if (!revision.empty() && revision.back() == '\r') {
        error = "has CR LF line ends (converted from the file --write-stats wrote?)";
        return false;
    }
    if (revision != std::to_string(kStatsFormatRevision)) {
        error = "has format revision " + revision + "; this program reads revision " +
            std::to_string(kStatsFormatRevision);
        return false;
    }
    // Checked after the first line, so that a foreign file or another revision is named as such
    // and not called damaged.
    if (!check_crc(text, error))
        return false;
    // Parsing fills these locals, so a refused text leaves the caller's objects as they were. The
    // thread count is handed on because the move below replaces the whole object.
    FitSettings f;
    GlobalStatistics s(stats.jobs());
    if (!parse_body(r, f, s, error))
        return false;
    std::string crc;
    // check_crc has already compared the value; this makes sure that the body ended exactly at the
    // checksum line and nothing follows.
    if (!keyed(r, "crc32", crc, error) || r.next()) {
        error = r.where() + "expected the checksum line to close the file";
        return false;
    }
    // Needs the complete sets and num_components_, and gives the loaded object the same derived
    // terms that reset would prepare.
    s.prepare_emissions();
    fit = f;
    stats = std::move(s);
    return true;
}

std::string parse_stats(const std::string& text, FitSettings& fit, GlobalStatistics& stats)
{
    std::string error;
    return parse_text(text, fit, stats, error) ? std::string() : error;
}

// Merges neighbouring entries of one name: chr1 5, chr1 7, chr2 3, chr1 2 become chr1 12, chr2 3,
// chr1 2. Entries without sites are skipped, so they neither appear nor split a run.
void add_sequence_sites(std::vector<SequenceRun>& runs, const std::string& name, uint64_t sites)
{
    if (sites == 0)
        return;
    if (!runs.empty() && runs.back().name == name)
        runs.back().sites += sites;
    else
        runs.push_back(SequenceRun{name, sites});
}

// The first run of sequences in which two inputs differ.
static std::string sequence_difference(const FitSettings& file, const FitSettings& run)
{
    const size_t n = std::min(file.sequences.size(), run.sequences.size());
    auto describe = [](const std::vector<SequenceRun>& runs, size_t i) {
        return i < runs.size() ? runs[i].name + " with " + std::to_string(runs[i].sites) + " sites"
                               : std::string("no more sequences");
    };
    size_t i = 0;
    while (i < n && file.sequences[i] == run.sequences[i])
        ++i;
    // Both lists ended together, so they are equal. If only one ended, the message says "no more
    // sequences" for it; runs are numbered from 1 there.
    if (i == file.sequences.size() && i == run.sequences.size())
        return "";
    return "was fitted on another input: its sequence run " + std::to_string(i + 1) + " is " +
        describe(file.sequences, i) + ", this input's is " + describe(run.sequences, i);
}

// Returns the first difference found, or an empty string when the fit can be used. The program
// version comes first and must match exactly.
std::string stats_mismatch(const FitSettings& file, const FitSettings& run, bool compare_input)
{
    auto option = [](const char* name, uint32_t f, uint32_t r) {
        return std::string("was fitted with --") + name + " " + std::to_string(f) +
            "; this run has --" + name + " " + std::to_string(r);
    };
    if (file.version != run.version)
        return "was written by Zelvar " + file.version + "; this is Zelvar " + run.version;
    if (file.nobeta != run.nobeta)
        return file.nobeta ? "holds pseudo counts (--nobeta); this run uses beta mixtures"
                           : "holds beta mixtures; this run has --nobeta";
    // With pseudo counts reset returns before the fit, so these settings have no effect on the
    // emissions and may differ.
    if (!run.nobeta) {
        if (file.mixture != run.mixture)
            return option("mixture", file.mixture, run.mixture);
        if (file.iteration != run.iteration)
            return option("iteration", file.iteration, run.iteration);
        if (file.sample != run.sample)
            return option("sample", file.sample, run.sample);
        if (file.noncpg != run.noncpg)
            return file.noncpg ? "was fitted with --noncpg; this run is without it"
                               : "was fitted without --noncpg; this run has it";
        if (file.separate != run.separate)
            return option("separate", file.separate, run.separate);
    }
    if (!compare_input)
        return "";
    // The totals are compared first for a simpler message; the runs are searched only when the
    // totals agree.
    if (file.sites != run.sites)
        return "was fitted on an input of " + std::to_string(file.sites) +
            " sites; this input has " + std::to_string(run.sites);
    return sequence_difference(file, run);
}

std::string write_stats_file(const std::string& path, const FitSettings& fit,
                             const GlobalStatistics& stats, FileGuard& guard)
{
    const std::string text = format_stats(fit, stats);
    SafeFile out;
    // Each step runs only while error is empty, so commit is reached after the open, the guard's
    // check and the write have all succeeded.
    std::string error = out.open(path, "statistics file", false);
    if (error.empty())
        error = guard.update_output("--write-stats " + path, out.target());
    if (error.empty() && !out.file().write(text))
        error = out.file().error();
    if (error.empty())
        error = out.commit();
    return error;
}

std::string read_stats_file(const std::string& path, FitSettings& fit, GlobalStatistics& stats)
{
    // Binary mode hands over the bytes unchanged, which both the checksum and the test for CR LF
    // line ends depend on.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "cannot open statistics file " + path + ": " + std::strerror(errno);
    std::string text;
    char buf[65536];
    // The last, shorter read sets the fail state but still delivers bytes, so gcount decides
    // whether to go on. The size is tested per block, which stops an oversized input early.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        if (text.size() > kMaxFileBytes)
            return "statistics file " + path + " is too large to be one";
    }
    if (in.bad())
        return "cannot read statistics file " + path + ": " + std::strerror(errno);
    const std::string error = parse_stats(text, fit, stats);
    if (!error.empty()) {
        const bool at_line = error.compare(0, 5, "line ") == 0;
        return "statistics file " + path + (at_line ? ", " : " ") + error;
    }
    return "";
}

}  // namespace zelvar
