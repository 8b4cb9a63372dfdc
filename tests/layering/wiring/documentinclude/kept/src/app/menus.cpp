// The application builds its menus on the current library.
#include "library/kvtavrellibrary.h"
