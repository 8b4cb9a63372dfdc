/*
 * Implements the values that page layout and output share: margins, columns, papers and the
 * exception. Every margin factory ends in marginsWithTop, with millimetres and inches scaled to
 * points on the way. Paper lookups build a map from the QPageSize catalogue on each call and
 * search it by key. The only shared state is the name of the default paper, kept behind a mutex,
 * so defaultPaper follows the latest name set.
 */
#include "export/vqprintmodel.h"

#include <QMutex>
#include <QPageSize>

#include <algorithm>

namespace tavrel::exports {

VQPrintMargins VQPrintMargins::marginsWithTop(double top, double right, double bottom, double left)
{
    // The members are declared left, top, bottom, right, so the clockwise arguments are reordered
    // here: (1, 2, 3, 4) gives top 1, right 2, bottom 3 and left 4.
    return VQPrintMargins{left, top, bottom, right};
}

VQPrintMargins VQPrintMargins::margins(double all)
{
    return marginsWithTop(all, all, all, all);
}

// The factor is 72 / 25.4, so 25.4 mm gives 72 points and 10 mm about 28.35.
VQPrintMargins VQPrintMargins::marginsInMillimeters(double all)
{
    return margins(all * mmFactor());
}

VQPrintMargins VQPrintMargins::marginsInMillimetersWithTop(double top, double right, double bottom, double left)
{
    const double f = mmFactor();
    return marginsWithTop(top * f, right * f, bottom * f, left * f);
}

VQPrintMargins VQPrintMargins::marginsInInches(double all)
{
    return margins(all * inchesFactor());
}

VQPrintMargins VQPrintMargins::marginsInInchesWithTop(double top, double right, double bottom, double left)
{
    const double f = inchesFactor();
    return marginsWithTop(top * f, right * f, bottom * f, left * f);
}

VQPrintColumn VQPrintColumn::columnWithIdentifier(const QString &identifier, double width, std::shared_ptr<VQPrintMargins> margins)
{
    VQPrintColumn column;
    column.identifier = identifier;
    column.width = width;
    column.margins = std::move(margins);
    return column;
}

VQPrintColumn VQPrintColumn::copy() const
{
    VQPrintColumn column = *this;
    column.x = 0;
    return column;
}

QString VQPrintColumn::description() const
{
    return QStringLiteral("VQPrintColumn %1 x:%2 w:%3").arg(identifier).arg(x, 0, 'f', 6).arg(width, 0, 'f', 6);
}

void VQPrintColumn::setValueTransformer(VQValueTransformer transformer)
{
    if (transformer)
        m_valueTransformer = std::move(transformer);
}

// The base class is built before the members, so the message has read both strings by the time
// they are moved from.
VQPrintException::VQPrintException(QString name_, QString reason_)
    : std::runtime_error((name_ + QStringLiteral(": ") + reason_).toStdString()), name(std::move(name_)), reason(std::move(reason_))
{
}

// The orientation passed in is lost: 842 by 595 and 595 by 842 both give the size 595 by 842 and
// the landscape size 842 by 595. A landscape size set earlier is overwritten.
void VQPrintPaper::setSize(QSizeF size)
{
    const double shorter = std::min(size.width(), size.height());
    const double longer = std::max(size.width(), size.height());
    m_size = QSizeF(shorter, longer);
    m_landscapeSize = QSizeF(longer, shorter);
}

QString VQPrintPaper::description() const
{
    return QStringLiteral("VQPrintPaper %1 (%2) {%3, %4}").arg(name, displayName).arg(m_size.width()).arg(m_size.height());
}

namespace {

QMutex sharedPaperMutex;
QString sharedPaper = QStringLiteral("A4");

} // namespace

std::optional<VQPrintPaper> VQPrintPaper::fromPageSize(const QPageSize &page)
{
    if (!page.isValid())
        return std::nullopt;
    VQPrintPaper paper;
    // The key is the id that paperNamed searches by; the name beside it is for display and may
    // vary with the language.
    paper.name = page.key();
    paper.displayName = page.name();
    paper.setSize(page.size(QPageSize::Point));
    return paper;
}

QString VQPrintPaper::sharedPaperName()
{
    QMutexLocker lock(&sharedPaperMutex);
    return sharedPaper;
}

void VQPrintPaper::setSharedPaperName(const QString &name)
{
    QMutexLocker lock(&sharedPaperMutex);
    sharedPaper = name;
}

// The lock covers only the copy of the name, not the lookup. The result is empty when the shared
// name is no key of the catalogue.
std::optional<VQPrintPaper> VQPrintPaper::defaultPaper()
{
    return paperNamed(sharedPaperName());
}

// The generic printer knows every paper of the standard catalogue.
std::optional<QMap<QString, VQPrintPaper>> VQPrintPaper::papers()
{
    QMap<QString, VQPrintPaper> all;
    for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
        // Custom lies inside the id range but has no fixed size to list.
        if (id == int(QPageSize::Custom))
            continue;
        if (const auto paper = fromPageSize(QPageSize(QPageSize::PageSizeId(id))))
            all.insert(paper->name, *paper);
    }
    return all;
}

// Matches the key exactly, case included, and never the display name. The whole catalogue is
// rebuilt for each call, so keep the result rather than ask in a loop.
std::optional<VQPrintPaper> VQPrintPaper::paperNamed(const QString &name)
{
    const auto all = papers();
    if (!all || !all->contains(name))
        return std::nullopt;
    return all->value(name);
}

} // namespace tavrel::exports
