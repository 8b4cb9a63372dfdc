#pragma once

#include <QString>

namespace tavrel::foundation {

// The program's version text, as the build stamped it.
inline QString versionString() { return QStringLiteral(TAVREL_VERSION); }

} // namespace tavrel::foundation
