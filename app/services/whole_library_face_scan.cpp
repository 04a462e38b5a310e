/*
 * Scans a list of photos for faces in the background and keeps the counts and texts that a screen
 * shows about it. prepare() compares the photos with the stored scan versions and fills the lists
 * of remaining and faceless photos; start() works through the remaining ones, saving each photo as
 * it is done, and calls prepare() again when the run ends without an error. Background work uses
 * copies of the lists and a shared stop flag, while the members are updated in callbacks that then
 * emit changed(). Until a first prepare() has delivered its lists, start() has nothing to do.
 */
#include "services/whole_library_face_scan.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"

#include <QPointer>

namespace {

// Which new face of a rescanned photo takes an earlier face's identity: the best box
// match, and only when the two boxes overlap at all, so that a person cut out of an edited
// photo does not hand the name to someone else.
FaceScanStore::FaceMatcher identityMatcher(const FaceAnalysisSteps &steps)
{
    // The closest-face function is copied into the matcher, which therefore does not depend on the
    // lifetime of steps. The answer is an index into newFaces, or -1 when no new face takes over
    // the identity.
    return [closest = steps.closestFaceToRecord](const QList<DetectedFaceRecord> &newFaces,
                                                 const DetectedFaceRecord &earlier) {
        if (newFaces.isEmpty() || !closest)
            return -1;
        // Boxes are added in the order of newFaces, so an index into one list is valid for the
        // other.
        std::vector<PlatformDetectedFace> boxes;
        for (const DetectedFaceRecord &face : newFaces)
            boxes.push_back(FaceAnalysisSteps::boxOf(face));
        const int index = closest(boxes, earlier);
        if (index < 0 || index >= int(boxes.size()))
            return -1;
        const QRectF before = FaceAnalysisSteps::boxOf(earlier).box;
        // Boxes that only touch do not intersect: one spanning 0 to 10 across and another 10 to 20
        // give -1.
        return boxes[std::size_t(index)].box.intersects(before) ? index : -1;
    };
}

} // namespace

WholeLibraryFaceScanState::WholeLibraryFaceScanState(QList<CofraPhoto> photos, FaceAnalysisSteps steps, QObject *parent)
    : QObject(parent), m_photos(std::move(photos)), m_steps(std::move(steps))
{}

WholeLibraryFaceScanState::~WholeLibraryFaceScanState() = default;

void WholeLibraryFaceScanState::prepare()
{
    // Each call takes a new number, and a result or error carrying an older one is dropped. If a
    // second call starts before the first is done, only the second fills the lists and clears
    // m_preparing.
    const int generation = ++m_prepareGeneration;
    m_preparing = true;
    const QList<CofraPhoto> photos = m_photos;
    struct Prepared {
        QList<CofraPhoto> remaining;
        QList<CofraPhoto> noFaces;
    };
    async::run(
        this,
        [photos] {
            FaceScanStore store(DatabaseHelper::instance());
            const QHash<QString, qint64> versions = store.getPhotoFaceScanVersions();
            const QHash<QString, qint64> counts = store.getPhotoFaceScanFaceCounts();
            Prepared prepared;
            for (const CofraPhoto &photo : photos) {
                const auto version = versions.constFind(photo.filePath);
                // A photo is current only if the stored version equals its modified time exactly;
                // a photo with no entry, or with an older or newer time, has to be scanned.
                if (version != versions.constEnd() && *version == photo.modifiedMilliseconds) {
                    // A missing count is treated as zero, so such a photo is listed as having no
                    // faces.
                    if (counts.value(photo.filePath, 0) == 0)
                        prepared.noFaces.append(photo);
                } else {
                    prepared.remaining.append(photo);
                }
            }
            return prepared;
        },
        [this, generation](Prepared prepared) {
            if (generation != m_prepareGeneration)
                return;
            m_remaining = std::move(prepared.remaining);
            m_noFacePhotos = std::move(prepared.noFaces);
            m_loading = false;
            m_preparing = false;
            emit changed();
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_prepareGeneration)
                return;
            // The lists keep what they held before the failure.
            m_error = errorText(error);
            m_loading = false;
            m_preparing = false;
            emit changed();
        });
}

