#pragma once

#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "screens/people/people_timing.h"
#include "support/settle.h"

#include <QPointer>

#include <cmath>
#include <memory>
#include <vector>

// Small catalogs of faces for the people screens' tests, and a hand-driven stand-in for
// their pauses.
namespace people_fixtures {

inline DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// A face with a two-value detector embedding at the angle whose cosine to (1, 0) is
// similarity.
inline DetectedFaceRecord face(const QString &path, int index, double similarity = 1)
{
    DetectedFaceRecord record;
    record.photoFilePath = path;
    record.faceIndex = index;
    record.boxLeft = 100.0 * index;
    record.boxWidth = 50;
    record.boxHeight = 50;
    record.detectionScore = 0.9;
    record.embedding = {similarity, std::sqrt(std::max(0.0, 1 - similarity * similarity))};
    return record;
}

// Adds the faces as new rows and returns them with their ids, in the given order.
inline QList<DetectedFaceRecord> store(const QList<DetectedFaceRecord> &faces)
{
    QList<DetectedFaceRecord> stored;
    for (DetectedFaceRecord f : faces) {
        SqlRow row = f.toMap();
        row.remove(u"id");
        f.id = db().insert(QStringLiteral("photo_faces"), row);
        stored.append(f);
    }
    return stored;
}

inline DetectedFaceRecord storeOne(const DetectedFaceRecord &f)
{
    return store({f}).first();
}

inline DetectedFaceRecord confirmed(const DetectedFaceRecord &f, const QString &name)
{
    DetectedFaceRecord stored = storeOne(f);
    FaceStore(db()).confirmFaceGroup({*stored.id}, name);
    stored.personName = name;
    stored.confirmed = true;
    return stored;
}

// Lets background work and the results it queued land, several rounds deep.
inline void settleAll()
{
    for (int i = 0; i < 12; ++i)
        settle();
}

// Pauses that wait until the test runs them.
class ManualDelays {
public:
    struct Pending {
        QPointer<QObject> context;
        int milliseconds;
        std::function<void()> then;
    };

    PeopleDelay delay()
    {
        auto pending = m_pending;
        return [pending](QObject *context, int ms, std::function<void()> then) {
            pending->push_back({context, ms, std::move(then)});
        };
    }
    // The waits asked for and not yet run.
    QList<int> waits() const
    {
        QList<int> list;
        for (const Pending &p : *m_pending)
            list.append(p.milliseconds);
        return list;
    }
    // Runs the pending pauses in order (not those they start) and settles afterwards.
    void runPending()
    {
        std::vector<Pending> now;
        now.swap(*m_pending);
        for (Pending &p : now)
            if (p.context)
                p.then();
        settleAll();
    }
    // Runs the pending pauses in order without waiting for the work they start.
    void runPendingOnly()
    {
        std::vector<Pending> now;
        now.swap(*m_pending);
        for (Pending &p : now)
            if (p.context)
                p.then();
    }
    // Runs pauses until none is left (at most rounds times).
    void runAll(int rounds = 400)
    {
        settleAll();
        for (int i = 0; i < rounds && !m_pending->empty(); ++i)
            runPending();
    }
    bool empty() const { return m_pending->empty(); }

private:
    std::shared_ptr<std::vector<Pending>> m_pending = std::make_shared<std::vector<Pending>>();
};

} // namespace people_fixtures
