#pragma once

#include <QWidget>

#include <functional>

class QMimeData;

namespace tavrel::detail::ui {

// The zone shown for a document without a file: a file dropped on it
// becomes the document's file. A locked document refuses the drop, shows a
// lock and, once per drag, beeps and logs the refusal.
class KVPDFDropTargetView : public QWidget
{
    Q_OBJECT

public:
    explicit KVPDFDropTargetView(QWidget *parent = nullptr);

    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }
    // Reads the drop into the document; true when it was taken.
    std::function<bool(const QMimeData &)> readDrop;

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool m_locked = false;
    bool m_didShowLockedFeedback = false;
};

} // namespace tavrel::detail::ui
