/*
 * Shows a dialog in which files and folders are picked from a list or typed by name, and hands
 * their URLs to a callback. List and name field follow each other: choosing rows writes their
 * names into the field and keeps that text in m_mirrored, while typing clears the rows. As long as
 * the field equals m_mirrored the URLs come from the rows, otherwise from the typed text. The
 * button, a double click on a file and Return end in takeChoice(), which closes the panel only
 * with a usable choice. showImportPanel() runs the panel modally.
 */
#include "import/ui/importpanel.h"

#include "uikit/localization.h"
#include "uikit/views.h"

#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavrel::import::ui {

namespace {

// The Documents filter is built from these types. Their file patterns come from the MIME database,
// so a new kind of file is added here by type, not by ending.
const char *const kImportedTypes[] = {"application/pdf", "image/png", "image/jpeg", "image/tiff", "image/gif",
                                      "image/bmp", "image/heic", "image/webp", "text/html", "application/xml",
                                      "text/xml", "message/rfc822"};

// The patterns of one entry of importPanelNameFilters(): what stands
// between its parentheses.
QStringList patternsOf(const QString &filter)
{
    // The last pair counts, because a translated label may hold parentheses of its own: "Files
    // (all) (*.png *.jpg)" gives *.png and *.jpg.
    const qsizetype open = filter.lastIndexOf(QLatin1Char('('));
    const qsizetype close = filter.lastIndexOf(QLatin1Char(')'));
    if (open < 0 || close <= open)
        return {};
    return filter.mid(open + 1, close - open - 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A single name stays bare, several are each put in quotes: a.pdf, but "a.pdf" "b.pdf".
// typedPaths() reads both forms, so the text can be edited further by hand.
QString quoted(const QStringList &names)
{
    if (names.size() == 1)
        return names.first();
    QStringList parts;
    for (const QString &name : names)
        parts << QLatin1Char('"') + name + QLatin1Char('"');
    return parts.join(QLatin1Char(' '));
}

} // namespace

QStringList importPanelNameFilters()
{
    const QMimeDatabase mimes;
    // Types can share a pattern, which is then listed once; a type the database does not know adds
    // none.
    QStringList patterns;
    for (const char *name : kImportedTypes)
        for (const QString &glob : mimes.mimeTypeForName(QString::fromLatin1(name)).globPatterns())
            if (!patterns.contains(glob))
                patterns << glob;
    // The mail application's own message files, which no MIME type names.
    patterns << QStringLiteral("*.emlx");
    // Documents has to stay first, as the constructor applies entry 0. Both entries need the form
    // "label (patterns)", which patternsOf() takes apart.
    return {tavrel::uikit::localizedText(QStringLiteral("Documents")) + QStringLiteral(" (") + patterns.join(QLatin1Char(' '))
                + QLatin1Char(')'),
            tavrel::uikit::localizedText(QStringLiteral("All Files")) + QStringLiteral(" (*)")};
}

ImportPanel::ImportPanel(QWidget *parent) : QDialog(parent)
{
    using tavrel::uikit::localizedText;
    setObjectName(QStringLiteral("importPanel"));
    setWindowTitle(localizedText(QStringLiteral("Import")));

    m_model = new QFileSystemModel(this);
    // Folders stay listed whatever the patterns: AllDirs exempts them.
    m_model->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    // Files that do not match are hidden; by default the model would show them greyed out.
    m_model->setNameFilterDisables(false);
    m_model->setReadOnly(true);
    // The model's own provider asks the icon theme only, which many desktops
    // lack; this one falls back to the style's folder and file icons.
    m_icons = std::make_unique<QFileIconProvider>();
    // The model does not take ownership, so m_icons has to outlive it.
    m_model->setIconProvider(m_icons.get());

    m_up = new QToolButton(this);
    m_up->setObjectName(QStringLiteral("importPanelUp"));
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setToolTip(localizedText(QStringLiteral("Enclosing Folder")));
    m_folder = new QLabel(this);
    m_folder->setObjectName(QStringLiteral("importPanelFolder"));
    // A folder name that looks like markup is shown as it is written.
    m_folder->setTextFormat(Qt::PlainText);
    // With no minimum and an ignored width, a long path is cut off instead of widening the panel.
    m_folder->setMinimumWidth(0);
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("importPanelList"));
    m_list->setModel(m_model);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setUniformItemSizes(true);

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("fileNameEdit"));
    m_types = new QComboBox(this);
    m_types->setObjectName(QStringLiteral("importPanelTypes"));
    m_types->addItems(importPanelNameFilters());
    // The pattern list is far longer than the panel is wide, so the box is sized for 16 characters
    // and not for its entries.
    m_types->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_types->setMinimumContentsLength(16);

