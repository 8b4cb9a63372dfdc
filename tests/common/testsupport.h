#pragma once

#include <QString>

#include <functional>

namespace testsupport {

// The folder this test process may write to; removed when the process ends.
QString scratchDir();

// A fresh, empty folder below scratchDir().
QString freshDir(const QString &name);

// Path of a file below tests/data: the small samples unit tests read.
QString dataPath(const QString &relative);

// Path of a file in the sample corpus (TAVREL_FIXTURES_DIR, by default
// ../shared/fixtures beside the clone). Only corpus-wide tests read it.
QString fixturePath(const QString &relative);

// Runs the Qt event loop until pred() is true or timeoutMs passed; returns pred().
bool spinUntil(const std::function<bool()> &pred, int timeoutMs = 5000);

} // namespace testsupport
