// A folder missing from the layer table.
#include "data/read_count.h"