void WholeLibraryFaceScanState::start()
{
    if (m_running || m_remaining.isEmpty())
        return;
    m_running = true;
    m_stopRequested = false;
    m_processedThisRun = 0;
    m_facesFoundThisRun = 0;
    m_photosWithFacesThisRun = 0;
    m_scannedThisRun.clear();
    m_currentFileName.clear();
    m_error.reset();
    // Fixed for the whole run as the divisor of progress(); m_processedThisRun counts up towards
    // it.
    m_runTotal = int(m_remaining.size());
    // Each run gets a flag of its own, shared with its worker, so starting a new run cannot clear
    // a stop request made to an earlier one.
    m_stopFlag = std::make_shared<std::atomic_bool>(false);
    emit changed();

    const QList<CofraPhoto> photos = m_remaining;
    const FaceAnalysisSteps steps = m_steps;
    const std::shared_ptr<std::atomic_bool> stop = m_stopFlag;
    QPointer<WholeLibraryFaceScanState> self(this);
    // The run holds no reference to the state: when the screen is left it goes on and
    // saves every photo, and only the updates below are dropped.
    async::run(
        this,
        [photos, steps, stop, self] {
            const FaceScanStore::FaceMatcher matcher = identityMatcher(steps);
            steps.scanPhotosIncrementally(
                photos,
                [&](const CofraPhoto &photo, const QList<DetectedFaceRecord> &faces) {
                    // The photo is saved before its progress is posted, so any photo counted below
                    // is already stored.
                    FaceScanStore(DatabaseHelper::instance()).saveRescannedPhoto(photo, faces, matcher);
                    const int count = int(faces.size());
                    // The update is queued to the application object, which does not go away with
                    // the screen. The counters are thus changed on that object's thread, and self
                    // is tested there right before it is used.
                    QMetaObject::invokeMethod(
                        QCoreApplication::instance(),
                        [self, photo, count] {
                            if (!self)
                                return;
                            self->m_scannedThisRun.append(photo.filePath);
                            self->m_processedThisRun += 1;
                            self->m_facesFoundThisRun += count;
                            if (count > 0)
                                self->m_photosWithFacesThisRun += 1;
                            self->m_currentFileName = photo.fileName;
                            emit self->changed();
                        },
                        Qt::QueuedConnection);
                },
                [stop] { return stop->load(); });
        },
        [this] {
            m_running = false;
            emit changed();
            // Also reached after a stop. Reading the versions again takes the photos just saved
            // out of m_remaining, so the next start() goes on with the rest.
            prepare();
        },
        [this](std::exception_ptr error) {
            // The lists are not rebuilt here, so m_remaining still includes photos that this run
            // saved before the error.
            m_error = errorText(error);
            m_running = false;
            emit changed();
        });
}

// Only raises the flag that the scan polls; m_running stays true until the run itself has ended,
// and photos already saved are kept. A second request does nothing.
void WholeLibraryFaceScanState::stopSafely()
{
    if (!m_running || m_stopRequested)
        return;
    m_stopRequested = true;
    if (m_stopFlag)
        m_stopFlag->store(true);
    emit changed();
}

void WholeLibraryFaceScanState::rescanPhotosWithNoFaces()
{
    if (m_running || m_noFacePhotos.isEmpty())
        return;
    // The run covers only these photos, in place of those still waiting for a first scan; the
    // prepare() after the run rebuilds both lists from m_photos.
    m_remaining = m_noFacePhotos;
    start();
}

void WholeLibraryFaceScanState::reviewThisRun()
{
    // The paths are those of the latest run, since start() clears them; they can be reviewed while
    // the run is still going.
    if (m_scannedThisRun.isEmpty())
        return;
    const QStringList paths = m_scannedThisRun;
    async::run(
        this,
        [paths] {
            QList<DetectedFaceRecord> faces = FaceStore(DatabaseHelper::instance()).getFacesForPhotoPaths(paths);
            // Faces already confirmed need no review; if none are left, a message is emitted
            // instead of an empty review.
            faces.removeIf([](const DetectedFaceRecord &face) { return face.confirmed; });
            return faces;
        },
        [this](QList<DetectedFaceRecord> faces) {
            if (faces.isEmpty())
                emit message(QStringLiteral("No unconfirmed faces from this run need review."));
            else
                emit reviewReady(faces);
        },
        [this](std::exception_ptr error) {
            m_error = errorText(error);
            emit changed();
        });
}

// The rows overlap: photos without faces also count as already scanned. With 100 photos, 30
// remaining and 12 without faces, they read 100, 70, 30 and 12.
QList<WholeLibraryFaceScanState::StatRow> WholeLibraryFaceScanState::summaryRows() const
{
    const qsizetype total = m_photos.size();
    return {{QStringLiteral("Photos in library"), QString::number(total)},
            {QStringLiteral("Current / already scanned"), QString::number(total - m_remaining.size())},
            {QStringLiteral("Remaining"), QString::number(m_remaining.size())},
            {QStringLiteral("Previously scanned with no faces"), QString::number(m_noFacePhotos.size())}};
}

QList<WholeLibraryFaceScanState::StatRow> WholeLibraryFaceScanState::runRows() const
{
    return {{QStringLiteral("Processed this run"), QString::number(m_processedThisRun)},
            {QStringLiteral("Faces found this run"), QString::number(m_facesFoundThisRun)},
            {QStringLiteral("Photos with faces"), QString::number(m_photosWithFacesThisRun)}};
}

double WholeLibraryFaceScanState::progress() const
{
    // The zero test avoids dividing by zero before the first run; 3 of 12 photos give 0.25.
    return m_runTotal == 0 ? 0.0 : std::min(1.0, double(m_processedThisRun) / double(m_runTotal));
}

QString WholeLibraryFaceScanState::progressLine() const
{
    return m_currentFileName.isEmpty() ? QStringLiteral("Starting scan...") : m_currentFileName;
}

QString WholeLibraryFaceScanState::startButtonText() const
{
    // The text is empty while a scan is running, while the lists are loading and when nothing
    // remains.
    if (m_running || m_loading || m_remaining.isEmpty())
        return {};
    // "Resume" depends on the lists, not on an earlier stop: 30 of 100 photos remaining gives it
    // even in a new session, 100 of 100 gives "Start".
    return m_remaining.size() < m_photos.size() ? QStringLiteral("Resume Scan")
                                                : QStringLiteral("Start Whole Library Scan");
}

QString WholeLibraryFaceScanState::rescanButtonText() const
{
    // Otherwise the number is that of the photos a rescan would cover, as in "Rescan 12 Photos
    // With No Faces".
    if (m_running || m_loading || m_noFacePhotos.isEmpty())
        return {};
    return QStringLiteral("Rescan ") + QString::number(m_noFacePhotos.size()) + QStringLiteral(" Photos With No Faces");
}
