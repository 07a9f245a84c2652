// Allowed includes only: its own folder and the folders below it.
#include "io/console.h"
#include "data/read_count.h"
#include "stats/log_add.h"
