// The same window, listed as not yet moved.
#  include "../../library/kvtavrellibrary.h"
