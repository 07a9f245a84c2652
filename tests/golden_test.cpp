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

TEST(Golden, EveryRecordedRunIsReproduced)
{
    const std::vector<GoldenCase> cases = read_cases();
    ASSERT_FALSE(cases.empty());
    const std::string input = read_file(ZELVAR_TEST_DATA "/two_groups.tsv");
    const std::string golden = ZELVAR_TEST_DATA "/golden/";
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE("case " + c.name + " (" + c.options + ")");
        const RunResult r = run_on_input(input, c.options);
        EXPECT_EQ(r.status, 0);
        const struct {
            const char* suffix;
            const std::string& actual;
        } outputs[] = {{".stdout", r.out}, {".bases", r.bases}, {".regions", r.regions}};
        for (const auto& o : outputs) {
            const std::string expected = read_file(golden + c.name + o.suffix);
            EXPECT_FALSE(expected.empty()) << c.name << o.suffix;
            if (expected != o.actual)
                ADD_FAILURE() << c.name << o.suffix << ": " << first_difference(expected, o.actual);
        }
    }
}
