#pragma once

// Memory figures of the running process, as Linux reports them in /proc/self.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace delivery::bench {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 where there is none.
inline long procStatusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ')[0].toLong();
        }
    }
    return -1;
}

inline long residentKb() { return procStatusKb("VmRSS:"); }
inline long peakResidentKb() { return procStatusKb("VmHWM:"); }

// Starts a new peak: from here on VmHWM counts from the present resident size.
inline void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

}  // namespace delivery::bench
