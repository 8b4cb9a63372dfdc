#pragma once

// The process's resident memory from /proc/self/status, and the peak growth
// while a piece of work runs.
#include <QByteArray>
#include <QFile>

namespace bench {

// A figure of /proc/self/status in MB ("VmHWM:" the peak, "VmRSS:" now).
inline double statusMB(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

// Starts the peak ("VmHWM:") again from what is resident now.
inline void resetPeak()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    if (reset.open(QIODevice::WriteOnly))
        reset.write("5");
}

// The peak resident growth while work runs, in MB.
template <class Work>
double peakGrowth(Work &&work)
{
    const double before = statusMB("VmRSS:");
    resetPeak();
    work();
    return statusMB("VmHWM:") - before;
}

} // namespace bench
