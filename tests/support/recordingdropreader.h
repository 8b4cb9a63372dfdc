#pragma once

#include "library/ui/tavrelwindow.h"

#include <QMimeData>
#include <QStringList>

// The library window's reader of drops as a test holds it: it takes drags
// that carry files, and keeps the files of every drop it was handed.
class RecordingDropReader : public tavrel::library::ui::DropReader
{
public:
    bool accepts(const QMimeData &data) const override { return data.hasUrls(); }
    bool read(const QMimeData &data, const std::shared_ptr<tavrel::library::KVTavrelLibrary> &) const override
    {
        for (const QUrl &url : data.urls())
            m_read << url.toLocalFile();
        return data.hasUrls();
    }
    const QStringList &read() const { return m_read; }

private:
    mutable QStringList m_read;
};
