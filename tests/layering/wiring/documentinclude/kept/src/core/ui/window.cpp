// A window not yet moved to the session, and listed as such.
#include "library/kvtavrellibrary.h"
