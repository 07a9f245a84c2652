/*
 * Gives the test programs their file, directory and shell helpers. scratch_dir records each
 * directory it makes in a gtest listener, which deletes the recorded ones when the running test
 * ends, so a path must not be kept for a later test. The read helper reports no error, so a caller
 * cannot tell an unreadable file from an empty one.
 */
#include "tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Removes the scratch directories of a test when it ends, pass or fail.
class ScratchCleaner : public testing::EmptyTestEventListener {
public:
    std::vector<std::string> dirs;

    void OnTestEnd(const testing::TestInfo&) override
    {
        for (const std::string& dir : dirs) {
            // With an error code remove_all reports a failure there instead of throwing, so the
            // remaining directories still get their turn.
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
        dirs.clear();
    }
};

// The static is set on the first call, so start-up and scratch_dir share one listener, appended
// once.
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
    // mkdtemp replaces the X's in place, so tmpl then holds the real path.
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

bool exists(const std::string& path)
{
    return access(path.c_str(), F_OK) == 0;
}

bool is_character_device(const std::string& path)
{
    struct stat st;
    // lstat does not follow links: a symbolic link to /dev/null gives false.
    return lstat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}

std::string temporaries(const std::string& dir)
{
    std::string found;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name).find(".tmp") != std::string::npos)
                found += std::string(e->d_name) + " ";
        closedir(d);
    }
    return found;
}

std::string without_summary(const std::string& err)
{
    // "error: x\n[zelvar] sites" becomes "error: x\n"; a match in mid-line cuts nothing.
    const size_t summary = err.find("[zelvar] ");
    if (summary != std::string::npos && (summary == 0 || err[summary - 1] == '\n'))
        return err.substr(0, summary);
    return err;
}

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    // "a\n\nb\n" gives "a", "" and "b": the final newline adds no empty line.
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

int run_command(const std::string& command, std::string& out)
{
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buf[4096];
    size_t n;
    // Reads to the end before pclose, so that the command can finish writing.
    while ((n = fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> sweep_jobs(std::vector<std::string> values)
{
    const char* one = std::getenv("ZELVAR_TEST_JOBS");
    // An empty variable counts as unset.
    if (one != nullptr && *one != '\0')
        return {std::string("--jobs ") + one};
    return values;
}
