/*
 * Answers file panels from preset paths, or keeps the callback for answerHeld() while holdOpen is
 * set; a second held panel replaces the first.
 */
#include "webdoubles.h"

void ScriptedFilePanels::chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> done)
{
    proposedNames << proposedName;
    if (holdOpen)
        m_held = std::move(done);
    else
        done(savePath);
}

void ScriptedFilePanels::chooseOpenFile(const QStringList &mimeTypes, std::function<void(std::optional<QString>)> done)
{
    askedTypes << mimeTypes;
    if (holdOpen)
        m_held = std::move(done);
    else
        done(openPath);
}

void ScriptedFilePanels::answerHeld(const std::optional<QString> &path)
{
    // The slot is emptied before the call, so done may open another panel that is held in turn.
    if (auto done = std::exchange(m_held, nullptr))
        done(path);
}
