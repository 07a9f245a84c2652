// Checks of the command line beyond what the option library does: values it
// would wrap or accept although no run can use them, and plain arguments that
// look like mistakes.
#ifndef ZELVAR_APP_OPTION_CHECKS_H
#define ZELVAR_APP_OPTION_CHECKS_H

#include <string>
#include <vector>

#include <boost/program_options/parsers.hpp>

namespace zelvar {

// The largest number of beta mixture components accepted: the fit's tables
// and its time grow with the count, and real data needs a handful.
constexpr unsigned kMaxMixture = 100;

// The option library's kind of message for the first value that is refused,
// or "" when every value can be used. Refused: a count with a minus sign
// before a non-zero digit (the library would wrap it to a huge count), a
// --mixture above kMaxMixture, and a --threshold that is not a number.
std::string refused_value(const boost::program_options::parsed_options& parsed);

// Warns on standard error about a plain argument that starts with "--" (a
// mistyped option, taken as a file name) and about more than three plain
// arguments (the rest are ignored).
void warn_plain_arguments(const std::vector<std::string>& plain);

// Warns on standard error when --separate is below 2 in CpG mode: CpG sites
// are at least 2 bases apart, so every block holds one site and none is
// modelled.
void warn_separate(unsigned separate, bool noncpg);

}  // namespace zelvar

#endif
