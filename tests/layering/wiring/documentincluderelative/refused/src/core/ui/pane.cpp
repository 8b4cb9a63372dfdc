// A window, not listed, reaching the library document by a relative path.
#  include "../../library/kvtavrellibrary.h"
