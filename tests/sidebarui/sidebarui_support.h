// What the sidebar's window tests share: a real library opened through the
// import modules, records saved into it, and what its store holds.
#pragma once

#include "support/importfixture.h"

#include "library/kvtavrellibrary.h"
#include "model/store/fetchrequest.h"
#include "model/context/managedobjectcontext.h"
#include "uikit/formcontrols.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace tavrel::sidebar::ui {
class KVMainViewController;
}

namespace sidebaruitest {

using importtest::LibraryKind;

// A fresh library, plain unless the test asks for a sealed one, with the
// user's alerts scripted and the English string table.
class SidebarLibraryTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    virtual LibraryKind kind() const { return LibraryKind::plain; }
    tavrel::library::KVTavrelLibrary &library() { return installation->library(); }

    std::shared_ptr<tavrel::foundation::QzScriptedAlertPresenter> alerts;
    QString name;
    QString root;
    std::unique_ptr<importtest::ImportInstallation> installation;
};

// A record of that class saved into the library's main context; its uid.
template <class Record>
QString addRecord(tavrel::library::KVTavrelLibrary &library, const QString &title,
                  const std::function<void(Record &)> &fill = {})
{
    const auto moc = library.moc();
    Record *record = Record::qzInsert(moc.get(), QString(), title);
    if (fill)
        fill(*record);
    EXPECT_TRUE(moc->qzSaveAndHandleError());
    return record->uid();
}

// A value as the store holds it (read past every context's unsaved
// changes): nothing for a missing record or an unset value, booleans as
// "true" and "false".
std::optional<QString> storedText(tavrel::library::KVTavrelLibrary &library, const QString &entity, const QString &uid,
                                  const QString &key);
// A flag as the store holds it; unset reads false.
bool storedFlag(tavrel::library::KVTavrelLibrary &library, const QString &entity, const QString &uid,
                const QString &key);

// The main view in a window of its own, shown, over the test's library and
// defaults; ready once the first tree is in. beforeTree runs once the view
// is shown, before the first tree can have come.
struct MainViewWindow
{
    std::unique_ptr<QWidget> window;
    tavrel::sidebar::ui::KVMainViewController *view = nullptr;
};
MainViewWindow openMainView(importtest::ImportInstallation &installation, const std::function<void(tavrel::sidebar::ui::KVMainViewController &)> &beforeTree = {});

// A click on one segment of the control, as the mouse gives it.
void clickSegment(tavrel::uikit::AppDocTypeSegmentedControl &control, int index);

// The picture of a widget, saved beside the test binary.
QImage grabTo(QWidget *widget, const QString &file);

} // namespace sidebaruitest
