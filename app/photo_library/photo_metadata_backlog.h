#pragma once

#include "core/scheduler.h"
#include "core/work_runner.h"
#include "models/cofra_photo.h"

#include <QList>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class PhotoAnalysisEngines;
class SqlExecutor;
class SqlWorkGate;

// The import of embedded metadata for every indexed photo whose import time is not its
// modified time, 20 a batch with 300 ms between batches. It lives for the program, not
// for a page: the program starts it over the catalog's index a little after the shell is
// shown, the Photos page starts it over the index it loaded, mirrors its running flag and
// progress while it is shown and reloads its catalog when a run ends, and a run goes on
// to its end whichever page is shown meanwhile.
//
// Idle --start()--> reading what is pending --none or switched off--> Idle (finished(false))
//                                   \--> batches --the last one done--> Idle (finished(true))
// A start while a run is under way is dropped; a failure ends the run (failed()).
class PhotoMetadataBacklog final : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 20;
    static constexpr qint64 kBatchPauseMs = 300;

    PhotoMetadataBacklog(SqlExecutor &catalog, std::shared_ptr<Scheduler> scheduler, std::shared_ptr<WorkRunner> runner,
                         QObject *parent = nullptr);
    ~PhotoMetadataBacklog() override;

    // The process's backlog over the catalog, its own timers and worker; held by the
    // application for the program's life (and made again when nobody holds it).
    static std::shared_ptr<PhotoMetadataBacklog> shared();

    // Runs over indexed when enabled (read on the worker) allows it and no run is under way.
    void start(const QList<CofraPhoto> &indexed, std::shared_ptr<PhotoAnalysisEngines> engines,
               std::function<bool(SqlExecutor &)> enabled);
    // The same over the index as the catalog holds it (read on the worker), when the
    // metadata switch of photo analysis is on: the program's start, before any page has
    // loaded the index.
    void startOverCatalog(std::shared_ptr<PhotoAnalysisEngines> engines);

    bool isRunning() const { return m_running; }
    qsizetype done() const { return m_done; }
    qsizetype total() const { return m_total; }
    // The photos the last run that read photos went through (kept until the next such run
    // ends).
    const QList<CofraPhoto> &lastRead() const { return m_lastRead; }

signals:
    void progressed(qsizetype done, qsizetype total);
    // A run ended; imported is whether it had photos to read.
    void finished(bool imported);
    void failed(const QString &error);

private:
    using IndexRead = std::function<QList<CofraPhoto>(SqlExecutor &)>;
    void begin(IndexRead index, std::shared_ptr<PhotoAnalysisEngines> engines,
               std::function<bool(SqlExecutor &)> enabled);
    void batch(std::shared_ptr<QList<CofraPhoto>> pending, std::shared_ptr<PhotoAnalysisEngines> engines,
               qsizetype from, qint64 startedAt);
    void end(bool imported);
    void fail(const QString &error);

    std::shared_ptr<SqlWorkGate> m_gate;
    std::shared_ptr<Scheduler> m_scheduler;
    std::shared_ptr<WorkRunner> m_runner;
    ScheduledTimer m_pause;
    bool m_running = false;
    qsizetype m_done = 0;
    qsizetype m_total = 0;
    QList<CofraPhoto> m_lastRead;
};
