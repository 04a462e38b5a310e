#pragma once

#include "core/job.h"

#include <QObject>
#include <QString>

#include <memory>

// The family tree page's GEDCOM export: counts the whole tree and asks, then writes the
// file on a worker thread with progress and a cancel, and reports the file it wrote. The
// count and the refusal of an empty tree come from the whole tree, not from the page's
// search-filtered list, since the export always writes every person. Qt Core only; the
// page shows its question, progress and result.
class FamilyTreeGedcomExport : public QObject {
    Q_OBJECT
public:
    static constexpr int kMessageMilliseconds = 4000;

    explicit FamilyTreeGedcomExport(QObject *parent = nullptr);

    // Counts the tree: an empty tree says so in the message bar, otherwise
    // confirmationRequested follows. Nothing while an export runs.
    void start();
    // The user answered yes: writes the file.
    void confirm();
    // Stops a running export between persons; no file is left.
    void cancel();

    bool isRunning() const { return m_running; }
    const job::Progress &progress() const { return m_progress; }
    // Where the file goes (tests); empty: the exports folder under Documents.
    void setFolderForTesting(const QString &folder) { m_folder = folder; }

    static QString confirmationText(qint64 personCount);
    static QString completionText(int personCount, int familyCount, const QString &path);

signals:
    void confirmationRequested(const QString &text);
    void runningChanged();
    void progressChanged();
    // The file was written.
    void finished(const QString &text, const QString &path);
    void message(const QString &text, int milliseconds);

private:
    void setRunning(bool running);

    bool m_running = false;
    bool m_counting = false;
    int m_generation = 0;
    job::Progress m_progress;
    std::shared_ptr<job::CancelFlag> m_cancel;
    QString m_folder;
};