    auto *cancel = new QPushButton(localizedText(QStringLiteral("Cancel")), this);
    cancel->setObjectName(QStringLiteral("importPanelCancel"));
    m_import = new QPushButton(localizedText(QStringLiteral("Import")), this);
    m_import->setObjectName(QStringLiteral("importPanelImport"));
    m_import->setDefault(true);

    auto *top = new QHBoxLayout;
    top->addWidget(m_up);
    top->addWidget(m_folder, 1);
    auto *choice = new QHBoxLayout;
    choice->addWidget(m_name, 3);
    choice->addWidget(m_types, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(m_import);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_list, 1);
    layout->addLayout(choice);
    layout->addLayout(buttons);
    resize(640, 440);

    connect(m_up, &QToolButton::clicked, this, [this] { goUp(); });
    // The list takes Up for itself before any shortcut sees it, with Alt
    // held too: both the list and the field hand Alt+Up to the panel.
    m_list->installEventFilter(this);
    m_name->installEventFilter(this);
    connect(m_list, &QListView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_model->isDir(index))
            enter(index);
        else
            takeChoice();
    });
    // Connected after setModel(), which gives the list a new selection model.
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { mirrorSelection(); });
    // textEdited comes from the user's typing and not from setText(), so mirrorSelection() writing
    // the field does not end up here.
    connect(m_name, &QLineEdit::textEdited, this, [this] {
        // What is typed replaces the rows chosen.
        m_mirrored.clear();
        // Keeps mirrorSelection() out while the rows are cleared; it would otherwise empty the
        // field that is being typed in.
        m_typing = true;
        m_list->clearSelection();
        m_typing = false;
        updateButtons();
    });
    connect(m_types, &QComboBox::currentIndexChanged, this, [this](int which) { applyFilter(which); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, [this] { takeChoice(); });

    // Called by hand, because the box took its first entry before its signal was connected.
    applyFilter(0);
    setDirectory(QDir::homePath());
    // Names are typed as soon as the panel shows.
    m_name->setFocus();
}

ImportPanel::~ImportPanel()
{
    // The model reads the icon provider until it goes.
    delete m_model;
}

QString ImportPanel::directory() const { return m_directory; }

void ImportPanel::setDirectory(const QString &folder)
{
    // Absolute and clean, since typedPaths() puts it before relative names.
    m_directory = QDir::cleanPath(QDir(folder).absolutePath());
    // The model loads and watches the folder set here; the list needs its own root index to show
    // it.
    m_model->setRootPath(m_directory);
    m_list->setRootIndex(m_model->index(m_directory));
    m_folder->setText(QDir::toNativeSeparators(m_directory));
    m_up->setEnabled(!QDir(m_directory).isRoot());
    // Rows and names belong to the folder being left: a name kept in the field would now mean a
    // file in the new one.
    m_list->clearSelection();
    m_mirrored.clear();
    m_name->clear();
    // clear() raises no textEdited, so the button is brought up to date here.
    updateButtons();
}

void ImportPanel::goUp()
{
    QDir parentFolder(m_directory);
    // cdUp() fails at the root, and the panel then stays where it is.
    if (parentFolder.cdUp())
        setDirectory(parentFolder.absolutePath());
}

