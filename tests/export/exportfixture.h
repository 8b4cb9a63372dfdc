#pragma once

#include "support/libraryfixture.h"

#include "export/exporttable.h"

#include "foundation/decimal.h"

#include <QByteArray>
#include <QDate>
#include <QJsonArray>
#include <QMap>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace tavrel::library {
class KVTavrelLibrary;
}

namespace tavrel::model {
class DocumentSchema;
class LocalSchema;
}

namespace exporttest {

// One document as a test describes it.
struct DocSpec
{
    QString title;
    QString reference;
    QDate date;
    std::optional<QString> gross; // decimal text; none for a plain document
    bool credit = false;
    std::vector<std::pair<double, QString>> taxes; // rate, amount text
    QString contact;
    QString category;
    QString notes;
    QString currency;
    QString iban;
    std::optional<QByteArray> pdf;
    std::optional<QByteArray> original; // stored as a JPEG original
};

// A new plain library, opened as the application opens it, with the rates
// 7 and 19, English number formats, and documents handed out under their
// titles (the export template "{title}").
class ExportLibraryTest : public librarytest::FreshLibraryTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    tavrel::model::DocumentSchema *add(const DocSpec &spec);
    tavrel::model::LocalSchema &local();
    void save();
    QList<tavrel::model::DocumentSchema *> docs;
};

// The document in the library, its files stored; not saved yet.
tavrel::model::DocumentSchema *addDocument(tavrel::library::KVTavrelLibrary &library, const DocSpec &spec);

// A small valid PDF whose page says text.
QByteArray pdfSaying(const QString &text);

// Runs a program and gives its standard output; fails the test when it
// cannot start or ends with another status than 0.
QByteArray run(const QString &program, const QStringList &arguments, int *status = nullptr,
               const QString &workingDir = QString());
// Every file below dir (hidden ones too), relative, sorted.
QStringList fileTree(const QString &dir);
// Whether a program is on the PATH.
bool haveProgram(const QString &program);

// The amount as the store holds it, to two places, for digit comparisons.
QString cents(const std::optional<tavrel::foundation::Decimal> &amount);

// Python's reading of an export file: "csv" gives the rows, "json" the value.
QJsonArray readBack(const QString &kind, const QString &file);
// LibreOffice's program, empty when it is not installed.
QString soffice();
// Every sheet of the workbook as LibreOffice reads it, raw values, by sheet
// name; out holds the converted files.
QMap<QString, QJsonArray> sheetsOf(const QString &xlsx, const QString &out);

} // namespace exporttest
