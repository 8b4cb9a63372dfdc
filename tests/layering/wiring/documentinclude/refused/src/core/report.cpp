// A headless library reaching for the library document.
#include "core/report.h"
#include "library/kvtavrellibrary.h"
