#pragma once

#include "foundation/qzbundle.h"

#include <QList>
#include <QUrl>

// The desktop's link opener as a test sees it: every link handed to it is
// kept, and the answer is the one the test chose (a desktop that could not
// open it answers false).
class RecordingURLOpener : public tavrel::foundation::QzURLOpener
{
public:
    explicit RecordingURLOpener(bool answer = true) : m_answer(answer) {}

    bool open(const QUrl &url) const override;
    const QList<QUrl> &opened() const { return m_opened; }

private:
    bool m_answer;
    mutable QList<QUrl> m_opened;
};

// The opener of panels whose links a test never follows; it lives as long as
// the program, as the panels left open may.
const RecordingURLOpener &idleURLOpener();
