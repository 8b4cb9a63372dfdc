#pragma once

#include "web/vuebasecore.h"
#include "web/webfilepanels.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The appearance a test sets: light or dark, with the colours it names.
class HeldAppearance : public tavrel::web::WebAppearance
{
public:
    bool isDark() const override { return dark; }
    QMap<QString, QString> systemColors() const override { return colors; }

    bool dark = false;
    QMap<QString, QString> colors;
};

// The person at the file panels: picks the paths a test gives (nothing
// means cancel), answering at once or when the test says so, and keeps what
// each panel was asked.
class ScriptedFilePanels : public tavrel::web::WebFilePanels
{
public:
    void chooseSaveFile(const QString &proposedName, std::function<void(std::optional<QString>)> done) override;
    void chooseOpenFile(const QStringList &mimeTypes, std::function<void(std::optional<QString>)> done) override;
    // Answers the panel that was held open.
    void answerHeld(const std::optional<QString> &path);
    // Lets the held panel go without an answer (its window went away).
    void dropHeld() { m_held = nullptr; }
    bool isHolding() const { return bool(m_held); }

    std::optional<QString> savePath;
    std::optional<QString> openPath;
    bool holdOpen = false;
    QStringList proposedNames;
    QList<QStringList> askedTypes;

private:
    std::function<void(std::optional<QString>)> m_held;
};
