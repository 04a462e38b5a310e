/*
 * Builds one line per call and hands it to the sink if one is set, otherwise to standard error.
 */
#include "core/diagnostics.h"

#include <cstdio>
#include <mutex>

namespace diagnostics {

namespace {
std::mutex g_mutex;
std::function<void(const QString &)> g_sink;
} // namespace

void print(const QString &prefix, const QString &message)
{
    const QString line = prefix + QLatin1String(": ") + message;
    // Held until the flush, so lines of several threads do not mix; a sink must not call print().
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink(line);
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void setSinkForTesting(std::function<void(const QString &line)> sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

} // namespace diagnostics
