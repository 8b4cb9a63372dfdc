#include "support/fakelibrarycontext.h"
