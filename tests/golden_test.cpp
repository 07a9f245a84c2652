// Whole runs on a small two-group input, compared byte for byte with the
// recorded standard output and both reports of every model class and the
// main options. tests/data/golden/regenerate.sh rewrites the records after
// an intended change of output.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run_binary.h"

namespace {

struct GoldenCase {
    std::string name;
    std::string options;
};

// Names the case by its options in test listings.
void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << '"' << c.options << '"';
}

std::vector<GoldenCase> read_cases()
{
    std::vector<GoldenCase> cases;
    std::ifstream in(ZELVAR_TEST_DATA "/golden/cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        const size_t bar = line.find('|');
        if (bar != std::string::npos)
            cases.push_back(GoldenCase{line.substr(0, bar), line.substr(bar + 1)});
    }
    return cases;
}

// The first line where two texts differ, for a readable failure.
std::string first_difference(const std::string& expected, const std::string& actual)
{
    std::istringstream e(expected), a(actual);
    std::string le, la;
    for (int line = 1;; ++line) {
        const bool more_e = static_cast<bool>(std::getline(e, le));
        const bool more_a = static_cast<bool>(std::getline(a, la));
        if (!more_e && !more_a)
            return "texts differ only in their final newline";
        if (le != la || more_e != more_a)
            return "line " + std::to_string(line) + ": expected [" + (more_e ? le : "<end>") +
                "] got [" + (more_a ? la : "<end>") + "]";
    }
}

}  // namespace

class Golden : public testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, RecordedRunIsReproduced)
{
    const GoldenCase& c = GetParam();
    SCOPED_TRACE("options: " + c.options);
    const RunResult r = run_on_input(read_file(ZELVAR_TEST_DATA "/two_groups.tsv"), c.options);
    EXPECT_EQ(r.status, 0);
    const std::string golden = ZELVAR_TEST_DATA "/golden/" + c.name;
    const struct {
        const char* suffix;
        const std::string& actual;
    } outputs[] = {{".stdout", r.out}, {".bases", r.bases}, {".regions", r.regions}};
    for (const auto& o : outputs) {
        const std::string expected = read_file(golden + o.suffix);
        EXPECT_FALSE(expected.empty()) << c.name << o.suffix;
        if (expected != o.actual)
            ADD_FAILURE() << c.name << o.suffix << ": " << first_difference(expected, o.actual);
    }
}

// One test per line of cases.txt, named after its case.
INSTANTIATE_TEST_SUITE_P(Cases, Golden, testing::ValuesIn(read_cases()),
                         [](const testing::TestParamInfo<GoldenCase>& info) {
                             return info.param.name;
                         });

// A missing or unreadable case list would otherwise leave no test at all.
TEST(GoldenCases, ListIsReadable)
{
    EXPECT_FALSE(read_cases().empty());
}
