// A tool beside the layers: data/ and io/ only.
#include "data/methyl_list.h"
#include "io/input_file.h"
#include "hmm/models.h"
