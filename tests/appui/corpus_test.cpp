// The sample corpus through the started program, as a user's script takes
// it: every file imported with `tavrel import` into a fresh library, the
// library read back with `tavrel export`, and each exported value held to
// the corpus's truth. E-invoices must come out as they state themselves;
// for the printed and scanned invoices the share of right values is shown.
#include "support/libraryfixture.h"
#include "appsession.h"

#include "create/newlibrary.h"
#include "create/statecreate.h"
#include "foundation/qzalert.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <vector>

namespace {

using appuitest::AppSession;
using appuitest::isReadyOn;

// Field name → the value the truth gives for it (null: none).
using Values = std::map<std::string, QJsonValue>;

struct Corpus
{
    const char *label;
    QStringList truthFiles; // below the fixtures folder; each entry's "file" is relative to its folder
    std::function<Values(const QJsonObject &)> truth;
    // The fields every document must come out with right: all an e-invoice
    // states; of the printed and scanned invoices those the import's own
    // accuracy test holds. The others are shown as shares.
    std::set<std::string> held;
};

Values eInvoiceTruth(const QJsonObject &t)
{
    Values values{{"gross", t.value(QStringLiteral("grand_total"))}, {"tax", t.value(QStringLiteral("tax_total"))},
                  {"date", t.value(QStringLiteral("issue_date"))},   {"currency", t.value(QStringLiteral("currency"))},
                  {"iban", t.value(QStringLiteral("iban"))}};
    // A document keeps gross and tax; its net is their difference, which
    // only an invoice whose own totals add up states.
    const auto amount = [&](const char *key) { return t.value(QLatin1String(key)).toString().toDouble(); };
    if (std::abs(amount("tax_basis_total") + amount("tax_total") - amount("grand_total")) < 0.005)
        values["net"] = t.value(QStringLiteral("tax_basis_total"));
    return values;
}

Values invoiceTruth(const QJsonObject &t)
{
    return {{"gross", t.value(QStringLiteral("gross"))}, {"tax", t.value(QStringLiteral("tax"))},
            {"net", t.value(QStringLiteral("net"))},     {"date", t.value(QStringLiteral("date"))},
            {"currency", t.value(QStringLiteral("currency"))}, {"iban", t.value(QStringLiteral("iban"))}};
}

const Corpus kCorpora[] = {
    {"einvoices", {QStringLiteral("einvoice/truth.json"), QStringLiteral("einvoice/zugferd-1.0/truth.json")}, eInvoiceTruth,
     {"gross", "tax", "net", "date", "currency", "iban"}},
    {"invoices", {QStringLiteral("invoices/truth.json")}, invoiceTruth, {"gross", "currency", "date", "iban"}},
};

// The exported value of a field as text, null when the document has none.
QJsonValue exported(const QJsonObject &item, const std::string &field)
{
    const QJsonObject amounts = item.value(QStringLiteral("amountsOriginal")).toObject();
    if (field == "date" || field == "iban")
        return item.value(QString::fromStdString(field));
    return amounts.value(QString::fromStdString(field));
}

bool isEmptyValue(const QJsonValue &v) { return v.isNull() || v.isUndefined() || v.toString().isEmpty(); }

// The import stores an amount of 0 as none.
bool sameAmount(const QJsonValue &want, const QJsonValue &got)
{
    const double w = want.toString().toDouble();
    return isEmptyValue(got) ? w == 0 : std::abs(got.toString().toDouble() - w) < 0.005;
}

// wantGross and gotGross are the document's gross, which a tax of 0 comes
// with.
bool sameValue(const std::string &field, const QJsonValue &want, const QJsonValue &got, const QJsonValue &wantGross,
               const QJsonValue &gotGross)
{
    if (field == "gross" || field == "tax" || field == "net") {
        if (isEmptyValue(want))
            return isEmptyValue(got);
        // No tax is right for a tax of 0 only when the amounts it was read
        // with were read, that is when the document's gross is stored as it
        // stands. A document whose amounts were all lost stores no tax
        // either, and that is a miss.
        if (field == "tax" && isEmptyValue(got) && !sameAmount(wantGross, gotGross))
            return false;
        return sameAmount(want, got);
    }
    // A letter states no currency; its document has the library's.
    if (field == "currency" && isEmptyValue(want))
        return true;
    if (isEmptyValue(want))
        return isEmptyValue(got);
    if (field == "date") // a day is exported as a moment of that day here
        return QDateTime::fromString(got.toString(), Qt::ISODateWithMs).toLocalTime().date() ==
               QDate::fromString(want.toString(), Qt::ISODate);
    return got.toString() == want.toString();
}

void PrintTo(const Corpus &corpus, std::ostream *os) { *os << corpus.label; }

class CorpusThroughTheProgram : public testing::TestWithParam<Corpus>
{};

} // namespace

