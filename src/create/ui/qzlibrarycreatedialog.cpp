/*
 * Runs the panel that asks for the name, place and settings of a library, and starts the given
 * completion once they pass the checks. open closes a panel left from an earlier call, so there is
 * one at a time, and returns without waiting. The form edits the same StateCreate that the
 * completion receives. tryFinish leads there: it checks the input, then the place, and only then
 * moves an existing item to the Trash, closes the panel and calls the completion.
 */
#include "create/ui/qzlibrarycreatedialog.h"

#include "create/ui/qzlibrarycreateview.h"

#include "foundation/log.h"
#include "foundation/qzalert.h"
#include "foundation/qzfiles.h"
#include "uikit/localization.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace tavrel::create::ui {

namespace {

// Reads the literal as UTF-8, which texts such as "Choose…" need.
QString lt(const char *text) { return tavrel::uikit::localizedText(QString::fromUtf8(text)); }

const QString kPackageExtension = QStringLiteral(".tavrelhub");

QPointer<QzLibraryCreateDialog> &shown()
{
    // A QPointer turns null when the panel is deleted, so current() does not hand out a dead
    // panel.
    static QPointer<QzLibraryCreateDialog> dialog;
    return dialog;
}

// The path with links resolved as far as it exists, so that two spellings
// of one place compare equal.
QString resolved(const QString &path)
{
    QFileInfo info(path);
    // A library yet to be made does not exist, so its folder is resolved and the name put back:
    // with /link leading to /data, /link/New becomes /data/New. If the folder is missing too, the
    // path is only cleaned and links in it stay.
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    return parent.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : parent + QLatin1Char('/') + info.fileName();
}

// Whether a creator writing at place would move the open library (or the
// folder around it) to the Trash, or write into it.
bool overlapsOpenLibrary(const QString &place, const QzLibraryCreateDialog::OpenPlace &openPlace)
{
    // Asked at each check, so the answer is for the library open at that moment; no callback,
    // nothing or an empty path means no conflict.
    const std::optional<QString> openPath = openPlace ? openPlace() : std::nullopt;
    if (!openPath || openPath->isEmpty())
        return false;
    const QString open = resolved(*openPath);
    const QString target = resolved(place);
    // The added slash keeps a neighbour apart: beside an open /d/A, /d/A2 is allowed, while /d/A/B
    // and /d are not.
    return target == open || target.startsWith(open + QLatin1Char('/')) || open.startsWith(target + QLatin1Char('/'));
}

QString ratesText(const tavrel::model::TaxRateTable &rates)
{
    QStringList parts;
    for (const auto &[key, rate] : rates)
        parts << key + QStringLiteral(": ") + QString::number(rate.rate);
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

} // namespace

QString qzDefaultLibraryName(bool isPackage)
{
    return isPackage ? lt("Tavrel Library") : lt("Tavrel Library Folder");
}

QzLibraryCreateDialog *QzLibraryCreateDialog::open(const Options &options, Completion completion,
                                                   const tavrel::foundation::QzURLOpener &links,
                                                   std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts,
                                                   QWidget *parent)
{
    if (QzLibraryCreateDialog *old = shown()) {
        // Closed without completing: its creator never runs.
        old->m_completed = true;
        old->close();
        old->deleteLater();
    }
    auto *dialog = new QzLibraryCreateDialog(options, std::move(completion), links, std::move(alerts), parent);
    // The panel deletes itself after closing, so the returned pointer must not be used beyond
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    shown() = dialog;
    dialog->show();
    return dialog;
}

QzLibraryCreateDialog *QzLibraryCreateDialog::current() { return shown(); }

QzLibraryCreateDialog::QzLibraryCreateDialog(const Options &options, Completion completion,
                                             const tavrel::foundation::QzURLOpener &links,
                                             std::shared_ptr<tavrel::foundation::QzAlertPresenter> alerts, QWidget *parent)
    : QDialog(parent), m_state(std::make_shared<StateCreate>()), m_options(options), m_completion(std::move(completion)),
      m_alerts(std::move(alerts))
{
    Q_ASSERT(m_alerts);
    setObjectName(QStringLiteral("libraryCreateDialog"));
    m_state->setIsPackage(options.isPackage);
    m_state->setMode(options.mode);
    setWindowTitle(options.title.value_or(lt("New Library")));

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto *place = new QFormLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("libraryName"));
    const QString base = options.name.value_or(qzDefaultLibraryName(options.isPackage));
    // For a package the extension is appended without a look at the name, so the name option has
    // to come without it.
    m_name->setText(options.isPackage ? base + kPackageExtension : QString(base).remove(kPackageExtension));
    place->addRow(lt("Name:"), m_name);
    auto *folderRow = new QHBoxLayout;
    m_folder = new QLineEdit(this);
    m_folder->setObjectName(QStringLiteral("libraryFolder"));
    // A home without a documents folder (a fresh account, a server) would
    // offer a place the panel then refuses: the documents folder stands for
    // the home folder there.
    m_folder->setText(options.folder.value_or(tavrel::foundation::qzIsDebug()
                                                  ? QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)
                                                  : tavrel::foundation::qzDocumentsFolder()));
    folderRow->addWidget(m_folder, 1);
    auto *choose = new QPushButton(lt("Choose…"), this);
    choose->setObjectName(QStringLiteral("chooseFolder"));
    connect(choose, &QPushButton::clicked, this, &QzLibraryCreateDialog::chooseFolder);
    folderRow->addWidget(choose);
    place->addRow(lt("Where:"), folderRow);
    layout->addLayout(place);

    m_form = new QzLibraryCreateView(*m_state, links, this);
    layout->addWidget(m_form);
    m_problem = new QLabel(this);
    m_problem->setObjectName(QStringLiteral("createProblem"));
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #ff3b30;"));
    m_problem->hide();
    layout->addWidget(m_problem);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    m_confirm = buttons->addButton(options.prompt.value_or(lt("Create")), QDialogButtonBox::AcceptRole);
    m_confirm->setObjectName(QStringLiteral("createConfirm"));
    m_confirm->setDefault(true);
    // Tied to the click and not to accept(), so the panel stays open when tryFinish refuses.
    connect(m_confirm, &QPushButton::clicked, this, [this] { tryFinish(); });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        m_completed = true;
        reject();
    });
    layout->addWidget(buttons);

    // Connected only after m_name exists, since the slot reads it; the setIsPackage call above
    // came before the connection.
    connect(m_state.get(), &StateCreate::isPackageChanged, this, &QzLibraryCreateDialog::applyKindToName);
    // An edit of either password removes the message, which may no longer hold.
    for (auto signal : {&StateCreate::passwordChanged, &StateCreate::passwordConfirmChanged})
        connect(m_state.get(), signal, this, [this] { showProblem(std::nullopt); });
    tavrel::uikit::localize(this);
    resize(560, sizeHint().height());
    setMinimumWidth(560);
}

