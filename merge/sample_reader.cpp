/*
 * Reads one sample file forwards and hands out its rows by whole sequence, in whatever order the
 * caller asks for names. open settles the format and reads the first row; from then on one row
 * read ahead, the pending one, marks where the next sequence begins. take returns the sequence
 * asked for and puts those in front of it in a scratch file, where a later take finds them. All
 * rows come through read_row, which also fills the tally. A failure leaves its reason in error_
 * and comes back as false, or as -1 from the methods that return a number.
 */
#include "merge/sample_reader.h"

#include <algorithm>
#include <cerrno>

#include "merge/format_detect.h"
#include "merge/os_error.h"
#include "merge/reference.h"
#include "merge/scratch_file.h"

namespace zelvar {

namespace {

// Lines read at most to find the rows the reference tests.
constexpr size_t kVoteLines = 200000;

bool ends_with(const std::string& s, const char* suffix)
{
    const std::string tail(suffix);
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

SampleReader::~SampleReader()
{
    if (spill_)
        fclose(spill_);
}

// Returns false so that a caller can set the error and leave in one statement.
bool SampleReader::fail(const std::string& reason)
{
    error_ = path() + ": " + reason;
    return false;
}

bool SampleReader::fail_at_line(const std::string& reason)
{
    error_ = path() + ":" + std::to_string(in_.line_number()) + ": " + reason;
    return false;
}

std::string SampleReader::sort_hint() const
{
    // The methylKit layout has the sequence in its second column and the position in its third,
    // the others in the first two. LC_ALL=C makes the order the same under every locale.
    const std::string sort =
        format_ == Format::methylkit ? "LC_ALL=C sort -k2,2 -k3,3n" : "LC_ALL=C sort -k1,1 -k2,2n";
    // Sorting moves a header or track line in among the rows, so the hint asks for it to be put
    // back.
    const std::string header =
        saw_header_ || saw_track_ ? " (put its header line back on top)" : "";
    if (path() == "-")
        return "; sort the input with: " + sort + header;
    if (ends_with(path(), ".gz"))
        return "; sort it with: zcat " + path() + " | " + sort + " | gzip > sorted.gz" + header;
    return "; sort it with: " + sort + " " + path() + " > sorted.txt" + header;
}

bool SampleReader::open(const std::string& path, const ReadSettings& settings, Reference* reference)
{
    format_ = settings.format;
    mod_codes_ = settings.mod_codes;
    if (!in_.open(path)) {
        error_ = in_.error();
        return false;
    }
    // This comes before the first read_row, which needs a settled format to parse a line.
    if (format_ == Format::automatic && !detect_format(reference))
        return false;
    SiteRow row;
    const int r = read_row(row);
    if (r < 0)
        return false;
    // A file without site rows still opens; it has no pending row and so no sequence to offer.
    if (r > 0) {
        pending_ = true;
        pending_name_ = row_name_;
        pending_row_ = row;
        pending_code_ = row_code_;
        order_.push_back(row_name_);
        // Remembers each sequence that has started, so that read_sequence can tell one that comes
        // back later.
        begun_.insert(row_name_);
    }
    return true;
}

// Reads ahead until the format is told, then rewinds to the first line.
bool SampleReader::detect_format(Reference* reference)
{
    FormatDetector detector;
    FormatDetector::State state = FormatDetector::State::undecided;
    std::string_view line;
    // Must come before the first line is read, or replay could not return to the start.
    in_.hold();
    while (state == FormatDetector::State::undecided) {
        const int got = in_.next(line);
        if (got < 0) {
            error_ = in_.error();
            return false;
        }
        // At the end of the file finish has to give a verdict from the lines seen, as there is
        // nothing more to take.
        state = got == 0 ? detector.finish() : detector.take(line);
    }
    // A failure without candidates means that no layout fits; with candidates more than one does,
    // and only then can the reference help.
    if (state == FormatDetector::State::failed && detector.candidates().empty())
        return detector.at_line() ? fail_at_line(detector.reason()) : fail(detector.reason());
    if (state == FormatDetector::State::failed && !reference)
        return fail(detector.reason() +
                    "; name it with --format, or give --reference to test both on the genome");
    if (state == FormatDetector::State::failed && !settle_by_reference(detector, *reference))
        return false;
    // After settle_by_reference the state is still failed and format_ is already set, so the
    // detector's format is taken only when it decided by itself.
    if (state == FormatDetector::State::decided)
        format_ = detector.format();
    in_.replay();
    return true;
}

// Reads both ways the first rows of a file whose lines fit two layouts, and
// takes the one the reference's CpGs confirm.
bool SampleReader::settle_by_reference(const FormatDetector& detector, Reference& reference)
{
    // The first two candidates are compared, so the detector must have named at least two.
    const std::vector<Format>& two = detector.candidates();
    CoordinateVote vote(two[0], two[1], reference);
    bool header = false, data = false;
    std::string_view line;
    for (size_t i = 0; i < kVoteLines; ++i) {
        // Goes by index from the first line held, so the rows the detector has already seen are
        // tested too.
        const int got = in_.held(i, line);
        if (got < 0) {
            error_ = in_.error();
            return false;
        }
        if (got == 0)
            break;
        if (is_meta_line(line))
            continue;
        split_fields(line, fields_);
        // The same rule as in read_row: one header line at most, and only before the data.
        if (!data && !header && is_header_line(fields_)) {
            header = true;
            continue;
        }
        data = true;
        if (!vote.take(fields_))
            break;
    }
    // A reference into the tally, so the result of the test stays there after this method returns.
    CoordinateTest& test = tally_.coordinates;
    const std::string unread = vote.test(test);
    if (!unread.empty())
        return fail(unread);
    format_ = test.chosen();
    if (format_ != Format::automatic)
        return true;
    // Either reading stops at the bad line; the first names it.
    if (vote.bad_line()) {
        format_ = two[0];
        // The vote settled nothing, so its counts are taken out of the tally again.
        test = CoordinateTest();
        return true;
    }
    // Asking about the first reading is enough: as no format was chosen, the two fit alike, both
    // or neither.
    const std::string fits = test.tested == 0
        ? "none of its first rows lies on a sequence of the reference " + reference.path()
        : "the reference " + reference.path() +
            (test.fits(0) ? " fits both (" : " fits neither (") + test.evidence() + ")";
    return fail(detector.reason() + ": " + fits + "; name it with --format");
}

// A comment, track or browser line; false after the error of a track line
// below the data of a file that is no bedGraph or BED.
bool SampleReader::take_meta_line(std::string_view line)
{
    if (!is_track_line(line))
        return true;
    // A bedGraph or BED file may hold several tracks, each with its own line; in other layouts
    // such a line belongs on top.
    if (saw_data_ && format_ != Format::bedgraph && format_ != Format::bedmethyl)
        return fail_at_line("a track line after the data (read as " +
                            std::string(format_name(format_)) +
                            "); put it back on top of the file");
    saw_track_ = true;
    return true;
}

// Notes a modkit row's modification code; true when it counts as methylated.
bool SampleReader::take_code(std::string_view code)
{
    const auto note = [&](std::vector<std::string>& codes) {
        if (std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.emplace_back(code);
    };
    // Every code goes into codes_seen but only the chosen ones into codes_read, which is how
    // end_of_file tells that the choice matched nothing. If only m counts, the rows h, m, h leave
    // h and m seen, m read, and h left out twice.
    note(tally_.codes_seen);
    if (!counts_as_methylated(code, mod_codes_)) {
        auto& left_out = tally_.codes_left_out;
        auto found = std::find_if(left_out.begin(), left_out.end(),
                                  [&](const auto& entry) { return entry.first == code; });
        if (found == left_out.end())
            left_out.emplace_back(code, 1);
        else
            ++found->second;
        return false;
    }
    note(tally_.codes_read);
    return true;
}

// At the end of the file; -1 when no row had a chosen modification code.
int SampleReader::end_of_file()
{
    // Layouts without codes leave codes_seen empty, so this error cannot arise for them, nor for a
    // file without rows.
    if (tally_.codes_seen.empty() || !tally_.codes_read.empty())
        return 0;
    const auto join = [](const std::vector<std::string>& codes) {
        std::string text;
        for (const std::string& c : codes)
            text += (text.empty() ? "" : ", ") + c;
        return text;
    };
    fail("no row of modification code " + join(mod_codes_) + "; the file holds code " +
         join(tally_.codes_seen) + " (choose the codes with --mod-codes)");
    return -1;
}

// 1 with the next site row (its sequence in row_name_), 0 at the end, -1 on
// an error.
int SampleReader::read_row(SiteRow& row)
{
    std::string_view line;
    RowNotes notes;
    std::string reason;
    for (;;) {
        const int got = in_.next(line);
        if (got == 0)
            return end_of_file();
        if (got < 0) {
            error_ = in_.error();
            return -1;
        }
        if (is_meta_line(line)) {
            if (!take_meta_line(line))
                return -1;
            continue;
        }
        split_fields(line, fields_);
        // One column-header line may stand before the data.
        if (!saw_data_ && !saw_header_ && is_header_line(fields_)) {
            saw_header_ = true;
            continue;
        }
        saw_data_ = true;
        const LineKind kind = parse_row(format_, fields_, row, notes, reason);
        // The first line parsed sets the number of columns, and 0 means none is set yet. After
        // lines of 6 columns a line of 5 is an error even if it parses; a line that does not parse
        // keeps its own reason below.
        if (kind != LineKind::error && columns_ != 0 && fields_.size() != columns_) {
            reason = std::to_string(fields_.size()) + " columns where the lines before have " +
                std::to_string(columns_);
            fail_at_line(reason + " (read as " + format_name(format_) + ")");
            return -1;
        }
        if (kind == LineKind::error) {
            fail_at_line(reason + " (read as " + format_name(format_) + ")");
            return -1;
        }
        columns_ = fields_.size();
        // A row of a code not chosen is dropped before the context is counted, so it adds nothing
        // to other_context.
        if (!notes.code.empty() && !take_code(notes.code))
            continue;
        if (kind == LineKind::other_context)
            ++tally_.other_context;
        if (kind == LineKind::row) {
            // Copied out, since fields_ is filled again by the next line while the name is still
            // needed.
            row_name_.assign(fields_[name_field(format_)]);
            row_code_.assign(notes.code);
            tally_.rounded += notes.rounded;
            return 1;
        }
    }
}

// Adds a row of another chosen modification code at the position of the
// row before (modkit writes one row per code); false with the error set.
bool SampleReader::add_same_position(const SiteRow& row, SiteRow& last)
{
    const std::string where = row_name_ + " " + std::to_string(row.pos);
    // False with error_ still empty means this is no further code of the same site, and
    // read_sequence then reports a duplicate. The commas around both texts keep a code from
    // matching part of a longer one: 12 is not found in "123,m".
    if (row.strand != last.strand ||
        ("," + codes_here_ + ",").find("," + row_code_ + ",") != std::string::npos)
        return false;
    if (row_code_ == "C" || ("," + codes_here_ + ",").find(",C,") != std::string::npos)
        return fail_at_line("rows of code C (every modification of C) and of code " +
                            (row_code_ == "C" ? codes_here_ : row_code_) + " at " + where +
                            ": C counts the other already");
    if (row.unmeth != last.unmeth)
        return fail_at_line("the rows of codes " + codes_here_ + " and " + row_code_ + " at " +
                            where + " give different canonical counts (" +
                            std::to_string(last.unmeth) + " and " + std::to_string(row.unmeth) +
                            ")");
    // Only the methylated counts are added, because each row repeats the canonical count of the
    // site. With 3 for m, 2 for h and 5 canonical in both, the site becomes 5 methylated and 5
    // not; adding the canonical counts too would make them 10.
    last.meth += row.meth;
    codes_here_ += "," + row_code_;
    return true;
}

// Reads the pending sequence to its end; the row after it becomes pending.
bool SampleReader::read_sequence(std::vector<SiteRow>& rows)
{
    // A copy, as pending_name_ is replaced at the end of this method.
    const std::string name = pending_name_;
    rows.assign(1, pending_row_);
    codes_here_ = pending_code_;
    // Nothing was read since the pending row, so this is still that row's line.
    size_t last_line = in_.line_number();
    SiteRow row;
    for (;;) {
        const int r = read_row(row);
        if (r < 0)
            return false;
        if (r == 0) {
            pending_ = false;
            return true;
        }
        if (row_name_ != name)
            break;
        SiteRow& last = rows.back();
        if (row.pos == last.pos) {
            // Rows without a code never add up; a second one at a position is a duplicate.
            if (!row_code_.empty() && add_same_position(row, last))
                continue;
            // Tells a fault that add_same_position has already described from a plain duplicate,
            // so that its message is not overwritten.
            if (!error_.empty())
                return false;
            return fail_at_line("duplicate row for " + name + " " + std::to_string(row.pos) +
                                " (first given at line " + std::to_string(last_line) + ")");
        }
        if (row.pos < last.pos)
            return fail_at_line("position " + std::to_string(row.pos) + " of " + name +
                                " comes after " + std::to_string(last.pos) + ": positions go down" +
                                sort_hint());
        rows.push_back(row);
        // The list of codes starts anew at each position, while add_same_position makes it longer
        // within one.
        codes_here_ = row_code_;
        last_line = in_.line_number();
    }
    // A sequence must stand in one block, because its rows are handed out as complete once another
    // name appears.
    if (!begun_.insert(row_name_).second)
        return fail_at_line("sequence " + row_name_ + " appears again after other sequences" +
                            sort_hint());
    order_.push_back(row_name_);
    // The row that ended this sequence is the first of the next, so its name, values and code are
    // kept together for the next call.
    pending_name_ = row_name_;
    pending_row_ = row;
    pending_code_ = row_code_;
    return true;
}

bool SampleReader::spill(const std::string& name, const std::vector<SiteRow>& rows)
{
    errno = 0;
    if (!spill_ && !(spill_ = open_scratch()))
        return fail("no temporary file for sequences read ahead: " +
                    system_reason("cannot be created"));
    // unspill moves the position in the same file, so each write first goes back to the end. C
    // also asks for a seek between reading and writing one stream.
    if (fseek(spill_, 0, SEEK_END) != 0)
        return fail("temporary file: " + system_reason("cannot seek"));
    const long offset = ftell(spill_);
    // Rows are written as raw bytes and read back by this same process, so SiteRow must stay plain
    // data that owns no memory.
    if (fwrite(rows.data(), sizeof(SiteRow), rows.size(), spill_) != rows.size())
        return fail("temporary file: " + system_reason("cannot be written"));
    spilled_[name] = Spilled{offset, rows.size()};
    return true;
}

bool SampleReader::unspill(const Spilled& where, std::vector<SiteRow>& rows)
{
    errno = 0;
    rows.resize(where.count);
    if (fseek(spill_, where.offset, SEEK_SET) != 0 ||
        fread(rows.data(), sizeof(SiteRow), rows.size(), spill_) != rows.size())
        return fail("temporary file: " + system_reason("cannot be read back"));
    return true;
}

bool SampleReader::next_sequence(const std::unordered_set<std::string>& done, std::string& name)
{
    // Spilled sequences stand before the pending one in the file, so they are offered first, in
    // the order of the file.
    if (!spilled_.empty())
        for (const std::string& s : order_)
            if (spilled_.count(s) && !done.count(s)) {
                name = s;
                return true;
            }
    if (pending_ && !done.count(pending_name_)) {
        name = pending_name_;
        return true;
    }
    return false;
}

bool SampleReader::take(const std::string& name, std::vector<SiteRow>& rows)
{
    rows.clear();
    auto found = spilled_.find(name);
    if (found != spilled_.end()) {
        const bool ok = unspill(found->second, rows);
        // Removed once fetched, so next_sequence does not offer it again.
        spilled_.erase(found);
        return ok;
    }
    std::vector<SiteRow> ahead;
    // In a file of chr1, chr2 and chr3, asking for chr2 first spills chr1, returns chr2 and leaves
    // the first row of chr3 pending; chr1 then comes from the scratch file. A name the file lacks
    // spills all that is left and ends with true and no rows.
    while (pending_) {
        if (pending_name_ == name)
            return read_sequence(rows);
        // Copied because read_sequence moves pending_name_ on to the next sequence before spill
        // needs the name.
        const std::string other = pending_name_;
        if (!read_sequence(ahead) || !spill(other, ahead))
            return false;
    }
    return true;
}

}  // namespace zelvar
