// An unnamed temporary file under $TMPDIR (or /tmp): created, then unlinked
// at once, so that it goes with the process however the process ends.
#ifndef ZELVAR_MERGE_SCRATCH_FILE_H
#define ZELVAR_MERGE_SCRATCH_FILE_H

#include <cstdio>

namespace zelvar {

// Open for reading and writing; nullptr with errno set when it cannot be made.
FILE* open_scratch();

}  // namespace zelvar

#endif
