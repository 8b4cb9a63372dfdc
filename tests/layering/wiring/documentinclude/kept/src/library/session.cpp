// The library layer makes the session from the document.
#include "library/kvtavrellibrary.h"
#include "library/librarysession.h"