void QzLibraryCreateDialog::applyKindToName(bool isPackage)
{
    QString name = m_name->text();
    // Removing first keeps the extension from piling up as the kind is switched back and forth:
    // "Shop" turns into "Shop.tavrelhub" and back.
    name.remove(kPackageExtension);
    if (isPackage)
        name += kPackageExtension;
    m_name->setText(name);
}

void QzLibraryCreateDialog::chooseFolder()
{
    QFileDialog chooser(this, lt("Choose Folder"), m_folder->text());
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    // Our own dialog: the platform's would treat a package as a plain folder.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    if (chooser.exec() == QDialog::Accepted && !chooser.selectedFiles().isEmpty())
        m_folder->setText(chooser.selectedFiles().constFirst());
}

void QzLibraryCreateDialog::showProblem(const std::optional<QString> &text)
{
    m_problem->setText(text.value_or(QString()));
    m_problem->setVisible(text.has_value());
    // The line takes room of its own: the panel grows rather than cutting
    // the password warning above it short.
    if (isVisible())
        adjustSize();
}

// Also empty while the panel itself is hidden, as a child of a hidden window does not count as
// visible.
QString QzLibraryCreateDialog::problemText() const { return m_problem->isVisible() ? m_problem->text() : QString(); }

QString QzLibraryCreateDialog::chosenPath() const
{
    QString name = m_name->text().trimmed();
    const QString folder = m_folder->text().trimmed();
    if (name.isEmpty() || folder.isEmpty())
        return QString();
    // A package is known by its extension: it is added when the name lacks it.
    if (m_state->isPackage() && !name.endsWith(kPackageExtension))
        name += kPackageExtension;
    // With folder /d/ and name Shop, a package gives /d/Shop.tavrelhub. A relative folder is taken
    // from the working directory.
    return QDir::cleanPath(QDir(folder).absoluteFilePath(name));
}

