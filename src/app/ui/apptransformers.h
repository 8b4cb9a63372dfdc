#pragma once

#include <QStringList>

namespace tavrel::app::ui {

// The transformers the application registers by name at start, before any
// window is made, so that bindings can name them:
// "QzTagsTransformer": a document's tags (a QList<TagSchema *>) to the sorted
//   titles of a tags token field, and titles back to the tags of the open
//   library, making a tag for a title that has none (nothing is saved: new
//   tags stay in the main context until the library's next save);
// "QzTemplateTokenTransformer": a template's stored text to its list and back;
// "QzDateTimeTransformer": the document list's short date and time.
const QStringList &appTransformerNames();
void registerAppTransformers();

} // namespace tavrel::app::ui
