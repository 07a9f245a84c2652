// Planted fault for the include check: the comparison model reaching into
// the FDR that uses it; its own cells and threads/ are in reach.
#include "compare/cell_table.h"
#include "threads/parallel_parts.h"
#include "fdr/site_table.h"
