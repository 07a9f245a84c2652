#include "run_binary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

namespace {

// Removes the scratch directories of a test when it ends, pass or fail.
class ScratchCleaner : public testing::EmptyTestEventListener {
public:
    std::vector<std::string> dirs;

    void OnTestEnd(const testing::TestInfo&) override
    {
        for (const std::string& dir : dirs) {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
        dirs.clear();
    }
};

ScratchCleaner& cleaner()
{
    // Owned by gtest's listener list once appended.
    static ScratchCleaner* const c = [] {
        ScratchCleaner* created = new ScratchCleaner;
        testing::UnitTest::GetInstance()->listeners().Append(created);
        return created;
    }();
    return *c;
}

// Appended at start-up, so that a test's first scratch directory is removed too.
const bool cleaner_installed = (cleaner(), true);

}  // namespace

std::string scratch_dir()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/zelvar-test-XXXXXX";
    if (!mkdtemp(&tmpl[0])) {
        std::perror(("zelvar tests: cannot create " + tmpl).c_str());
        std::abort();
    }
    cleaner().dirs.push_back(tmpl);
    return tmpl;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream os;
    os << in.rdbuf();
    return os.str();
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

static bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

RunResult run_zelvar(const std::string& dir, const std::string& args)
{
    RunResult r;
    const std::string cmd = "cd '" + dir + "' && '" ZELVAR_BIN "' " + args + " </dev/null 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe)
        return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        r.out.append(buf, n);
    const int status = pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.bases_exists = exists(dir + "/out1");
    r.regions_exists = exists(dir + "/out2");
    r.bases = read_file(dir + "/out1");
    r.regions = read_file(dir + "/out2");
    return r;
}

RunResult run_on_input(const std::string& input, const std::string& options)
{
    const std::string dir = scratch_dir();
    write_file(dir + "/in.txt", input);
    return run_zelvar(dir, options + " in.txt out1 out2");
}
