/*
 * Parses each data line under both layouts and keeps the two resulting rows side by side, grouped
 * by sequence, so that the same lines are judged twice against the reference. Lines go in through
 * take() until it returns false. test() then has the reference count both readings, and chosen()
 * names a layout only when the other one fails.
 */
#include "merge/coordinate_vote.h"

#include "merge/reference.h"

namespace zelvar {

Format CoordinateTest::chosen() const
{
    // With 4000 rows tested, 3600 on CpGs fit (36000 >= 36000) and 3599 do not. With none tested
    // neither reading fits, which also ends in automatic.
    if (fits(0) == fits(1))
        return Format::automatic;
    return fits(0) ? formats[0] : formats[1];
}

std::string CoordinateTest::evidence() const
{
    return "of " + std::to_string(tested) + " rows tested, " + std::to_string(on_cpg[0]) +
        " stand on its CpGs read as " + format_name(formats[0]) + ", " + std::to_string(on_cpg[1]) +
        " read as " + format_name(formats[1]);
}

CoordinateVote::CoordinateVote(Format a, Format b, Reference& reference)
    : formats_{a, b}, reference_(reference)
{}

bool CoordinateVote::take(const std::vector<std::string_view>& fields)
{
    SiteRow rows[2];
    RowNotes notes;
    std::string reason;
    for (int i = 0; i < 2; ++i) {
        const LineKind kind = parse_row(formats_[i], fields, rows[i], notes, reason);
        if (kind == LineKind::error) {
            bad_line_ = true;
            return false;
        }
        // Other contexts say nothing of CpGs; rows without reads stand where they stand.
        if (kind == LineKind::other_context)
            return true;
    }
    const std::string name(fields[name_field(formats_[0])]);
    if (!reference_.has(name))
        return true;
    // The index holds positions, not pointers, so it stays valid when sequences_ grows and moves
    // its elements.
    auto found = index_.find(name);
    if (found == index_.end()) {
        found = index_.emplace(name, sequences_.size()).first;
        sequences_.push_back(Sequence{name, {}});
    }
    for (int i = 0; i < 2; ++i)
        sequences_[found->second].rows[i].push_back(rows[i]);
    // Lines that returned earlier are not counted, so rows on sequences foreign to the reference
    // never use up the limit.
    return ++rows_ < kRows;
}

std::string CoordinateVote::test(CoordinateTest& result) const
{
    result = CoordinateTest();
    result.formats[0] = formats_[0];
    result.formats[1] = formats_[1];
    result.tested = rows_;
    for (const Sequence& s : sequences_)
        for (int i = 0; i < 2; ++i) {
            const std::string unread =
                reference_.count_on_cpgs(s.name, s.rows[i], result.on_cpg[i]);
            if (!unread.empty())
                return unread;
        }
    return "";
}

}  // namespace zelvar
