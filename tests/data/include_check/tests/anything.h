// Tests may include anything.
#include "app/app.h"
#include "report/base_report.h"
