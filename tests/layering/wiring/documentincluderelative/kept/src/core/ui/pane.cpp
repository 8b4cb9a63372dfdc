// A window on the session; a header of its own named like the document's
// is not the document.
#  include "../../library/librarysession.h"
#  include "core/ui/kvtavrellibraryview.h"
