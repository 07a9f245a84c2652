#include <algorithm>
#include <cerrno>
#include <csignal>
#include <exception>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <boost/program_options.hpp>

#include "app/app.h"
#include "app/fdr_step.h"
#include "app/option_checks.h"
#include "app/options.h"
#include "data/data_loader.h"
#include "fdr/fdr_run.h"
#include "hmm/models.h"
#include "io/console.h"
#include "io/interrupt.h"

namespace po = boost::program_options;
using namespace zelvar;

// The usage text keeps its table; the options beyond it follow on standard
// error, so that the text on standard output stays as it always was.
static void usage(const char* invocation, const po::options_description& desc,
                  const po::options_description& further)
{
    std::ostringstream os;
    os << "\nUsage:\n" << invocation << " [options] input output1 output2\n\n" << desc << "\n";
    console_text(os.str());
    std::ostringstream more;
    more << further;
    std::string text = more.str();  // the library opens each group with a blank line
    text.erase(0, text.find_first_not_of('\n'));
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    stderr_line(text);
}

template <typename Model>
static bool run(Options& options, const FdrSettings& fdr)
{
    // A long block also spreads its own sums over the --jobs threads.
    Model model(options.threads());
    DataLoaderFactory factory;
    App<DataLoaderFactory, Model> app(&factory, &model, &options, &fdr);
    return app.identify();
}

// Whether a token names --quiet (or a prefix of it that selects no other
// option), for a command line the parser gave up on.
static bool quiet_token(int argc, char** argv, const po::options_description& desc)
{
    for (int i = 1; i < argc; ++i) {
        const std::string token = argv[i];
        if (token.size() < 3 || token.compare(0, 2, "--") != 0)
            continue;
        try {
            const po::option_description* found = desc.find_nothrow(token.substr(2), true);
            if (found && found->long_name() == "quiet")
                return true;
        } catch (const po::error&) {
            // An ambiguous prefix names no option.
        }
    }
    return false;
}

// Parses the command line into options and the plain arguments; unknown
// options count as plain arguments where they stand. Returns why the command
// line is refused, or "". `quiet` tells whether --quiet was given, also on a
// command line refused for another option's value.
static std::string parse(int argc, char** argv, po::options_description& desc,
                         po::variables_map& vm, std::vector<std::string>& plain, bool& quiet)
{
    try {
        po::parsed_options parsed =
            po::command_line_parser(argc, argv).options(desc).allow_unregistered().run();
        for (const po::option& item : parsed.options)
            quiet = quiet || (!item.unregistered && item.string_key == "quiet");
        plain = po::collect_unrecognized(parsed.options, po::include_positional);
        std::vector<po::option>& items = parsed.options;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const po::option& item) { return item.unregistered; }),
                    items.end());
        const std::string refused = refused_value(parsed);
        if (!refused.empty())
            return refused;
        po::store(parsed, vm);
        po::notify(vm);
        return check_jobs(vm["jobs"].as<int>());
    } catch (const po::error& e) {
        quiet = quiet || quiet_token(argc, argv, desc);
        return e.what();
    }
}

static int run_main(int argc, char** argv)
{
    Options options;
    po::options_description desc("Options", 80, 40);
    desc.add_options()("help", "show this message");
    options.add_options(desc);
    // Parsed with the others, but left out of the usage text's table.
    po::options_description threads("Threads", 80, 40);
    options.add_thread_options(threads);
    po::options_description fdr("Permutation FDR", 80, 40);
    options.add_fdr_options(fdr);
    po::options_description sites("Site report", 80, 40);
    options.add_site_options(sites);
    po::options_description split("Saved statistics and shards", 80, 40);
    options.add_split_options(split);
    po::options_description console("Console", 80, 40);
    options.add_console_options(console);
    po::options_description further;
    further.add(threads).add(fdr).add(sites).add(split).add(console);
    po::options_description all;
    all.add(desc).add(further);

    po::variables_map vm;
    std::vector<std::string> plain;
    bool quiet_asked = false;
    const std::string refused = parse(argc, argv, all, vm, plain, quiet_asked);
    const bool show_usage =
        !refused.empty() || vm.count("help") || plain.size() < (options.fit_only ? 1u : 3u);
    std::string fdr_problem;
    FdrSettings asked_fdr;
    if (!show_usage) {
        options.parse_extra_args(plain);
        asked_fdr = fdr_settings(options);
        fdr_problem = check_fdr_settings(asked_fdr, !vm["fdr"].defaulted());
    }
    // --quiet silences a run from its banner on; the usage text, shown
    // without the banner, stays.
    if (options.quiet && !show_usage && fdr_problem.empty())
        console_quiet();
    if (!quiet_asked)
        progress(whoami());
    if (show_usage) {
        if (!refused.empty())
            stderr_line("error: " + refused);
        usage(argv[0], desc, further);
        return 1;
    }
    // An empty list names no sequence, as "--shard ," does not; left alone,
    // it would read as no --shard at all.
    if (vm.count("shard") && options.shard.empty()) {
        stderr_line("error: --shard names no sequence");
        return 1;
    }
    // Likewise an empty file name would read as the option not given.
    for (const char* name : {"fdr-report", "site-report", "write-stats", "read-stats", "design"})
        if (vm.count(name) && vm[name].as<std::string>().empty()) {
            stderr_line(std::string("error: --") + name + " needs a file name");
            return 1;
        }
    if (!fdr_problem.empty()) {
        stderr_line("error: " + fdr_problem);
        usage(argv[0], desc, further);
        return 1;
    }
    warn_plain_arguments(plain);
    if (options.noncpg) {
        progress(
            "NOTE: You have specified --noncpg option, which is currently only for testing use.");
        progress("See README for some tips about detection of DMRs in non-CpG context.");
        options.separate = 1000000;
        options.nodual = true;
    }
    warn_separate(options.separate, options.noncpg);
    bool ok;
    if (!options.nodual && !options.noslim)
        ok = run<SlimDualModel>(options, asked_fdr);
    else if (!options.nodual)
        ok = run<DualModel>(options, asked_fdr);
    else if (!options.noslim)
        ok = run<SlimNaiveModel>(options, asked_fdr);
    else
        ok = run<NaiveModel>(options, asked_fdr);
    return ok ? 0 : 1;
}

// A standard stream closed by the caller (>&-) would be the first file the
// run opens, so that the console wrote into an input or a report: it is
// held open on the null device instead.
static void hold_closed_standard_streams()
{
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0 && null != fd) {
            ::dup2(null, fd);
            ::close(null);
        }
    }
}

int main(int argc, char** argv)
{
    hold_closed_standard_streams();
    // A closed standard output stops the printing, not the run.
    std::signal(SIGPIPE, SIG_IGN);
    install_interrupt_handlers("nothing was written");
    try {
        const int status = run_main(argc, argv);
        console_flush();
        return status;
    } catch (const std::bad_alloc&) {
        stderr_line("error: out of memory");
    } catch (const std::exception& e) {
        stderr_line(std::string("error: ") + e.what());
    } catch (...) {
        stderr_line("error: unexpected failure");
    }
    return 1;
}
