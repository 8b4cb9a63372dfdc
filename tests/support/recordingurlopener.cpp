/*
 * Records each link without opening it and returns the preset answer.
 */
#include "support/recordingurlopener.h"

bool RecordingURLOpener::open(const QUrl &url) const
{
    m_opened << url;
    return m_answer;
}

const RecordingURLOpener &idleURLOpener()
{
    static const RecordingURLOpener opener;
    return opener;
}
