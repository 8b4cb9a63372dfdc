// The create panel of the shell in this process, driven as its user drives
// it: clicks on its switches and buttons, keys typed into its fields. The
// library it makes opens in the shell, and files handed to the shell are
// imported into it.
#include "shellinprocess.h"

#include "create/ui/createformrows.h"
#include "create/ui/qzlibrarycreatedialog.h"
#include "create/ui/qzlibrarycreateview.h"
#include "import/importcontract.h"
#include "library/ui/tavrelwindow.h"
#include "sidebar/ui/importprogresscontrols.h"
#include "model/context/kvprivatemanagedobjectcontext.h"
#include "model/context/managedobjectcontext.h"
#include "model/records/documentschema.h"
#include "model/records/settingsrecords.h"
#include "model/records/settingsschema.h"
#include "storage/qzstorage.h"
#include "uikit/localization.h"

#include "support/pdffixtures.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

namespace {

using namespace shelltest;

const QString kPassword = QStringLiteral("correct horse battery staple");

// The user's language and region, from before the panel is opened (its
// currency and rates come from the region) to the end of the test.
struct LanguageScope
{
    explicit LanguageScope(const QLocale &locale)
    {
        QLocale::setDefault(locale);
        tavrel::uikit::installStringTables(locale);
    }
    ~LanguageScope()
    {
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        QLocale::setDefault(english);
        tavrel::uikit::installStringTables(english);
    }
};

void click(QWidget *widget)
{
    ASSERT_TRUE(widget && widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// On the box itself: a switch's row is wider than what takes the click.
void clickSwitch(QCheckBox *box)
{
    ASSERT_TRUE(box && box->isVisible());
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Clicks into the field, selects what it holds and types over it.
void typeInto(QLineEdit *field, const QString &text)
{
    click(field);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

QString grabPath(const QString &name) { return QString::fromUtf8(TAVREL_GRAB_DIR) + QLatin1Char('/') + name; }

// The panel the first-launch window's offer opens (the new library's or,
// with button, another), placed in a fresh folder.
QPointer<tavrel::create::ui::QzLibraryCreateDialog> openPanelFromFirstLaunch(
    ShellInProcess &shell, const QString &folder, const QString &button = QStringLiteral("createLibraryButton"))
{
    tavrel::app::ui::FirstLaunchWindow *window = shownFirstLaunchWindow(shell);
    if (!window)
        return nullptr;
    auto *create = window->findChild<QPushButton *>(button);
    if (!create)
        return nullptr;
    QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = shownCreatePanel();
    if (panel)
        panel->folderField()->setText(folder);
    return panel;
}

void sealWithPassword(tavrel::create::ui::QzLibraryCreateDialog &panel, const QString &password, const QString &confirm)
{
    clickSwitch(panel.form()->findChild<QCheckBox *>(QStringLiteral("useEncryption")));
    ASSERT_TRUE(panel.state().useEncryption());
    ASSERT_TRUE(testsupport::spinUntil([&] { return panel.form()->passwordField()->isVisible(); }, 5000));
    typeInto(panel.form()->passwordField(), password);
    typeInto(panel.form()->confirmField(), confirm);
}

// The shell's current library once it is ready at path; null when it does
// not get there (a sealed one waiting for a password, say).
std::shared_ptr<tavrel::library::KVTavrelLibrary> readyLibraryAt(ShellInProcess &shell, const QString &path)
{
    KVLibraryController &controller = shell.delegate.libraryController();
    std::shared_ptr<tavrel::library::KVTavrelLibrary> ready;
    testsupport::spinUntil([&] {
        const auto library = controller.currentDocument();
        if (library && library->isReady() && library->fileUrl() && library->fileUrl()->toLocalFile() == path)
            ready = library;
        return ready != nullptr;
    }, 30000);
    return ready;
}

bool passwordPromptShown()
{
    for (auto *window : visibleWindows<tavrel::library::ui::KVTavrelWindow>())
        for (QLineEdit *field : window->findChildren<QLineEdit *>())
            if (field->echoMode() == QLineEdit::Password && field->isVisible())
                return true;
    return false;
}

struct RateReturnRow
{
    const char *name;
    QLocale locale;
    bool sealed;
    const char *typed;
    const char *key;
    friend void PrintTo(const RateReturnRow &row, std::ostream *os) { *os << row.name; }
};

class ShellCreatePanelRateReturn : public ::testing::TestWithParam<RateReturnRow>
{
};

} // namespace

// Return in the field of a new tax rate adds the rate and nothing more: the
// panel stays with everything typed, nothing is written; only the Create
// button makes the library, which opens at once, a sealed one too (its
// password was typed a moment ago), and holds the added rate.
TEST_P(ShellCreatePanelRateReturn, ReturnAddsTheRateAndOnlyTheCreateButtonCreates)
{
    const RateReturnRow &row = GetParam();
    ShellInProcess shell(QStringLiteral("createreturn-") + QString::fromLatin1(row.name));
    // After the shell, which installs the table of the system's language.
    LanguageScope language(row.locale);
    const QString folder = testsupport::freshDir(QStringLiteral("createreturn-place-") + QString::fromLatin1(row.name));
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = openPanelFromFirstLaunch(shell, folder);
    ASSERT_TRUE(panel);
    const std::size_t ratesBefore = panel->state().taxRates().size();
    if (row.sealed)
        sealWithPassword(*panel, kPassword, kPassword);

    QLineEdit *rate = panel->form()->taxRateEditor()->input();
    typeInto(rate, QString::fromUtf8(row.typed));
    QTest::keyClick(rate, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(panel->state().taxRates().size(), ratesBefore + 1);
    EXPECT_TRUE(panel->state().taxRates().contains(QString::fromLatin1(row.key)));
    EXPECT_TRUE(rate->text().isEmpty());
    EXPECT_EQ(panel->state().useEncryption(), row.sealed);
    EXPECT_TRUE(panel->grab().save(grabPath(QStringLiteral("app-create-panel-rate-return-%1.png").arg(QString::fromLatin1(row.name)))));

    click(panel->confirmButton());
    const QString path = folder + QStringLiteral("/") + panel->nameField()->text();
    const auto library = readyLibraryAt(shell, path);
    ASSERT_TRUE(library) << (passwordPromptShown() ? "the new library asks for its password" : "no library");
    EXPECT_FALSE(passwordPromptShown());
    ASSERT_TRUE(library->storage());
    EXPECT_EQ(library->storage()->encryptionKey() != nullptr, row.sealed);
    tavrel::model::SettingsSchema *settings = library->settingsShare();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(tavrel::model::qzTaxRatesList(*settings).contains(QString::fromLatin1(row.key).toDouble()));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShellCreatePanelRateReturn,
    ::testing::Values(RateReturnRow{"plain_english", QLocale(QLocale::English, QLocale::UnitedStates), false, "7.5", "7.5"},
                      RateReturnRow{"sealed_english", QLocale(QLocale::English, QLocale::UnitedStates), true, "7.5%", "7.5"},
                      RateReturnRow{"plain_german", QLocale(QLocale::German, QLocale::Germany), false, "19,5", "19.5"},
                      RateReturnRow{"sealed_german", QLocale(QLocale::German, QLocale::Germany), true, "5,5", "5.5"}),
    [](const auto &info) { return std::string(info.param.name); });

// After Return has added a rate the keys go on into the rate field, which
// moved into the row below the new rate: a second rate and its Return are
// added too, and do not reach the panel's default button, which would make
// the library before the user is done.
TEST(ShellCreatePanelRates, ASecondRateTypedAfterReturnIsAddedToo)
{
    ShellInProcess shell(QStringLiteral("createrates"));
    LanguageScope language(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString folder = testsupport::freshDir(QStringLiteral("createrates-place"));
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = openPanelFromFirstLaunch(shell, folder);
    ASSERT_TRUE(panel);
    panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel));
    const std::size_t ratesBefore = panel->state().taxRates().size();
    QLineEdit *rate = panel->form()->taxRateEditor()->input();
    typeInto(rate, QStringLiteral("7.5"));
    QTest::keyClick(rate, Qt::Key_Return);
    // The next keys go where the focus now is, as a user's do.
    QWidget *focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    QTest::keyClicks(focused, QStringLiteral("19"));
    QTest::keyClick(focused, Qt::Key_Return);
    QCoreApplication::processEvents();
    ASSERT_TRUE(panel && panel->isVisible());
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(panel->state().taxRates().size(), ratesBefore + 2);
    EXPECT_TRUE(panel->state().taxRates().contains(QStringLiteral("7.5")));
    EXPECT_TRUE(panel->state().taxRates().contains(QStringLiteral("19")));
    EXPECT_EQ(QApplication::focusWidget(), rate);
    EXPECT_TRUE(panel->grab().save(grabPath(QStringLiteral("app-create-panel-second-rate.png"))));
}

// A fresh account has no documents folder: the panel offers a place it then
// creates the library in, with nothing typed.
TEST(ShellCreatePanelPlace, AHomeWithoutADocumentsFolderOffersAPlaceThatIsThere)
{
    ShellInProcess shell(QStringLiteral("createplace"));
    LanguageScope language(QLocale(QLocale::English, QLocale::UnitedStates));
    const QString home = testsupport::freshDir(QStringLiteral("createplace-user"));
    const QByteArray homeBefore = qgetenv("HOME"), configBefore = qgetenv("XDG_CONFIG_HOME");
    const auto restore = qScopeGuard([&] {
        qputenv("HOME", homeBefore);
        qputenv("XDG_CONFIG_HOME", configBefore);
    });
    qputenv("HOME", home.toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
    ASSERT_FALSE(QFileInfo::exists(home + QStringLiteral("/Documents")));
    tavrel::app::ui::FirstLaunchWindow *window = shownFirstLaunchWindow(shell);
    ASSERT_TRUE(window);
    auto *create = window->findChild<QPushButton *>(QStringLiteral("createLibraryButton"));
    ASSERT_TRUE(create);
    QTest::mouseClick(create, Qt::LeftButton, {}, create->rect().center());
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = shownCreatePanel();
    ASSERT_TRUE(panel);
    const QString offered = panel->folderField()->text();
    EXPECT_TRUE(QFileInfo(offered).isDir()) << offered.toStdString();
    EXPECT_TRUE(panel->grab().save(grabPath(QStringLiteral("app-create-panel-place-without-documents.png"))));
    const QString name = panel->nameField()->text();
    click(panel->confirmButton());
    EXPECT_TRUE(readyLibraryAt(shell, QDir(offered).filePath(name)));
}

namespace {

struct RefusalRow
{
    const char *name;
    QLocale locale;
    const char *confirm;
    friend void PrintTo(const RefusalRow &row, std::ostream *os) { *os << row.name; }
};

class ShellCreatePanelRefusal : public ::testing::TestWithParam<RefusalRow>
{
};

// Whether the label shows every line of its text: as high as its text
// needs at its width, and within the panel.
bool wholeIn(const QLabel &label, const QWidget &panel)
{
    const QRect shown(label.mapTo(&panel, QPoint(0, 0)), label.size());
    return label.isVisible() && label.height() >= label.heightForWidth(label.width()) && panel.rect().contains(shown);
}

} // namespace

// The panel refuses a password that is not repeated alike, or too short:
// its refusal appears below the form, and the warning about a lost password
// stays whole beside it, in both languages.
TEST_P(ShellCreatePanelRefusal, TheWarningStaysWholeWhenTheRefusalAppears)
{
    const RefusalRow &row = GetParam();
    ShellInProcess shell(QStringLiteral("createrefusal-") + QString::fromLatin1(row.name));
    LanguageScope language(row.locale);
    const QString folder = testsupport::freshDir(QStringLiteral("createrefusal-place-") + QString::fromLatin1(row.name));
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = openPanelFromFirstLaunch(shell, folder);
    ASSERT_TRUE(panel);
    sealWithPassword(*panel, kPassword, QString::fromUtf8(row.confirm));
    QLabel *warning = nullptr;
    for (QLabel *label : panel->form()->findChild<tavrel::create::ui::PasswordWarningBox *>()->findChildren<QLabel *>())
        if (label->wordWrap())
            warning = label;
    ASSERT_TRUE(warning);
    QCoreApplication::processEvents();
    EXPECT_TRUE(wholeIn(*warning, *panel));

    click(panel->confirmButton());
    ASSERT_TRUE(panel && panel->isVisible());
    ASSERT_FALSE(panel->problemText().isEmpty());
    QCoreApplication::processEvents();
    const QString png = grabPath(QStringLiteral("app-create-panel-refusal-%1.png").arg(QString::fromLatin1(row.name)));
    EXPECT_TRUE(panel->grab().save(png));
    EXPECT_TRUE(wholeIn(*warning, *panel)) << png.toStdString() << " " << warning->height() << " < "
                                           << warning->heightForWidth(warning->width());
    auto *problem = panel->findChild<QLabel *>(QStringLiteral("createProblem"));
    ASSERT_TRUE(problem);
    EXPECT_TRUE(wholeIn(*problem, *panel)) << png.toStdString();
    EXPECT_TRUE(QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShellCreatePanelRefusal,
    ::testing::Values(RefusalRow{"mismatch_english", QLocale(QLocale::English, QLocale::UnitedStates), "correct horse battery"},
                      RefusalRow{"mismatch_german", QLocale(QLocale::German, QLocale::Germany), "correct horse battery"}),
    [](const auto &info) { return std::string(info.param.name); });

namespace {

// A text invoice of an American supplier, in dollars by code; each number
// gives another file.
QByteArray dollarInvoice(int number = 1)
{
    pdftest::PageSpec page;
    page.content = "BT /F1 12 Tf 72 760 Td (Harbor Office Supply Inc.) Tj 0 -24 Td (Invoice date 2024-06-03) Tj "
                   "0 -24 Td (Invoice no. " + QByteArray::number(number) + ") Tj "
                   "0 -24 Td (Printer paper 100.00 USD) Tj 0 -24 Td (Sales tax 7% 7.00 USD) Tj "
                   "0 -24 Td (Total 107.00 USD) Tj ET";
    return pdftest::makePdf({page});
}

QString writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    return path;
}

// (uid, currency) of each document, read from the library's store.
QList<std::pair<QString, QString>> storedDocuments(tavrel::library::KVTavrelLibrary &library)
{
    QList<std::pair<QString, QString>> documents;
    const auto context = library.moc()->qzNewPrivateContext();
    context->performAndWait([&] {
        for (tavrel::model::BaseSchema *record : context->qzFetch(u"DocumentSchema")) {
            auto *doc = static_cast<tavrel::model::DocumentSchema *>(record);
            if (!doc->busy())
                documents.append({doc->uid(), doc->currencyCode()});
        }
    });
    return documents;
}

} // namespace

// A library made in the panel under a German region keeps its books in
// euros: an invoice in dollars is kept in dollars, and the same file handed
// over again stays one document.
TEST(ShellCreatedLibrarySwitches, AnInvoiceInDollarsStaysInDollarsAndTheSameFileTwiceStaysOneDocument)
{
    ShellInProcess shell(QStringLiteral("createswitches"));
    LanguageScope language(QLocale(QLocale::German, QLocale::Germany));
    const QString folder = testsupport::freshDir(QStringLiteral("createswitches-place"));
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = openPanelFromFirstLaunch(shell, folder);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->state().currency(), QStringLiteral("EUR"));
    click(panel->confirmButton());
    const auto library = readyLibraryAt(shell, folder + QStringLiteral("/") + panel->nameField()->text());
    ASSERT_TRUE(library);

    const QString invoice =
        writeFile(testsupport::freshDir(QStringLiteral("createswitches-in")) + QStringLiteral("/harbor-invoice.pdf"), dollarInvoice());
    shell.delegate.openFiles({invoice});
    QList<std::pair<QString, QString>> documents;
    ASSERT_TRUE(testsupport::spinUntil([&] { return (documents = storedDocuments(*library)).size() == 1; }, 120000));
    EXPECT_EQ(documents.first().second.toStdString(), "USD");

    // Handed over again: found as the earlier document, or imported anew.
    shell.delegate.openFiles({invoice});
    ASSERT_TRUE(testsupport::spinUntil([&] {
        documents = storedDocuments(*library);
        auto *earlier = tavrel::model::DocumentSchema::qzGetRecord(library->moc().get(), documents.first().first);
        return documents.size() > 1
               || (earlier && earlier->statusCode() == tavrel::import::contract::statusFoundAgain);
    }, 120000));
    EXPECT_EQ(documents.size(), 1);
}

namespace {

struct ProgressWordsRow
{
    const char *name;
    bool demo; // the demo library's drawing, or an import of files
    QLocale locale;
    const char *busy;   // while nothing is done yet
    const char *counted; // a pattern of "some of all done"
    const char *demoCount = "12";
    friend void PrintTo(const ProgressWordsRow &row, std::ostream *os) { *os << row.name; }
};

class ShellImportProgressWords : public ::testing::TestWithParam<ProgressWordsRow>
{
};

} // namespace

// The bar below the sidebar says in words what it counts, while the files
// handed to a new library are imported and while a new demo library draws
// its documents.
TEST_P(ShellImportProgressWords, TheBarSaysWhatItCounts)
{
    const ProgressWordsRow &row = GetParam();
    ShellInProcess shell(QStringLiteral("progresswords-") + QString::fromLatin1(row.name));
    LanguageScope language(row.locale);
    const QString folder = testsupport::freshDir(QStringLiteral("progresswords-place-") + QString::fromLatin1(row.name));
    QPointer<tavrel::create::ui::QzLibraryCreateDialog> panel = openPanelFromFirstLaunch(
        shell, folder, row.demo ? QStringLiteral("createDemoLibraryButton") : QStringLiteral("createLibraryButton"));
    ASSERT_TRUE(panel);
    if (row.demo) {
        auto *count = panel->form()->findChild<QSpinBox *>(QStringLiteral("fakeCount"));
        ASSERT_TRUE(count);
        typeInto(count->findChild<QLineEdit *>(), QString::fromLatin1(row.demoCount));
        ASSERT_EQ(panel->state().fakeCount(), QByteArray(row.demoCount).toInt());
    }
    click(panel->confirmButton());
    const auto library = readyLibraryAt(shell, folder + QStringLiteral("/") + panel->nameField()->text());
    ASSERT_TRUE(library);
    if (!row.demo) {
        const QString in = testsupport::freshDir(QStringLiteral("progresswords-in"));
        QStringList files;
        for (int number = 1; number <= 6; ++number)
            files << writeFile(in + QStringLiteral("/invoice-%1.pdf").arg(number), dollarInvoice(number));
        shell.delegate.openFiles(files);
    }
    tavrel::sidebar::ui::KVImportProgressControls *controls = nullptr;
    ASSERT_TRUE(testsupport::spinUntil([&] {
        for (auto *window : visibleWindows<tavrel::library::ui::KVTavrelWindow>())
            controls = window->findChild<tavrel::sidebar::ui::KVImportProgressControls *>();
        return controls && controls->progressIndicator()->isVisible();
    }, 120000));
    QLabel *words = controls->progressText();
    ASSERT_TRUE(words);
    EXPECT_TRUE(words->isVisible());
    const QRegularExpression counted(QString::fromUtf8(row.counted));
    EXPECT_TRUE(words->text() == QString::fromUtf8(row.busy) || counted.match(words->text()).hasMatch())
        << words->text().toStdString();
    EXPECT_TRUE(controls->window()->grab().save(grabPath(QStringLiteral("app-import-progress-%1.png").arg(QString::fromLatin1(row.name)))));
    // Once something is done the words count it.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !controls->progressIndicator()->isVisible() || controls->progressIndicator()->maximum() > 0; }, 120000));
    if (controls->progressIndicator()->isVisible()) {
        EXPECT_TRUE(counted.match(words->text()).hasMatch()) << words->text().toStdString();
        // It counts what is imported: the files handed in, or the demo's
        // documents; not the batch's own steps.
        EXPECT_EQ(controls->progressIndicator()->maximum(), row.demo ? QByteArray(row.demoCount).toInt() : 6)
            << words->text().toStdString();
        // Beside the bar in the narrow sidebar the count is read whole, not
        // cut to "12 of 13 import".
        const auto whole = [&] { return words->contentsRect().width() >= words->fontMetrics().horizontalAdvance(words->text()); };
        testsupport::spinUntil(whole, 2000);
        EXPECT_TRUE(whole()) << words->text().toStdString() << ": " << words->contentsRect().width() << " px for "
                             << words->fontMetrics().horizontalAdvance(words->text());
        EXPECT_TRUE(controls->window()->grab().save(
            grabPath(QStringLiteral("app-import-progress-%1-counted.png").arg(QString::fromLatin1(row.name)))));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ShellImportProgressWords,
    ::testing::Values(ProgressWordsRow{"import_english", false, QLocale(QLocale::English, QLocale::UnitedStates), "Importing…",
                                       "^[0-9]+ of [0-9]+ imported$"},
                      ProgressWordsRow{"demo_german", true, QLocale(QLocale::German, QLocale::Germany), "Wird importiert…",
                                       "^[0-9]+ von [0-9]+ importiert$"},
                      // Three-digit counts take the width the bar had kept for itself.
                      ProgressWordsRow{"demo_english_hundreds", true, QLocale(QLocale::English, QLocale::UnitedStates), "Importing…",
                                       "^[0-9]+ of [0-9]+ imported$", "150"}),
    [](const auto &info) { return std::string(info.param.name); });
