/*
 * Defines importFromGrandTotal with an empty body: it ignores both arguments.
 */
#include "import/kvimport.h"

namespace tavrel::import {

void KVImport::importFromGrandTotal(const QVariant &, bool) {}

} // namespace tavrel::import
