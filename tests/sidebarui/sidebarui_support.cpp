/*
 * Gives each test a library of its own on disk, opened and with its record sections switched on,
 * and closes it again afterwards. The free helpers work on that installation: some fetch single
 * values back from the store, one opens the main view and waits for its first tree, and the rest
 * act on widgets by clicking a segment or saving a picture. Failures are reported through gtest
 * from inside the helpers, so a caller may still get a result after a failed expectation.
 */
#include "sidebarui_support.h"

#include "support/heldmodifierkeys.h"
#include "support/recordingurlopener.h"

#include "sidebar/ui/mainviewcontroller.h"

#include "common/testsupport.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "uikit/localization.h"

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>

namespace sidebaruitest {

void SidebarLibraryTest::SetUp()
{
    tavrel::uikit::installStringTables(QLocale(QLocale::English));
    // A parameterised test is called, for instance, "ShowsTheBacklog/idle"; the slash would act as
    // a path separator, so the library is named "ShowsTheBacklog-idle".
    name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())
               .replace(QLatin1Char('/'), QLatin1Char('-'));
    root = importtest::makeImportLibrary(name, kind());
    installation = std::make_unique<importtest::ImportInstallation>(name, root, kind());
    // The fixture holds its own shared reference, so the presenter is still there after TearDown
    // drops the installation.
    alerts = installation->device->scriptedAlerts;
    // A fatal failure in SetUp makes gtest skip the test body, so tests may use library() without
    // checking it.
    ASSERT_TRUE(installation->opened.library && installation->opened.library->isReady());
    // The record sections are on, as in a library made by the create panel.
    const auto moc = library().moc();
    tavrel::model::SettingsSchema *settings = tavrel::model::qzSettingsSingleton(moc.get());
    settings->setSShowContact(true);
    settings->setSShowCategory(true);
    settings->setSShowTag(true);
    ASSERT_TRUE(moc->qzSaveAndHandleError());
}

void SidebarLibraryTest::TearDown()
{
    // The test body's locals, such as controls following the importer, are already destroyed at
    // this point, so the installation goes after its users.
    installation.reset();
}

std::optional<QString> storedText(tavrel::library::KVTavrelLibrary &library, const QString &entity, const QString &uid,
                                  const QString &key)
{
    tavrel::model::FetchRequest request(entity);
    request.predicate = tavrel::model::Predicate::format(QStringLiteral("uid == %@"), {uid});
    request.resultType = tavrel::model::FetchResultType::dictionary;
    request.propertiesToFetch = {key};
    const QList<QVariantMap> rows = library.moc()->qzFetchDictionaries(request);
    // Exactly one row must match: two records sharing a uid read as nothing, just like none at
    // all.
    if (rows.size() != 1 || !rows.first().contains(key) || rows.first().value(key).isNull())
        return std::nullopt;
    const QVariant value = rows.first().value(key);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return value.toString();
}

bool storedFlag(tavrel::library::KVTavrelLibrary &library, const QString &entity, const QString &uid,
                const QString &key)
{
    const std::optional<QString> text = storedText(library, entity, uid, key);
    // A flag that comes back as a number reaches this point as "1", not "true", so both texts
    // count as set.
    return text && (*text == QLatin1String("true") || *text == QLatin1String("1"));
}

MainViewWindow openMainView(importtest::ImportInstallation &installation, const std::function<void(tavrel::sidebar::ui::KVMainViewController &)> &beforeTree)
{
    MainViewWindow opened;
    opened.window = std::make_unique<QWidget>();
    opened.window->resize(1100, 720);
    auto *layout = new QVBoxLayout(opened.window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    opened.view = new tavrel::sidebar::ui::KVMainViewController(installation.opened.library->session(), *installation.device->defaults, noModifierKeys(),
                                                          idleURLOpener());
    opened.view->setLibrary(installation.opened.library.get());
    opened.view->didFinishInit();
    // Adding the view to the layout makes the window its parent. The window then deletes it, and
    // the view pointer in the result is valid only as long as that window lives.
    layout->addWidget(opened.view);
    opened.window->show();
    if (beforeTree)
        beforeTree(*opened.view);
    // ASSERT_TRUE works only in functions returning void, so a timeout after 20 seconds is
    // recorded and the window is returned even without a tree.
    EXPECT_TRUE(testsupport::spinUntil([&] { return !opened.view->treeContent().empty(); }, 20000));
    return opened;
}

void clickSegment(tavrel::uikit::AppDocTypeSegmentedControl &control, int index)
{
    // The resize comes first so that segmentRect is computed for the size the click will meet.
    control.resize(control.sizeHint());
    QTest::mouseClick(&control, Qt::LeftButton, Qt::NoModifier, control.segmentRect(index).center());
}

QImage grabTo(QWidget *widget, const QString &file)
{
    // Lets pending layout and paint events run, so the picture shows the widget's current state.
    QCoreApplication::processEvents();
    const QImage shot = widget->grab().toImage();
    // QImage::save picks the format from the file name's suffix, so file needs one such as ".png".
    EXPECT_TRUE(shot.save(QCoreApplication::applicationDirPath() + u'/' + file)) << file.toStdString();
    return shot;
}

} // namespace sidebaruitest
