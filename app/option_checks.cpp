/*
 * Screens option values before the library stores them and warns about arguments that are legal
 * but probably mistaken. refused_value() walks the parsed tokens as raw text, because a minus sign
 * is lost once a count is converted to an unsigned number, and its message ends the run. The two
 * warn functions only print to standard error and let the run go on.
 */
#include "app/option_checks.h"

#include <cmath>
#include <cstdlib>

#include "io/console.h"

namespace zelvar {

namespace po = boost::program_options;

static std::string invalid(const std::string& value, const std::string& name,
                           const std::string& reason)
{
    // The reason is appended directly, so a non-empty one brings its own ": ".
    return "the argument ('" + value + "') for option '--" + name + "' is invalid" + reason;
}

// "-0" is zero, not a negative count.
static bool negative(const std::string& token)
{
    const size_t first = token.find_first_not_of(" \t");
    if (first == std::string::npos || token[first] != '-')
        return false;
    // "-5" and "-05" count as negative, "-0" and "-" do not.
    return token.find_first_of("123456789", first) != std::string::npos;
}

// Only a value the library will read as a count is tested here; anything
// else is left to the library's own message.
static bool count_above(const std::string& token, unsigned bound)
{
    const size_t first = token.find_first_not_of(" \t");
    if (first == std::string::npos || token[first] < '0' || token[first] > '9')
        return false;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(token.c_str() + first, &end, 10);
    // Trailing text gives false. A number too large for the type saturates at its maximum, so it
    // still compares above the bound.
    return *end == '\0' && value > bound;
}

static bool not_a_number(const std::string& token)
{
    char* end = nullptr;
    const double value = std::strtod(token.c_str(), &end);
    // Text with no leading number leaves end at the start and is left to the library; "nan" is
    // caught here.
    return end != token.c_str() && std::isnan(value);
}

std::string refused_value(const po::parsed_options& parsed)
{
    static const char* const counts[] = {"mixture",  "iteration",    "sample",
                                         "separate", "permutations", "fdr-draws"};
    // The first bad value in command line order decides the message.
    for (const po::option& item : parsed.options) {
        // Switches carry no value, so value[0] must not be read for them.
        if (item.unregistered || item.value.empty())
            continue;
        const std::string& name = item.string_key;
        const std::string& value = item.value[0];
        for (const char* count : counts)
            if (name == count && negative(value))
                return invalid(value, name, "");
        if (name == "mixture" && count_above(value, kMaxMixture))
            return invalid(value, name, ": at most " + std::to_string(kMaxMixture) + " components");
        if (name == "threshold" && not_a_number(value))
            return invalid(value, name, ": not a number");
    }
    return "";
}

void warn_plain_arguments(const std::vector<std::string>& plain)
{
    for (const std::string& arg : plain)
        if (arg.rfind("--", 0) == 0)
            stderr_line("warning: '" + arg + "' is not a known option and is taken as a file name");
    if (plain.size() > 3)
        stderr_line("warning: " + std::to_string(plain.size()) +
                    " plain arguments given; only the first three (input output1 output2) "
                    "are used");
}

void warn_separate(unsigned separate, bool noncpg)
{
    // 0 and 1 warn, 2 does not.
    if (noncpg || separate >= 2)
        return;
    stderr_line("warning: --separate " + std::to_string(separate) +
                " cuts a block at every gap above it, and CpG sites are at least 2 bases "
                "apart: every block holds one site and none is modelled");
}

}  // namespace zelvar
