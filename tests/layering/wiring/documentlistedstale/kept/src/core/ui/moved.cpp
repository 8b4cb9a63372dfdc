// A window moved to the session, and no longer listed.
#include "library/librarysession.h"
