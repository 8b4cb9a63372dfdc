#include "app/ui/shellwindows.h"

#include "app/appdelegate.h"

#include "foundation/version.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavrel::app::ui {

FirstLaunchWindow::FirstLaunchWindow(KVAppDelegate &delegate, QWidget *parent)
    : QWidget(parent, Qt::Window), m_delegate(delegate)
{
    setObjectName(QStringLiteral("firstLaunchWindow"));
    setWindowTitle(tr("Welcome to Tavrel"));
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Welcome to Tavrel"), this);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    auto *text = new QLabel(tr("Tavrel keeps your invoices, receipts and statements in a library folder.\n"
                               "Open an existing library to begin."),
                            this);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *open = new QPushButton(tr("Open Library…"), this);
    open->setObjectName(QStringLiteral("openLibraryButton"));
    layout->addWidget(open, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(open, &QPushButton::clicked, this, &FirstLaunchWindow::chooseLibrary);
    resize(520, 300);
}

void FirstLaunchWindow::chooseLibrary()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Open Library"));
    if (folder.isEmpty())
        return;
    hide();
    m_delegate.openFiles({folder});
}

AboutWindow::AboutWindow(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(tr("About Tavrel"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Tavrel %1").arg(tavrel::foundation::versionString()), this));
    layout->addWidget(new QLabel(tr("A document manager for bookkeeping papers."), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace tavrel::app::ui
