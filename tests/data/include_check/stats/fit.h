// Allowed includes only: its own folder, data/ and the console channel.
#include "app/console.h"
#include "data/read_count.h"
#include "stats/log_add.h"
