#include "merge/site_merge.h"

#include <charconv>
#include <limits>

namespace zelvar {

namespace {

struct Cell {
    uint32_t pos;
    uint32_t meth;
    uint32_t unmeth;
    bool unstranded;  // from a row whose format gives no strand
};

// The site a row counts for: a minus-strand C at p + 1 belongs to the CpG at p.
uint32_t site_of(const SiteRow& row, bool merge_strands)
{
    return merge_strands && row.strand == '-' && row.pos > 0 ? row.pos - 1 : row.pos;
}

// One sample's rows as sites in ascending order, the counts of rows that land
// on one site added. Rows come sorted by position, so their sites do too.
void to_cells(const std::vector<SiteRow>& rows, bool merge_strands, std::vector<Cell>& cells)
{
    cells.clear();
    for (const SiteRow& row : rows) {
        const uint32_t pos = site_of(row, merge_strands);
        if (!cells.empty() && cells.back().pos == pos) {
            cells.back().meth += row.meth;
            cells.back().unmeth += row.unmeth;
        } else
            cells.push_back(Cell{pos, row.meth, row.unmeth, row.strand == '?'});
    }
}

// One line of the table while it is being gathered.
struct Line {
    uint32_t pos = 0;
    bool open = false;
    bool folded = false;      // already took the other strand of its CpG
    bool unstranded = false;  // a row of it gives no strand
    std::vector<uint32_t> meth, unmeth;
};

void append_number(std::string& text, uint32_t value)
{
    char buf[16];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    text.append(buf, end);
}

void append_list(std::string& text, const std::vector<uint32_t>& values, size_t from, size_t to)
{
    text += '\t';
    for (size_t i = from; i < to; ++i) {
        if (i > from)
            text += ',';
        append_number(text, values[i]);
    }
}

class LineWriter {
public:
    LineWriter(const std::string& name, const MergeSettings& settings, TableOutput& out,
               MergeTally& tally)
        : name_(name), settings_(settings), out_(out), tally_(tally)
    {}

    // Filters the line by coverage and writes it; false when the output fails.
    bool write(Line& line)
    {
        const size_t n = line.meth.size(), g1 = settings_.group1_size;
        size_t covered1 = 0, covered2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const uint64_t total = uint64_t(line.meth[i]) + line.unmeth[i];
            tally_.counts_below += total > 0 && total < settings_.min_coverage;
            if (total < settings_.min_coverage || total == 0)
                line.meth[i] = line.unmeth[i] = 0;
            else
                ++(i < g1 ? covered1 : covered2);
        }
        if (covered1 < settings_.min_samples || covered2 < settings_.min_samples) {
            ++tally_.sites_dropped;
            return true;
        }
        text_.assign(name_);
        text_ += '\t';
        append_number(text_, line.pos);
        append_list(text_, line.meth, 0, g1);
        append_list(text_, line.unmeth, 0, g1);
        append_list(text_, line.meth, g1, n);
        append_list(text_, line.unmeth, g1, n);
        text_ += '\n';
        ++tally_.sites_written;
        tally_.lone_unstranded += settings_.merge_strands && line.unstranded && !line.folded;
        return out_.write(text_);
    }

private:
    const std::string& name_;
    const MergeSettings& settings_;
    TableOutput& out_;
    MergeTally& tally_;
    std::string text_;
};

}  // namespace

bool merge_sequence(const std::string& name, const std::vector<std::vector<SiteRow> >& rows,
                    const MergeSettings& settings, TableOutput& out, MergeTally& tally)
{
    const size_t n = rows.size();
    std::vector<std::vector<Cell> > cells(n);
    for (size_t i = 0; i < n; ++i)
        to_cells(rows[i], settings.merge_strands, cells[i]);
    ++tally.sequences;

    LineWriter writer(name, settings, out, tally);
    std::vector<size_t> next(n, 0);
    Line line, site;
    line.meth.assign(n, 0);
    line.unmeth.assign(n, 0);
    site.meth.assign(n, 0);
    site.unmeth.assign(n, 0);
    for (;;) {
        uint32_t pos = std::numeric_limits<uint32_t>::max();
        bool any = false;
        for (size_t i = 0; i < n; ++i)
            if (next[i] < cells[i].size() && cells[i][next[i]].pos <= pos) {
                pos = cells[i][next[i]].pos;
                any = true;
            }
        if (!any)
            break;
        site.unstranded = false;
        for (size_t i = 0; i < n; ++i) {
            site.meth[i] = site.unmeth[i] = 0;
            if (next[i] < cells[i].size() && cells[i][next[i]].pos == pos) {
                site.meth[i] = cells[i][next[i]].meth;
                site.unmeth[i] = cells[i][next[i]].unmeth;
                site.unstranded = site.unstranded || cells[i][next[i]].unstranded;
                ++next[i];
            }
        }
        // Sites one base apart are the two strands of one CpG whenever the
        // format did not say which strand a row is on.
        if (settings.merge_strands && line.open && !line.folded && pos == line.pos + 1) {
            for (size_t i = 0; i < n; ++i) {
                line.meth[i] += site.meth[i];
                line.unmeth[i] += site.unmeth[i];
            }
            line.folded = true;
            continue;
        }
        if (line.open && !writer.write(line))
            return false;
        line.pos = pos;
        line.open = true;
        line.folded = false;
        line.unstranded = site.unstranded;
        line.meth.swap(site.meth);
        line.unmeth.swap(site.unmeth);
    }
    return !line.open || writer.write(line);
}

}  // namespace zelvar
