// So may the tests folder of a tool.
#include "app/app.h"
