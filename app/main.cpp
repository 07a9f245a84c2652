#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <boost/program_options.hpp>

#include "app/app.h"
#include "app/console.h"
#include "app/options.h"
#include "data/data_loader.h"
#include "hmm/models.h"

namespace po = boost::program_options;
using namespace zelvar;

// The usage text keeps its table; the further options follow on standard
// error, so that the text on standard output stays as it always was.
static void usage(const char* invocation, const po::options_description& desc,
                  const po::options_description& further)
{
    std::ostringstream os;
    os << "\nUsage:\n" << invocation << " [options] input output1 output2\n\n" << desc << "\n";
    console_text(os.str());
    std::ostringstream further_text;
    further_text << further;
    stderr_line(further_text.str());
}

template <typename Model>
static bool run(Options& options)
{
    Model model;
    DataLoaderFactory factory;
    App<DataLoaderFactory, Model> app(&factory, &model, &options);
    return app.identify();
}

static bool starts_with_minus(const std::string& token)
{
    const size_t first = token.find_first_not_of(" \t");
    return first != std::string::npos && token[first] == '-';
}

// The option library reads "-1" as a huge unsigned count; a count given with
// a minus sign is rejected like any other value that is not a count.
static std::string negative_count(const po::parsed_options& parsed)
{
    static const char* const counts[] = {"mixture", "iteration", "sample", "separate"};
    for (const po::option& item : parsed.options)
        for (const char* name : counts)
            if (!item.unregistered && item.string_key == name && !item.value.empty() &&
                starts_with_minus(item.value[0]))
                return "the argument ('" + item.value[0] + "') for option '--" + name +
                       "' is invalid";
    return "";
}

// Parses the command line into options and the plain arguments; unknown
// options count as plain arguments where they stand.
static bool parse(int argc, char** argv, po::options_description& desc, po::variables_map& vm,
                  std::vector<std::string>& plain)
{
    try {
        po::parsed_options parsed =
            po::command_line_parser(argc, argv).options(desc).allow_unregistered().run();
        plain = po::collect_unrecognized(parsed.options, po::include_positional);
        std::vector<po::option>& items = parsed.options;
        items.erase(std::remove_if(items.begin(), items.end(),
                                   [](const po::option& item) { return item.unregistered; }),
                    items.end());
        const std::string negative = negative_count(parsed);
        if (!negative.empty()) {
            progress("error: " + negative);
            return false;
        }
        po::store(parsed, vm);
        po::notify(vm);
    } catch (const po::error& e) {
        progress(std::string("error: ") + e.what());
        return false;
    }
    return true;
}

int main(int argc, char** argv)
{
    progress(whoami());
    Options options;
    po::options_description desc("Options", 80, 40);
    desc.add_options()("help", "show this message");
    options.add_options(desc);
    po::options_description further("Further options", 80, 40);
    options.add_further_options(further);
    po::options_description all;
    all.add(desc).add(further);

    po::variables_map vm;
    std::vector<std::string> plain;
    if (!parse(argc, argv, all, vm, plain) || vm.count("help") ||
        plain.size() < (options.fit_only ? 1u : 3u)) {
        usage(argv[0], desc, further);
        return 1;
    }
    options.parse_extra_args(plain);
    if (options.noncpg) {
        progress("NOTE: You have specified --noncpg option, which is currently only for testing use.");
        progress("See README for some tips about detection of DMRs in non-CpG context.");
        options.separate = 1000000;
        options.nodual = true;
    }
    bool ok;
    if (!options.nodual && !options.noslim)
        ok = run<SlimDualModel>(options);
    else if (!options.nodual)
        ok = run<DualModel>(options);
    else if (!options.noslim)
        ok = run<SlimNaiveModel>(options);
    else
        ok = run<NaiveModel>(options);
    return ok ? 0 : 1;
}