// Returns true only when the panel was accepted. A failed check or a declined replacement leaves
// the panel open for another try; a failed move to the Trash closes it without running the
// completion.
bool QzLibraryCreateDialog::tryFinish()
{
    if (const std::optional<QString> problem = m_form->passwordProblem()) {
        showProblem(problem);
        return false;
    }
    const QString name = m_name->text().trimmed();
    // A name is one item in the chosen folder, never a path of its own;
    // a name with a slash is a name, refused for the slash.
    if (name.contains(QLatin1Char('/'))) {
        showProblem(lt("A library name cannot contain \u201C/\u201D."));
        return false;
    }
    // For a plain folder the two dot names would lead to the chosen folder itself or its parent,
    // which the replacement below would then move to the Trash.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        showProblem(lt("Enter a name for the library."));
        return false;
    }
    const QString path = chosenPath();
    if (path.isEmpty() || !QFileInfo(m_folder->text().trimmed()).isDir()) {
        showProblem(lt("Choose an existing folder for the library."));
        return false;
    }
    // Has to come before the move to the Trash, which would otherwise take the open library along.
    if (overlapsOpenLibrary(path, m_options.openLibraryPlace)) {
        showProblem(lt("The library cannot be made where the open library is, inside it or around it. Choose another place."));
        return false;
    }
    if (m_options.placeCheck)
        if (const std::optional<QString> refusal = m_options.placeCheck(path)) {
            showProblem(refusal);
            return false;
        }
    QZ_LOG_INFO(QStringLiteral("#create Currency ") + m_state->currency());
    QZ_LOG_INFO(QStringLiteral("#create Tax rates ") + ratesText(m_state->taxRates()));
    QZ_LOG_INFO(QStringLiteral("#create isPackage ") + (m_state->isPackage() ? QStringLiteral("true") : QStringLiteral("false")));
    // exists() follows links and is false for one whose target is gone, so the link itself is
    // tested for as well.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        if (!tavrel::foundation::qzConfirm(*m_alerts, lt("“%1” already exists. Do you want to replace it?").arg(name),
                                           lt("The item there is moved to the Trash.")))
            return false;
        if (!QFile::moveToTrash(path)) {
            QZ_LOG_WARNING(QStringLiteral("Error creating library at url=") + path +
                           QStringLiteral(": the item there could not be moved to the Trash"));
            m_completed = true;
            // The panel closes before the alert comes up, and the completion is not called.
            reject();
            tavrel::foundation::qzPresentErrorAlert(
                *m_alerts, lt("“%1” could not be moved to the Trash, so the library was not created.").arg(path));
            return false;
        }
    }
    m_completed = true;
    // Closing only schedules the deletion, so the members are still there for the completion
    // below. That gets the model as a shared pointer and can keep it longer than the panel lives.
    accept();
    if (m_completion)
        m_completion(path, m_state);
    return true;
}

} // namespace tavrel::create::ui
