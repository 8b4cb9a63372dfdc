#pragma once

#include <QString>

#include <memory>

namespace tavrel::pdf {

namespace detail {
struct AnnotationHandle;
}

// One annotation of a page, as a handle that can be added to other pages.
// Adding copies the annotation's dictionary into the other page's document
// without its links to its old page, so no content of the old page comes
// along.
class PdfAnnotation
{
public:
    PdfAnnotation();
    ~PdfAnnotation();
    PdfAnnotation(const PdfAnnotation &);
    PdfAnnotation &operator=(const PdfAnnotation &);

    QString subtype() const;  // "Text", "Link", "Highlight" ...
    QString contents() const; // the annotation's text, "" without one
    bool operator==(const PdfAnnotation &other) const { return m_handle == other.m_handle; }

private:
    friend class SmartPDFPage;
    std::shared_ptr<detail::AnnotationHandle> m_handle;
};

} // namespace tavrel::pdf
