/*
 * Compares the files of a run with one another before it writes, by file identity and not only by
 * spelling, so that a link or a second way to write a path counts as the same file. check_inputs
 * holds the sample paths against each other and the output against what the run reads; check_names
 * settles the place of the names file first and then tests that place. Both report by text: an
 * empty result lets the run go on, another is the message to show. The lists of files read and the
 * "-" convention for standard streams are shared by the helpers above them.
 */
#include "merge/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include "io/file_guard.h"
#include "merge/sample_names.h"

namespace zelvar {

namespace {

// The name "-" means one stream for inputs and another for the output, so the caller passes the
// descriptor it stands for.
FileIdentity identity(const std::string& path, int standard)
{
    return path == "-" ? identity_of(standard) : identity_of_path(path);
}

std::string parent_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    // "out.tsv" gives ".", "/out.tsv" gives "/" and "a/b/out.tsv" gives "a/b"; without the case
    // for the root the folder would be an empty path, which stat refuses.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Two names of one file that writing would replace (a device takes both);
// for names of no file yet, the same name in the same folder.
bool one_file(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    const FileIdentity ia = identity_of_path(a), ib = identity_of_path(b);
    // Once either name has a file, identity alone decides, and equal last parts no longer count.
    if (ia.known || ib.known)
        return ia.same_file(ib) && !ia.character_device();
    // With no file at either name, "out/x.tsv" and "./out/x.tsv" are told as one: both end in
    // x.tsv and their folders are the same.
    return base_of(a) == base_of(b) &&
        identity_of_path(parent_of(a)).same_file(identity_of_path(parent_of(b)));
}

bool is_directory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A name that takes bytes as they come and holds no file to put beside.
bool is_stream(const std::string& path)
{
    struct stat st;
    // A name with no file yet fails stat and is no stream, so an output still to be made gets its
    // names file beside it.
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// The phrase in what follows "it is " in the refusals of check_names.
struct ReadFile {
    std::string what;  // as a message names it
    std::string path;
};

// Every file the run reads, or makes to read (the reference's index).
std::vector<ReadFile> files_read(const MergeFiles& f)
{
    std::vector<ReadFile> read;
    // Standard input has no path to compare, so "-" is left out here and check_names tests it by
    // descriptor.
    for (const std::vector<Sample>* group : {&f.groups->group1, &f.groups->group2})
        for (const Sample& s : *group)
            if (s.path != "-")
                read.push_back({"the input file " + s.given, s.path});
    if (!f.sheet.empty())
        read.push_back({"the sample sheet", f.sheet});
    // The indexes are listed whether or not they exist, since one_file can also match names of
    // files still to be made.
    if (!f.reference.empty()) {
        read.push_back({"the reference " + f.reference, f.reference});
        for (const std::string& index : reference_indexes(f.reference))
            read.push_back({"the index " + index + " of the reference", index});
    }
    return read;
}

}  // namespace

std::string invalid_argument(const std::string& option, const std::string& value,
                             const std::string& why)
{
    return "the argument ('" + value + "') for option '--" + option + "' is invalid: " + why;
}

std::vector<std::string> reference_indexes(const std::string& reference)
{
    return {reference + ".fai", reference + ".gzi"};
}

std::string check_inputs(const MergeFiles& f)
{
    const std::vector<std::string>& paths = f.paths;
    size_t stdin_uses = 0;
    FileGuard guard;
    std::vector<FileIdentity> read;
    for (size_t i = 0; i < paths.size(); ++i) {
        const std::string& p = paths[i];
        stdin_uses += p == "-";
        read.push_back(identity(p, STDIN_FILENO));
        // A repeated "-" is no duplicate here; stdin_uses counts it and the last line of the
        // function reports it.
        for (size_t j = 0; j < i; ++j)
            if (p != "-" && (p == paths[j] || read[i].same_file(read[j])))
                return "file " + p + " is given twice";
        guard.add_input("the input file " + p, read[i]);
    }
    if (!f.reference.empty()) {
        guard.add_input("the reference " + f.reference, identity_of_path(f.reference));
        for (const std::string& index : reference_indexes(f.reference)) {
            guard.add_input("the index " + index + " of the reference", identity_of_path(index));
            // one_file also matches an index not made yet: for the reference genome.fa, an output
            // genome.fa.fai is refused before any index is there.
            if (f.output != "-" && one_file(f.output, index))
                return "the output " + f.output + " is the index " + index + " of the reference";
        }
    }
    if (!f.sheet.empty())
        guard.add_input("the sample sheet " + f.sheet, identity_of_path(f.sheet));
    // The output is added after the inputs, so that there is something to hold it against.
    const std::string clash =
        guard.add_output(f.output == "-" ? "standard output" : "the output " + f.output,
                         identity(f.output, STDOUT_FILENO));
    if (!clash.empty())
        return clash;
    return stdin_uses > 1 ? "standard input (-) can be read by one sample only" : "";
}

std::string check_names(const MergeFiles& f, NamesPlace& place)
{
    // A reference into place, so the name stays there even when a test below refuses it. The two
    // early returns leave it as it came, so place should come in empty.
    std::string& path = place.path;
    if (f.names_given)
        path = f.names;
    else if (f.output == "-")
        return "";
    else if (is_stream(f.output)) {
        place.note = "no names file: the output " + f.output +
            " is a device or FIFO, not a regular file; --names FILE writes one";
        return "";
    } else
        path = names_path_beside(f.output);
    // A name made beside the table is told as such, not as an option given.
    const auto refuse = [&](const std::string& why) {
        return f.names_given ? invalid_argument("names", path, why)
                             : "the names file " + path + " beside the output " + f.output +
                " cannot be written: " + why + " (--names FILE puts it elsewhere)";
    };
    // Only --names can give an empty name or "-", since a name made beside the output ends in
    // ".samples.tsv".
    if (path.empty() || path == "-")
        return refuse(path.empty() ? "a file name is needed" : "standard output is the table's");
    if (f.output == "-") {
        // Catches a shell redirection of the table into the very file --names gives; a terminal or
        // /dev/null is a character device and passes.
        const FileIdentity out = identity_of(STDOUT_FILENO);
        if (out.same_file(identity_of_path(path)) && !out.character_device())
            return refuse("it is standard output, where the table goes");
    } else if (one_file(path, f.output))
        return refuse("it is the output table");
    if (is_directory(path))
        return refuse("it is a directory");
    const FileIdentity in = identity_of(STDIN_FILENO);
    for (const std::string& p : f.paths)
        if (p == "-" && in.same_file(identity_of_path(path)) && !in.character_device())
            return refuse("it is standard input, which a sample reads");
    for (const ReadFile& read : files_read(f))
        if (one_file(path, read.path))
            return refuse("it is " + read.what);
    // The names file puts tabs between columns and one sample on a line, so either character in a
    // name would shift or split its row.
    for (const std::vector<Sample>* group : {&f.groups->group1, &f.groups->group2})
        for (const Sample& s : *group)
            if ((s.given + s.name).find_first_of("\t\n") != std::string::npos)
                return "the file name '" + s.given + "' holds a tab or a line break";
    return "";
}

}  // namespace zelvar