TEST_P(CorpusThroughTheProgram, ExportedValuesAreTheTruth)
{
    const Corpus &corpus = GetParam();
    for (const QString &truthFile : corpus.truthFiles)
        TAVREL_SKIP_WITHOUT_FIXTURES(truthFile);
    const QString name = QStringLiteral("appui-corpus-") + QString::fromLatin1(corpus.label);

    // The files as the user has them: one folder, no other files beside them.
    const QString inbox = testsupport::freshDir(name + QStringLiteral("-in"));
    std::map<QString, QJsonObject> truthOf; // file name → its truth
    for (const QString &truthFile : corpus.truthFiles) {
        QFile f(testsupport::fixturePath(truthFile));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << truthFile.toStdString();
        const QString folder = QFileInfo(f.fileName()).absolutePath();
        for (const QJsonValue &v : QJsonDocument::fromJson(f.readAll()).array()) {
            const QJsonObject t = v.toObject();
            if (t.value(QStringLiteral("fail")).toBool())
                continue;
            const QString file = t.value(QStringLiteral("file")).toString();
            const QString fileName = QFileInfo(file).fileName();
            ASSERT_FALSE(truthOf.count(fileName)) << "two files named " << fileName.toStdString();
            ASSERT_TRUE(QFile::copy(folder + QLatin1Char('/') + file, inbox + QLatin1Char('/') + fileName)) << file.toStdString();
            truthOf[fileName] = t;
        }
    }
    ASSERT_FALSE(truthOf.empty());

    // The library as the create panel makes it for a German user: its
    // choices left as the panel offers them, written by the panel's writer.
    const QString root = testsupport::freshDir(name + QStringLiteral("-lib")) + QStringLiteral("/Books.tavrelhub");
    {
        const QLocale saved;
        QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
        const tavrel::create::StateCreate state;
        QLocale::setDefault(saved);
        tavrel::foundation::QzScriptedAlertPresenter alerts;
        ASSERT_EQ(tavrel::create::createNewLibrary(root, state, {}, alerts), std::nullopt);
    }
    AppSession session(name);
    ASSERT_TRUE(session.busRunning()) << "dbus-daemon is needed (package dbus)";
    session.start({root});
    ASSERT_TRUE(session.waitFor([&](const QJsonObject &s) { return isReadyOn(s, root); }));

    const auto [code, answer] = session.run({QStringLiteral("import"), QStringLiteral("--type"), QStringLiteral("path"), inbox}, 900000);
    ASSERT_EQ(code, 0) << answer.toStdString();
    const QJsonObject outcome = QJsonDocument::fromJson(answer).object();
    EXPECT_EQ(outcome.value(QStringLiteral("imported")).toInt(), int(truthOf.size())) << answer.toStdString();
    EXPECT_TRUE(outcome.value(QStringLiteral("errors")).toArray().isEmpty()) << answer.toStdString();

    const auto [exportCode, json] = session.run({QStringLiteral("export")}, 120000);
    ASSERT_EQ(exportCode, 0);
    std::map<QString, QJsonObject> itemOf;
    for (const QJsonValue &v : QJsonDocument::fromJson(json).object().value(QStringLiteral("items")).toArray())
        itemOf[v.toObject().value(QStringLiteral("title")).toString()] = v.toObject();

    // Group (text or scanned for printed invoices) → field → documents
    // looked at and documents with the truth's value; a line per miss.
    std::map<std::string, std::map<std::string, std::pair<int, int>>> tally;
    for (const auto &[fileName, t] : truthOf) {
        const auto item = itemOf.find(fileName);
        if (item == itemOf.end()) {
            ADD_FAILURE() << fileName.toStdString() << " was not exported";
            continue;
        }
        const QJsonValue scanned = t.value(QStringLiteral("scanned"));
        const std::string group = scanned.isBool() ? (scanned.toBool() ? "scanned" : "text") : corpus.label;
        // Receipts and statements are counted among all and on their own.
        const std::string kind = t.value(QStringLiteral("kind")).toString().toStdString();
        std::vector<std::string> groups{group};
        if (!kind.empty())
            groups.push_back(group + " " + kind);
        const Values truth = corpus.truth(t);
        const QJsonValue wantGross = truth.count("gross") ? truth.at("gross") : QJsonValue();
        for (const auto &[field, want] : truth) {
            const QJsonValue got = exported(item->second, field);
            const bool ok = sameValue(field, want, got, wantGross, exported(item->second, "gross"));
            for (const std::string &g : groups) {
                auto &[looked, right] = tally[g][field];
                ++looked;
                right += ok;
            }
            if (ok)
                continue;
            const QString miss = QStringLiteral("  miss %1 %2: exported %3, truth %4%5")
                                     .arg(fileName, QString::fromStdString(field), got.toVariant().toString(),
                                          want.toVariant().toString(), kind.empty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromStdString(kind)));
            if (corpus.held.count(field))
                ADD_FAILURE() << miss.toStdString();
            else
                std::printf("%s\n", qPrintable(miss));
        }
    }
    for (const auto &[group, fields] : tally) {
        std::string line = group + " through the program:";
        for (const auto &[field, counts] : fields)
            line += " " + field + "=" + std::to_string(counts.second) + "/" + std::to_string(counts.first);
        std::printf("%s\n", line.c_str());
    }

    session.call(QStringLiteral("Quit"));
    ASSERT_TRUE(session.app.waitForFinished(60000));
}

INSTANTIATE_TEST_SUITE_P(Corpora, CorpusThroughTheProgram, testing::ValuesIn(kCorpora),
                         [](const testing::TestParamInfo<Corpus> &info) { return std::string(info.param.label); });
