#pragma once

#include <QColor>
#include <QFont>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QPageSize;

namespace tavrel::exports {

// Lengths of the print kit are points (1/72 inch). Its views are flipped:
// "top" is the edge at the smaller y.
struct VQPrintMargins
{
    double left = 0;
    double top = 0;
    double bottom = 0;
    double right = 0;

    // The factories take their values clockwise from the top.
    static VQPrintMargins marginsWithTop(double top, double right, double bottom, double left);
    static VQPrintMargins margins(double all);
    static VQPrintMargins marginsInMillimeters(double all);
    static VQPrintMargins marginsInMillimetersWithTop(double top, double right, double bottom, double left);
    static VQPrintMargins marginsInInches(double all);
    static VQPrintMargins marginsInInchesWithTop(double top, double right, double bottom, double left);
    static double mmFactor() { return 72.0 / 25.4; }
    static double inchesFactor() { return 72.0; }

    bool operator==(const VQPrintMargins &) const = default;
};

// Turns a row value into what a cell shows.
using VQValueTransformer = std::function<QVariant(const QVariant &)>;

// One column of a printed table. A width of 0 makes it flexible: it shares
// what the fixed columns leave of the page.
class VQPrintColumn
{
public:
    static VQPrintColumn columnWithIdentifier(const QString &identifier, double width = 0,
                                              std::shared_ptr<VQPrintMargins> margins = {});

    // A copy shares the margins object and starts at x 0; the page layout
    // places it.
    VQPrintColumn copy() const;
    QString description() const;

    QString identifier;
    double width = 0;
    // Shared between a column and its copies, so a section's column margins
    // reach every page's columns.
    std::shared_ptr<VQPrintMargins> margins;
    std::optional<QFont> font;
    QColor textColor = Qt::black;
    // 0 left, 1 right, 2 centred, 3 justified, 4 natural.
    int textAlignment = 0;
    // 0 centred; further codes align to an edge or corner.
    unsigned imageAlignment = 0;
    // 3 scales proportionally up or down; 0 down only, 1 to fill, 2 not at all.
    unsigned imageScaling = 3;
    double x = 0;

    const VQValueTransformer &valueTransformer() const { return m_valueTransformer; }
    // An empty transformer leaves the one set before.
    void setValueTransformer(VQValueTransformer transformer);

private:
    VQValueTransformer m_valueTransformer;
};

// What the printing system reports wrongly, under the name and reason it
// gives.
class VQPrintException : public std::runtime_error
{
public:
    VQPrintException(QString name, QString reason);
    QString name;
    QString reason;
};

// A paper of the printing system: its portrait size and the same turned.
class VQPrintPaper
{
public:
    QString name;        // the printing system's paper id
    QString displayName; // localised
    QSizeF size() const { return m_size; }
    QSizeF landscapeSize() const { return m_landscapeSize; }
    // Normalised: the portrait size and its landscape turn.
    void setSize(QSizeF size);
    void setLandscapeSize(QSizeF size) { m_landscapeSize = size; }
    QString description() const;

    // The paper of the shared print settings.
    static std::optional<VQPrintPaper> defaultPaper();
    // The papers of the generic printer, by name.
    static std::optional<QMap<QString, VQPrintPaper>> papers();
    static std::optional<VQPrintPaper> paperNamed(const QString &name);
    // A paper of the page size catalogue; none for an invalid size.
    static std::optional<VQPrintPaper> fromPageSize(const QPageSize &page);

    // The shared print settings' paper, a printing system's paper id; A4
    // until the printing layer says otherwise.
    static QString sharedPaperName();
    static void setSharedPaperName(const QString &name);

private:
    QSizeF m_size;
    QSizeF m_landscapeSize;
};

} // namespace tavrel::exports
