// An X display of its own, with a window manager, for the started program:
// its windows are real X windows, moved and sized through the window
// manager as a user moves and sizes them, and the pointer is moved and
// clicked through the server's test extension (xdotool).
#pragma once

#include "appsession.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QStringList>

namespace appuitest {

class XScreen
{
public:
    XScreen()
    {
        // Two servers started at once may reach for the same free display,
        // and the one that loses ends: a few tries, each with a server and
        // window manager of its own.
        for (int attempt = 0; attempt < 3 && !m_ready; ++attempt)
            m_ready = start();
    }
    ~XScreen() { stop(); }
    bool ready() const { return m_ready; }

    // The session's programs show their windows here.
    void showOn(AppSession &session) const
    {
        session.env.insert(QStringLiteral("DISPLAY"), m_display);
        session.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        // The keyboard library of the X platform hands strndup a name that
        // ends at its bound, not at a zero, which the strict string check
        // takes for an overflow; and the graphics driver it loads is
        // unloaded before the end, leaving blocks the leak check can neither
        // name nor be told to pass over. The programs started without a
        // window system keep both checks.
        session.env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0:abort_on_error=1"));
    }

    struct Answer
    {
        int code = -1;
        QString out;
    };
    Answer xdotool(const QStringList &arguments) const
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral("xdotool"), arguments);
        if (!process.waitForFinished(20000))
            return {};
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()).trimmed()};
    }
    // The program's shown top-level windows, by X window id.
    QStringList windowsOf(qint64 pid) const
    {
        const Answer found = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                      QString::number(pid)});
        return found.code == 0 ? found.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList{};
    }
    // Where the window lies and how large it is, as the window manager
    // placed it.
    QRect geometryOf(const QString &window) const
    {
        const Answer answer = xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window});
        QRect rect;
        for (const QString &line : answer.out.split(QLatin1Char('\n'))) {
            const QString key = line.section(QLatin1Char('='), 0, 0);
            const int value = line.section(QLatin1Char('='), 1).toInt();
            if (key == QLatin1String("X"))
                rect.moveLeft(value);
            else if (key == QLatin1String("Y"))
                rect.moveTop(value);
            else if (key == QLatin1String("WIDTH"))
                rect.setWidth(value);
            else if (key == QLatin1String("HEIGHT"))
                rect.setHeight(value);
        }
        return rect;
    }
    // A press, a move and a release of the first button, in screen points.
    bool drag(const QPoint &from, const QPoint &to) const
    {
        return xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
                        QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                        QString::number((from.x() + to.x()) / 2), QString::number((from.y() + to.y()) / 2),
                        QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
                        QStringLiteral("mouseup"), QStringLiteral("1")})
                   .code == 0;
    }

    // The window as the server holds it, written as PNG: what the screen
    // shows there, frame and all.
    // Tried again while the window is being remapped (a panel closing over
    // it, a busy screen), when the server refuses to read it.
    bool grab(const QString &window, const QString &png) const
    {
        const QString dump = png + QStringLiteral(".xwd");
        const auto once = [&] {
            QFile::remove(png);
            QProcess xwd;
            xwd.start(QStringLiteral("xwd"), {QStringLiteral("-display"), m_display, QStringLiteral("-id"), window,
                                              QStringLiteral("-frame"), QStringLiteral("-out"), dump});
            if (!xwd.waitForFinished(60000) || xwd.exitCode() != 0)
                return false;
            QProcess convert;
            convert.start(QStringLiteral("convert"), {QStringLiteral("xwd:") + dump, png});
            return convert.waitForFinished(60000) && convert.exitCode() == 0 && QFile::exists(png);
        };
        const bool written = testsupport::spinUntil(once, 60000);
        QFile::remove(dump);
        return written;
    }
    // What the screen shows inside a rectangle (screen coordinates), as the
    // server holds it: only what the program has drawn.
    QImage shown(const QRect &where) const
    {
        QProcess xwd;
        xwd.start(QStringLiteral("xwd"), {QStringLiteral("-display"), m_display, QStringLiteral("-root"), QStringLiteral("-silent")});
        if (!xwd.waitForFinished(60000) || xwd.exitCode() != 0)
            return {};
        QProcess convert;
        convert.start(QStringLiteral("convert"), {QStringLiteral("xwd:-"), QStringLiteral("png:-")});
        convert.write(xwd.readAllStandardOutput());
        convert.closeWriteChannel();
        if (!convert.waitForFinished(60000) || convert.exitCode() != 0)
            return {};
        return QImage::fromData(convert.readAllStandardOutput(), "PNG").copy(where);
    }
    // A click of the first button in the middle of a screen rectangle.
    bool click(const QRect &where) const
    {
        return where.isValid()
               && xdotool({QStringLiteral("mousemove"), QString::number(where.center().x()), QString::number(where.center().y()),
                           QStringLiteral("click"), QStringLiteral("1")})
                          .code
                      == 0;
    }
    // Keys typed, then keys pressed (xdotool's names: "Return", "ctrl+z"),
    // to the window that has the focus.
    bool type(const QString &text) const
    {
        return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}).code == 0;
    }
    bool keys(const QStringList &names) const
    {
        return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + names).code == 0;
    }

private:
    bool start()
    {
        stop();
        // The server picks a free display and names it on its output.
        m_server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                                QStringLiteral("tcp")});
        // Under the load of a whole test run a server or its window manager
        // can take many seconds to come up.
        if (!m_server.waitForStarted(30000)
            || !testsupport::spinUntil([&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }, 60000)
            || !m_server.canReadLine())
            return false;
        m_display = QLatin1Char(':') + QString::fromLatin1(m_server.readLine()).trimmed();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        m_manager.setProcessEnvironment(env);
        m_manager.start(QStringLiteral("openbox"), {});
        // Ready once it answers as a window manager does.
        return m_manager.waitForStarted(30000) && testsupport::spinUntil([&] {
                   return m_manager.state() != QProcess::NotRunning && xdotool({QStringLiteral("get_num_desktops")}).code == 0;
               }, 60000);
    }
    void stop()
    {
        for (QProcess *process : {&m_manager, &m_server}) {
            if (process->state() == QProcess::NotRunning)
                continue;
            process->terminate();
            if (!process->waitForFinished(10000)) {
                process->kill();
                process->waitForFinished(10000);
            }
        }
    }

    QProcess m_server;
    QProcess m_manager;
    QString m_display;
    bool m_ready = false;
};

} // namespace appuitest
