#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QToolButton>
#include <QWidget>

#include "sidebar/ui/paintpacer.h"

#include <functional>

namespace tavrel::import {
class KVImport;
}

namespace tavrel::sidebar::ui {

// The strip below the sidebar tree: the import queue's progress with its
// stop button, which take the place of the archive-visibility button while
// imports run. Main thread.
class KVImportProgressControls : public QWidget
{
    Q_OBJECT

public:
    explicit KVImportProgressControls(QWidget *parent = nullptr);

    QProgressBar *progressIndicator() const { return m_indicator; }
    // What the bar stands for, in words, shown with it.
    QLabel *progressText() const { return m_text; }
    QToolButton *progressStop() const { return m_stop; }
    QToolButton *archivedButton() const { return m_archived; }
    bool cancelled() const { return m_cancelled; }
    // Paces the window's paints while a batch runs.
    const PaintPacer &paintPacer() const { return m_pacer; }

    // Follows the given import queue (none: nothing to follow); a new
    // appearance of the sidebar starts without a pending stop.
    void follow(import::KVImport *import);
    // How much of the backlog's high-water mark is done.
    void handleProgress(double value, double max);
    // Cancels every import of the followed queue.
    void doStopImport();

signals:
    void archiveVisibilityToggled();

private:
    void stopFinished();
    void updateText();

    QProgressBar *m_indicator = nullptr;
    QLabel *m_text = nullptr;
    QToolButton *m_stop = nullptr;
    QToolButton *m_archived = nullptr;
    QPointer<import::KVImport> m_import;
    QMetaObject::Connection m_progress;
    bool m_cancelled = false;
    PaintPacer m_pacer;
};

} // namespace tavrel::sidebar::ui
