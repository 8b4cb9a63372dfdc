#pragma once

#include "pdf/doccore_p.h"

namespace tavrel::pdf::detail {

struct AnnotationHandle
{
    std::shared_ptr<DocCore> core; // the document the annotation lives in
    pdf_obj *obj = nullptr;        // its dictionary, kept
    ~AnnotationHandle();
};

} // namespace tavrel::pdf::detail
