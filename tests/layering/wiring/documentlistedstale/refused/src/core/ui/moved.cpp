// A window moved to the session, still listed as not yet moved.
#include "library/librarysession.h"
