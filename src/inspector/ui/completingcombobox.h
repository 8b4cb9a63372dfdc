#pragma once

#include <QComboBox>
#include <QStringList>

namespace tavrel::inspector::ui {

// A record picked by title: the list filters as the user types (any part of
// a title, case ignored) and completes the first title that starts with the
// typed text. A title no record has is taken as it stands: the row makes
// the record. titleChosen fires once per finished edit.
class KVCompletingComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit KVCompletingComboBox(QWidget *parent = nullptr);
    void setTitles(const QStringList &titles);
    void setTitle(const QString &title);
    QString title() const;

signals:
    void titleChosen(const QString &title);

private:
    void finish();
    QString m_shown;
};

} // namespace tavrel::inspector::ui
