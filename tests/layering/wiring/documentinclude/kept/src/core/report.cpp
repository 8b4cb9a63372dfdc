// A headless library on the session; naming library/kvtavrellibrary.h in a
// comment includes nothing.
#include "core/report.h"
#include "library/librarysession.h"
// #include "library/kvtavrellibrary.h" is how the layer below is reached.
