#include "app/ui/shellwindows.h"

#include "app/appdelegate.h"

#include "uikit/localization.h"

#include "foundation/version.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace tavrel::app::ui {

QString chooseLibraryFolder(QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent, tavrel::uikit::localizedText(QStringLiteral("Open Library")),
                                             QDir::currentPath());
}

FirstLaunchWindow::FirstLaunchWindow(KVAppDelegate &delegate, std::function<void()> quit, const FirstLaunchOffers &offers,
                                     QWidget *parent)
    : QWidget(parent, Qt::Window), m_delegate(delegate), m_quit(std::move(quit))
{
    setObjectName(QStringLiteral("firstLaunchWindow"));
    setWindowTitle(QStringLiteral("Welcome to Tavrel"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Welcome to Tavrel"), this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto *text = new QLabel(QStringLiteral("Tavrel keeps your invoices, receipts and statements in a library folder.\n"
                                           "Create a new library, try a demo library, or open an existing one."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    if (offers.createLibrary) {
        auto *create = new QPushButton(QStringLiteral("Create Library…"), this);
        create->setObjectName(QStringLiteral("createLibraryButton"));
        layout->addWidget(create, 0, Qt::AlignLeft);
        connect(create, &QPushButton::clicked, this, offers.createLibrary);
    }
    if (offers.createDemoLibrary) {
        auto *demo = new QPushButton(QStringLiteral("Create Demo Library…"), this);
        demo->setObjectName(QStringLiteral("createDemoLibraryButton"));
        layout->addWidget(demo, 0, Qt::AlignLeft);
        connect(demo, &QPushButton::clicked, this, offers.createDemoLibrary);
    }
    auto *open = new QPushButton(QStringLiteral("Open Library…"), this);
    open->setObjectName(QStringLiteral("openLibraryButton"));
    layout->addWidget(open, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(open, &QPushButton::clicked, this, &FirstLaunchWindow::chooseLibrary);
    // Ctrl+Q also where the platform names no Quit keys; one shortcut per
    // key, for two on the same key would cancel each other out.
    QList<QKeySequence> quitKeys{QKeySequence(Qt::CTRL | Qt::Key_Q), QKeySequence(Qt::Key_Escape)};
    for (const QKeySequence &keys : QKeySequence::keyBindings(QKeySequence::Quit)) {
        if (!quitKeys.contains(keys))
            quitKeys << keys;
    }
    for (const QKeySequence &keys : quitKeys) {
        auto *shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &FirstLaunchWindow::quitApplication);
    }
    tavrel::uikit::localize(this);
    resize(520, 300);
}

void FirstLaunchWindow::closeEvent(QCloseEvent *event)
{
    event->accept();
    quitApplication();
}

void FirstLaunchWindow::quitApplication()
{
    if (m_quit)
        m_quit();
}

void FirstLaunchWindow::chooseLibrary()
{
    const QString folder = chooseLibraryFolder(this);
    if (folder.isEmpty())
        return;
    hide();
    m_delegate.openFiles({folder});
}

AboutWindow::AboutWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Tavrel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tavrel %1").arg(tavrel::foundation::versionString()), this));
    layout->addWidget(new QLabel(QStringLiteral("A document manager for bookkeeping papers."), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    tavrel::uikit::localize(this);
}

} // namespace tavrel::app::ui
