#pragma once

#include <QStringList>

namespace tavrel::foundation {
struct LibraryChanges;
}

namespace tavrel::inspector {

// What a saved change set asks of the inspector of a document.
struct InspectorRepaint
{
    // Its rows are built again: kinds, row switches, trashed records, a
    // document the import found again.
    bool rebuild = false;
    // A confirmation or the revision-safety mode changed, here or synced from
    // another installation: the shown document is locked or unlocked.
    bool relock = false;
    // Of those, whether the mode switched (every document is locked or
    // unlocked anew), and the documents whose confirmation changed: another
    // document's (an import's new ones come confirmed or not) leaves the
    // shown one's lock as it is.
    bool modeSwitched = false;
    QStringList confirmationsChanged;

    static InspectorRepaint of(const tavrel::foundation::LibraryChanges &changes);
};

} // namespace tavrel::inspector
