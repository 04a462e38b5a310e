#pragma once

#include "core/diagnostics.h"

#include <QStringList>

#include <mutex>

// Collects the diagnostic lines printed while it lives (from any thread) instead of
// writing them to standard error.
class DiagnosticLines {
public:
    DiagnosticLines()
    {
        diagnostics::setSinkForTesting([this](const QString &line) {
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        });
    }
    ~DiagnosticLines() { diagnostics::setSinkForTesting({}); }
    DiagnosticLines(const DiagnosticLines &) = delete;
    DiagnosticLines &operator=(const DiagnosticLines &) = delete;

    // The lines that contain part.
    QStringList matching(const QString &part)
    {
        std::lock_guard lock(m_mutex);
        return m_lines.filter(part);
    }
    int count(const QString &part) { return int(matching(part).size()); }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};
