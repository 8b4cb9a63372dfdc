#pragma once

#include <QDBusContext>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <utility>

namespace tavrel::app {

class KVAppDelegate;

inline const QString kServiceName = QStringLiteral("de.brannock.tavrel");
inline const QString kObjectPath = QStringLiteral("/de/brannock/tavrel");
inline const QString kInterfaceName = QStringLiteral("de.brannock.tavrel.Scripting");

// The largest value one scripting command carries (a mail or HTML file, a
// JSON text): well below what the bus can take in one message, and more than
// any paper of a library needs.
inline constexpr qsizetype kScriptingValueMaxBytes = 32 * 1024 * 1024;
// The refusal of a value above that cap; what names the value.
QString scriptingValueTooLarge(const QString &what);

// The scripting service on the user's session bus: the export and import
// commands, the hand-over of a second start, and what tests ask about the
// running application. Calls from another user are refused.
class ScriptingService : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "de.brannock.tavrel.Scripting")

public:
    explicit ScriptingService(KVAppDelegate &delegate, QObject *parent = nullptr);

    // Set by the widget side: writes the front window as PNG.
    std::function<bool(const QString &path)> grabWindow;
    // Closes the front window as its close button does.
    std::function<bool()> closeWindow;
    std::function<void()> quit;
    std::function<bool()> firstLaunchVisible;
    // A modal window takes the input of all others.
    std::function<bool()> modalVisible;
    // The names of the visible windows.
    std::function<QStringList()> visibleWindows;
    // The title, labels, button titles and placeholders of the front window.
    std::function<QStringList()> frontWindowTexts;
    // Only for the tests of the started program (the shell's test controls):
    // types into a field and presses a button of a
    // visible window, each found by object name, placeholder or title.
    std::function<bool(const QString &field, const QString &text)> setFieldText;
    std::function<bool(const QString &button)> pressButton;
    // Where a visible widget, found by object name, lies on the screen;
    // empty when none is shown.
    std::function<QList<int>(const QString &name)> widgetGeometry;

    // Registers the service name and object; false when another instance holds the name.
    bool registerOnSessionBus();

public slots:
    QString Export(const QVariantMap &arguments);
    QString Import(const QVariantMap &arguments);
    void OpenFiles(const QStringList &paths);
    void OpenURLs(const QStringList &urls);
    // A second start with nothing to hand over.
    void Reopen();
    // {"library": path or "", "ready": bool, "opening": n, "firstLaunch": bool,
    //  "modal": bool, "windows": [names]}
    QString Status();
    QStringList WindowTexts();
    QStringList HookStates();
    bool Grab(const QString &path);
    bool CloseWindow();
    bool SetText(const QString &field, const QString &text);
    bool Press(const QString &button);
    // The screen rectangle of a shown widget: x, y, width, height.
    QList<int> Geometry(const QString &name);
    void Quit();

private:
    bool callerAllowed();
    // Over the bus a refusal goes as an error reply, so that a client tells
    // it from an answer; called directly the text is the answer.
    QString refuse(const QString &text);

    KVAppDelegate &m_delegate;
    // The user of each caller the bus already named, by its unique name: a
    // client polling Status while a large library loads would otherwise
    // have every call wait on the main thread for a second round trip to
    // the bus. The bus never hands a unique name to another connection.
    QHash<QString, uint> m_callerUids;
};

// The client side, for a second start and the command line.
struct ScriptingClient
{
    struct Answer
    {
        QString text;
        // The instance refused, or the call failed; the text says why.
        bool refused = false;
    };
    static bool isRunning();
    // Why no instance answered: none is on the session bus, or the bus
    // itself turned this program away (another user's bus), when whether
    // one runs cannot be told.
    static QString unansweredReason();
    // Nothing when no instance answers.
    static std::optional<Answer> call(const QString &method, const QVariantList &arguments, int timeoutMs = 600000);
};

} // namespace tavrel::app
