#pragma once

#include <QByteArray>
#include <QList>
#include <QSizeF>
#include <QString>

#include <array>
#include <functional>
#include <optional>

namespace tavrel::model {
class DocumentSchema;
}

namespace tavrel::exports {

// A document for the formatted form: its PDF and the four corner stamps
// (top left, top right, bottom left, bottom right), rendered on the main
// thread from the library's templates.
struct FormattedDocument
{
    QString name;
    std::function<std::optional<QByteArray>()> bytes;
    std::array<QString, 4> stamps;
};

// The stamps of a document from its library's four corner templates.
std::array<QString, 4> formattedStamps(const tavrel::model::DocumentSchema &doc);

// Every page of every document drawn anew on paper of the given size,
// inside a frame with margins and with the corner stamps; with duplex an
// empty page after each document of an odd page count. A document that
// cannot be read stops the export with *error naming it, and no file is
// left. Each page is placed as it is, not as a picture, so its text stays
// text.
bool writeFormattedPdf(const QList<FormattedDocument> &docs, const QSizeF &paper, bool duplex, const QString &path,
                       QString *error, const std::function<bool()> &shouldStop = {},
                       const std::function<void()> &documentDone = {});

} // namespace tavrel::exports