bool ImportPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Alt alone: with a further modifier held, the key goes on to the list or the field.
        if (key->key() == Qt::Key_Up && key->modifiers() == Qt::AltModifier) {
            goUp();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ImportPanel::enter(const QModelIndex &index) { setDirectory(m_model->filePath(index)); }

void ImportPanel::mirrorSelection()
{
    if (m_typing)
        return;
    QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
    // The selection comes in no promised order, so the names are put in the order of the list.
    // Only column 0 counts, which names each row once.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QStringList names;
    for (const QModelIndex &row : std::as_const(rows))
        if (row.column() == 0)
            names << m_model->fileName(row);
    m_mirrored = quoted(names);
    m_name->setText(m_mirrored);
    updateButtons();
}

void ImportPanel::applyFilter(int which)
{
    const QStringList patterns = patternsOf(m_types->itemText(which));
    // The pattern of All Files becomes an empty list, which lifts the filter.
    m_model->setNameFilters(patterns == QStringList{QStringLiteral("*")} ? QStringList{} : patterns);
}

QStringList ImportPanel::typedPaths() const
{
    const QString text = m_name->text().trimmed();
    QStringList names;
    // One quote switches to reading quoted names only: "a.pdf" b.pdf gives a.pdf alone. Without
    // quotes the whole text is one name, so a name with spaces needs none.
    if (text.contains(QLatin1Char('"'))) {
        static const QRegularExpression quotedName(QStringLiteral("\"([^\"]+)\""));
        for (auto match = quotedName.globalMatch(text); match.hasNext();)
            names << match.next().captured(1);
    } else if (!text.isEmpty()) {
        names << text;
    }
    QStringList paths;
    for (const QString &name : std::as_const(names)) {
        // "~/Scans/a.pdf" becomes the home folder followed by /Scans/a.pdf, as mid(1) keeps the
        // slash. A name like "~old" is an ordinary relative name.
        QString path = name;
        if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
            path = QDir::homePath() + path.mid(1);
        else if (QDir::isRelativePath(path))
            path = m_directory + QLatin1Char('/') + path;
        // Also removes the doubled slash that arises when m_directory is the root.
        paths << QDir::cleanPath(path);
    }
    return paths;
}

QList<QUrl> ImportPanel::chosenUrls() const
{
    QList<QUrl> urls;
    // An untouched text means the rows still stand, and their paths come straight from the model.
    // Parsing the text instead would lose a file whose own name contains a quote.
    if (!m_mirrored.isEmpty() && m_name->text() == m_mirrored) {
        QModelIndexList rows = m_list->selectionModel()->selectedIndexes();
        std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
        for (const QModelIndex &row : std::as_const(rows))
            if (row.column() == 0)
                urls << QUrl::fromLocalFile(m_model->filePath(row));
        return urls;
    }
    for (const QString &path : typedPaths()) {
        // A name mistyped is said by the panel staying open, not by a
        // batch that silently leaves it out.
        if (!QFileInfo::exists(path))
            return {};
        urls << QUrl::fromLocalFile(path);
    }
    return urls;
}

void ImportPanel::takeChoice()
{
    const QList<QUrl> urls = chosenUrls();
    // With nothing chosen, or one typed name that does not exist, the panel stays open and the
    // text is selected for retyping.
    if (urls.isEmpty()) {
        m_name->setFocus();
        m_name->selectAll();
        return;
    }
    m_accepted = urls;
    accept();
}

// Only blank text disables the button; whether the names exist is tested when the choice is taken.
void ImportPanel::updateButtons() { m_import->setEnabled(!m_name->text().trimmed().isEmpty()); }

void ImportPanel::keyPressEvent(QKeyEvent *event)
{
    // Return and Enter are kept from QDialog, which would press the default button and so import a
    // typed folder instead of opening it.
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        QDialog::keyPressEvent(event);
        return;
    }
    // A single folder named in the field is opened by Return. The Import button, or Return with
    // the focus elsewhere, takes the same folder as the choice.
    if (m_name->hasFocus()) {
        const QStringList paths = typedPaths();
        if (paths.size() == 1 && QFileInfo(paths.first()).isDir()) {
            setDirectory(paths.first());
            return;
        }
    }
    takeChoice();
}

void showImportPanel(QWidget *window, const std::function<void(const QList<QUrl> &)> &chosen)
{
    // An edit under way in the window is kept before the panel takes the focus.
    if (window)
        tavrel::uikit::qzForceEndEditing(window);
    ImportPanel panel(window);
    // Over its library window only, as a sheet: the program's other
    // windows stay at hand.
    if (window)
        panel.setWindowModality(Qt::WindowModal);
    panel.setDirectory(QDir::homePath());
    // A cancelled panel makes no call, so chosen gets at least one URL whenever it runs.
    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return;
    if (chosen)
        chosen(panel.selectedUrls());
}

} // namespace tavrel::import::ui
