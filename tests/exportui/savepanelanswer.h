#pragma once

// Answers the next save panel the way a user does: once it is the modal
// window, it reads the name the panel proposes, then types into its name
// field, or presses Escape.

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

namespace exporttest {

struct SavePanelAnswer
{
    bool answered = false;
    QString proposed;
};

// Types text into the panel's name field, closes the list of completions
// that typing opens, as a user closes it, and confirms with Return.
inline void typeIntoSavePanel(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
    if (QWidget *completions = QApplication::activePopupWidget())
        QTest::keyClick(completions, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Return);
}

// With a name, the panel is opened in the folder and the name is typed;
// without one, the panel is cancelled.
inline std::shared_ptr<SavePanelAnswer> answerNextSavePanel(const QString &folder, const std::optional<QString> &name)
{
    auto answer = std::make_shared<SavePanelAnswer>();
    auto *poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, folder, name] {
        auto *panel = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        auto *field = panel ? panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
        if (!field || !panel->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        answer->proposed = field->text();
        answer->answered = true;
        if (!name) {
            QTest::keyClick(field, Qt::Key_Escape);
            return;
        }
        // Opened in the folder first, as the user goes there.
        panel->setDirectory(folder);
        typeIntoSavePanel(field, *name);
    });
    poll->start();
    return answer;
}

} // namespace exporttest
