// A window reaching the library document by a relative path.
#  include "../../library/kvtavrellibrary.h"
