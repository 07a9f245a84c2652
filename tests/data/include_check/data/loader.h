// Planted fault for the include check: the loader reaching up into stats/.
#include "io/console.h"
#include "data/read_count.h"
#include "stats/global_statistics.h"
