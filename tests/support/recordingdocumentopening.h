#pragma once

#include "documents/documentopening.h"

#include <QList>
#include <QStringList>
#include <QUrl>

// The desktop's opening of files as a test sees it: every file, address and
// reveal it was asked for is kept, and nothing is started.
class RecordingDocumentOpening : public tavrel::documents::DocumentOpening
{
public:
    bool openFile(const QString &path) override
    {
        m_files << path;
        return true;
    }
    bool openWebAddress(const QUrl &url) override
    {
        m_addresses << url;
        return true;
    }
    bool revealFiles(const QStringList &paths) override
    {
        m_revealed << paths;
        return true;
    }
    bool mailFile(const QString &path) override
    {
        m_mailed << path;
        return true;
    }
    const QStringList &files() const { return m_files; }
    const QStringList &mailed() const { return m_mailed; }
    const QList<QUrl> &addresses() const { return m_addresses; }
    const QList<QStringList> &revealed() const { return m_revealed; }

private:
    QStringList m_files;
    QStringList m_mailed;
    QList<QUrl> m_addresses;
    QList<QStringList> m_revealed;
};
