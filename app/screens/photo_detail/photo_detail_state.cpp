/*
 * Keeps the working copies of one photo's catalog record, together with its faces, zoom and place
 * in the photo list, and carries them between catalog, photo file and screen. loadPhoto fills the
 * copies from six reads; currentCatalogMetadata turns them back into a record, and comparing that
 * with the last stored one decides whether there is anything to save. A save goes into the catalog
 * first and may then queue a file write, which comes back in finishFileWrite. Stepping waits only
 * for the catalog save, while leaving waits for the queued file writes too. Late results of a
 * load, a place lookup or a file write are checked against m_open, the load generation or a
 * QPointer first.
 */
#include "screens/photo_detail/photo_detail_state.h"

#include "catalog_edits/face_edits.h"
#include "catalog_edits/photo_edits.h"
#include "catalog_edits/photo_identity_edits.h"
#include "catalog_edits/portable_write_back.h"
#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/person_link_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "screens/photo_detail/photo_detail_fields.h"
#include "services/geocoding_client.h"
#include "services/photo_metadata/photo_file_write_queue.h"
#include "services/photo_metadata/photo_metadata_reader.h"
#include "services/photo_metadata/photo_metadata_writer.h"
#include "services/sync_service.h"
#include "trash/photo_trash_moves.h"
#include "trash/photo_trash_store.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

namespace {

// Looked up at each use, so the functions handed to async::run reach the catalog without capturing
// it.
DatabaseHelper &catalog()
{
    return DatabaseHelper::instance();
}

// Appends the texts not yet in the list.
void extend(QStringList &list, const QStringList &values)
{
    // Texts are compared exactly, so "Anna" and "anna" both stay. Blank ones are skipped, and a
    // duplicate inside values is caught as well, because the list grows while it is tested.
    for (const QString &value : values)
        if (!value.trimmed().isEmpty() && !list.contains(value))
            list.append(value);
}

QStringList sortedIgnoringCase(QStringList list)
{
    // The stable sort keeps texts that differ only in case in the order they came in.
    std::stable_sort(list.begin(), list.end(),
                     [](const QString &a, const QString &b) { return a.toLower() < b.toLower(); });
    return list;
}

} // namespace

// What the six reads of one load bring back; the load finishes when all six are in.
struct PhotoDetailState::LoadResults {
    PhotoMetadata embedded;
    // Stays empty when its read fails, which finishLoad treats as a failed load.
    std::optional<PhotoCatalogMetadata> record;
    QList<FamilyPerson> familyPeople;
    QList<DetectedFaceRecord> faces;
    QList<PhotoPersonNameLink> aliases;
    QList<DetectedFaceRecord> confirmedFaces;
    // The first failure only; later ones do not replace it.
    std::optional<QString> error;
    // One for each async::run in loadPhoto. A failed read counts down too, so an error cannot
    // leave the load hanging. Adding a read there means raising this number, or the load would
    // finish before the last result is in.
    int remaining = 6;
};

PhotoDetailState::PhotoDetailState(QList<CofraPhoto> photos, int initialIndex, PhotoTrashCallback onTrashPhoto,
                                   QObject *parent)
    : QObject(parent), m_photos(std::move(photos)), m_onTrashPhoto(std::move(onTrashPhoto)),
      m_writeQueue(PhotoFileWriteQueue::shared())
{
    // The clamp below needs an upper bound that is not under zero, and photo() needs something to
    // return, so an empty list is refused here.
    if (m_photos.isEmpty())
        throw ArgumentError(QStringLiteral("photos: the screen needs at least one photo"));
    // An index out of range goes to the nearest end: with five photos, 9 opens index 4 and -1
    // opens index 0.
    m_index = std::clamp(initialIndex, 0, int(m_photos.size()) - 1);
}

PhotoDetailState::~PhotoDetailState()
{
    m_open = false;
}

void PhotoDetailState::start()
{
    // The suggestions come from the whole catalog, so they are read once here and later saves add
    // to them. loadPhoto runs again for each step.
    loadSuggestions();
    loadPhoto();
}

void PhotoDetailState::close()
{
    // This only marks the state as closed. A save already running still finishes and can queue its
    // file write, but its handlers send no more messages.
    m_open = false;
}

PeopleIdentityInputs PhotoDetailState::peopleIdentityInputs() const
{
    // The values are matched by position, and m_namedFaces, m_faces and m_confirmedFaces share a
    // type, so a swapped pair would still compile.
    return {m_people, m_familyPeople, m_namedFaces, m_faces, m_confirmedFaces, m_personAliases};
}

// ---- loading ----

void PhotoDetailState::loadPhoto(std::function<void()> done)
{
    // Each load takes a new number, so an overtaken one can be recognised. If load 3 is still
    // reading when a step starts load 4, the results of 3 meet a generation of 4 in finishLoad and
    // are dropped.
    const int generation = ++m_loadGeneration;
    // Copied, because photo() may already be another one when the reads run.
    const QString path = photo().filePath;
    // From here until the load ends hasPendingChanges answers false, so copies left from the
    // previous photo are not taken for edits of this one.
    m_loading = true;
    m_loadError.reset();
    m_gpsPlaceLabel.clear();
    // An overtaken place lookup returns without clearing this flag, so it has to be reset here.
    m_resolvingGpsPlace = false;
    emit changed();

    // Results and callback are shared, because arrive is copied into all the handlers and each
    // copy must work on the same count.
    auto results = std::make_shared<LoadResults>();
    auto finished = std::make_shared<std::function<void()>>(std::move(done));
    const auto arrive = [this, generation, results, finished] {
        // A plain counter, so the handlers have to run one after another and not at the same time.
        // Whichever read comes in last finishes the load; their order does not matter.
        if (--results->remaining > 0)
            return;
        // The callback runs after finishLoad in each case, also when the load failed or was
        // overtaken. It tells the caller that the load is over, not that it succeeded.
        finishLoad(generation, *results);
        if (*finished)
            (*finished)();
    };
    // A failed read still arrives, so the other five are waited for before the error is shown.
    const auto fail = [results, arrive](std::exception_ptr error) {
        if (!results->error)
            results->error = errorText(error);
        arrive();
    };
    async::run(
        this, [path] { return PhotoMetadataReader::read(path); },
        [results, arrive](PhotoMetadata metadata) {
            results->embedded = std::move(metadata);
            arrive();
        },
        fail);
    async::run(
        this, [path] { return catalog().photoMetadata().getPhotoCatalogMetadata(path); },
        [results, arrive](PhotoCatalogMetadata record) {
            results->record = std::move(record);
            arrive();
        },
        fail);
    async::run(
        this, [path] { return catalog().personLinks().getFamilyPeopleForPhoto(path); },
        [results, arrive](QList<FamilyPerson> people) {
            results->familyPeople = std::move(people);
            arrive();
        },
        fail);
    async::run(
        this, [path] { return catalog().faces().getFacesForPhotoPaths({path}); },
        [results, arrive](QList<DetectedFaceRecord> faces) {
            results->faces = std::move(faces);
            arrive();
        },
        fail);
    async::run(
        this, [] { return catalog().photoPersonNames().getPhotoPersonAliases(); },
        [results, arrive](QList<PhotoPersonNameLink> aliases) {
            results->aliases = std::move(aliases);
            arrive();
        },
        fail);
    // Takes no path: identifyFace also offers the names on confirmed faces from outside this
    // photo.
    async::run(
        this, [] { return catalog().faces().getConfirmedFaces(); },
        [results, arrive](QList<DetectedFaceRecord> faces) {
            results->confirmedFaces = std::move(faces);
            arrive();
        },
        fail);
}

void PhotoDetailState::finishLoad(int generation, const LoadResults &results)
{
    // An overtaken load leaves m_loading alone, since the newer load is still running and will
    // clear it.
    if (!m_open || generation != m_loadGeneration)
        return;
    // One failed read fails the whole load, and none of the six results is taken over.
    if (results.error || !results.record) {
        m_loadError = results.error.value_or(QStringLiteral("The catalog record could not be read."));
        m_loading = false;
        emit changed();
        return;
    }
    const PhotoCatalogMetadata &record = *results.record;
    // The basis for all later comparisons: an edit is whatever differs from this record.
    m_catalogMetadata = record;
    m_people = record.people;
    // Runs beside the load for photos that name people, and nothing waits for it.
    // ensureLabeledPhotoIdentity logs its own errors, so both handlers stay empty.
    if (!m_people.isEmpty()) {
        const QString path = record.filePath;
        async::run(
            this, [path] { ensureLabeledPhotoIdentity(path, false); }, [] {}, [](std::exception_ptr) {});
    }
    m_tags = record.tags;
    const photo_detail::ParsedDate date = photo_detail::parseStoredDate(record.approximateDate);
    m_dateCertainty = date.certainty;
    m_dateText = date.text;
    // Kept as the fields opened, not as the catalog wrote it, so that currentCatalogMetadata can
    // recognise a date the user left alone.
    m_loadedDate = {date.certainty, date.text};
    // A place name shown for the previous photo must not make this photo's location count as
    // untouched.
    m_displayedPlaceLabel.clear();
    m_locationText = photo_detail::locationLooksLikeRawGps(record.location.text()) ? QString() : record.location.text();
    m_descriptionText = photo_detail::isMediaTypeDescription(record.description.text()) ? QString()
                                                                                        : record.description.text();
    m_backWritingText = record.backWriting;
    m_notesText = record.notes;

    m_embeddedMetadata = results.embedded;
    m_familyPeople = results.familyPeople;
    m_faces = results.faces;
    // Only confirmed faces with a name that is not blank. markFaceUnidentified and
    // removeIdentityFromPhoto look for a person's faces in this list.
    m_namedFaces.clear();
    for (const DetectedFaceRecord &face : m_faces)
        if (face.confirmed && !face.personName.trimmed().isEmpty())
            m_namedFaces.append(face);
    m_personAliases = results.aliases;
    m_confirmedFaces = results.confirmedFaces;
    m_loading = false;
    emit changed();

    // Started once the record is on show, so a slow place lookup does not hold it back.
    resolveEmbeddedGpsLocation(results.embedded, generation);

    QStringList neighbours;
    // The bounds test drops the missing side at either end: at index 0 of three photos the
    // candidates are -1 and 1, and only 1 passes. A neighbour whose file is gone is left out too.
    for (int neighbour : {m_index - 1, m_index + 1})
        if (neighbour >= 0 && neighbour < m_photos.size() && QFileInfo::exists(m_photos[neighbour].filePath))
            neighbours.append(m_photos[neighbour].filePath);
    if (!neighbours.isEmpty())
        emit neighboursReady(neighbours);
}

void PhotoDetailState::resolveEmbeddedGpsLocation(const PhotoMetadata &metadata, int generation)
{
    // Both coordinates are needed; with one of them missing no lookup starts and the field stays
    // as loaded.
    if (!metadata.latitude || !metadata.longitude)
        return;
    m_resolvingGpsPlace = true;
    emit changed();
    // A geocoder set on this state goes before the shared one.
    GeocodingClient &geocoder = m_geocoder ? *m_geocoder : GeocodingClient::instance();
    // The same condition is used twice: the client receives it as a function it can ask, and the
    // answer's handler tests it again, since the user may step on while the lookup runs.
    geocoder.reverse(
        *metadata.latitude, *metadata.longitude, this,
        [this, generation] { return m_open && generation == m_loadGeneration; },
        [this, generation](const std::optional<QString> &label) {
            if (!m_open || generation != m_loadGeneration)
                return;
            // No label or an empty one leaves the field as it is and only ends the resolving
            // state.
            if (label && !label->isEmpty()) {
                m_gpsPlaceLabel = *label;
                // Shown in the field, but the catalog keeps what it holds until the user
                // edits the location or keeps it.
                if (photo_detail::locationLooksLikeRawGps(m_locationText)) {
                    m_locationText = *label;
                    // While the field still equals this label, currentCatalogMetadata puts the
                    // stored location into the record instead, so showing a place name does not
                    // count as an edit.
                    m_displayedPlaceLabel = *label;
                }
            }
            m_resolvingGpsPlace = false;
            emit changed();
        });
}

void PhotoDetailState::loadSuggestions()
{
    // A failed read leaves the suggestion lists as they are and is not reported, as the fields
    // work without them.
    async::run(
        this, [] { return catalog().photoMetadata().getAllPhotoCatalogMetadata(); },
        [this](QList<PhotoCatalogMetadata> records) {
            if (!m_open)
                return;
            // People and tags are only tested trimmed and are kept as stored, while locations are
            // trimmed before the comparison, so "Oslo " and "Oslo" give one entry.
            QStringList people, tags, locations;
            for (const PhotoCatalogMetadata &record : records) {
                for (const QString &person : record.people)
                    if (!person.trimmed().isEmpty() && !people.contains(person))
                        people.append(person);
                for (const QString &tag : record.tags)
                    if (!tag.trimmed().isEmpty() && !tags.contains(tag))
                        tags.append(tag);
                const QString location = record.location.trimmed();
                if (!location.isEmpty() && !locations.contains(location))
                    locations.append(location);
            }
            m_peopleSuggestions = sortedIgnoringCase(people);
            m_tagSuggestions = sortedIgnoringCase(tags);
            m_locationSuggestions = sortedIgnoringCase(locations);
            emit changed();
        },
        [](std::exception_ptr) {});
}

// ---- working copies ----

void PhotoDetailState::setDateCertainty(const QString &certainty)
{
    // A certainty outside the known list is ignored, so one that storedDate has no form for cannot
    // get in this way.
    if (certainty == m_dateCertainty || !photo_detail::dateCertainties().contains(certainty))
        return;
    m_dateCertainty = certainty;
    emit changed();
}

void PhotoDetailState::setDateText(const QString &text)
{
    // Equal text stops here, so a field that reports back the text it was just given does not set
    // off another changed().
    if (text == m_dateText)
        return;
    m_dateText = text;
    emit changed();
}

void PhotoDetailState::setLocationText(const QString &text)
{
    if (text == m_locationText)
        return;
    m_locationText = text;
    emit changed();
}

void PhotoDetailState::keepShownLocation()
{
    // With the label forgotten, the shown place name no longer counts as untouched. The next
    // comparison takes it as the user's own location, and a save stores it.
    m_displayedPlaceLabel.clear();
}

// The free texts are edited in their fields; the state only follows them, without a rebuild.
void PhotoDetailState::setDescriptionText(const QString &text)
{
    m_descriptionText = text;
}

void PhotoDetailState::setBackWritingText(const QString &text)
{
    m_backWritingText = text;
}

void PhotoDetailState::setNotesText(const QString &text)
{
    m_notesText = text;
}

void PhotoDetailState::setTags(const QStringList &tags)
{
    m_tags = tags;
    emit changed();
}

void PhotoDetailState::addPerson(const QString &name)
{
    // Trimmed before the duplicate test, so " Anna " is not added beside "Anna". The test is exact
    // about case.
    const QString person = name.trimmed();
    if (person.isEmpty() || m_people.contains(person))
        return;
    m_people.append(person);
    emit changed();
    // An added person is saved at once, unlike the other edits here. If a save is already running
    // this one is turned away, and the name stays in m_people as a pending change.
    save(false);
}

void PhotoDetailState::removePerson(const QString &name)
{
    // Needs the name exactly as it is in the list. The removal stays a pending change until the
    // next save.
    if (m_people.removeOne(name))
        emit changed();
}

void PhotoDetailState::restoreDate(const DateSnapshot &snapshot)
{
    // Both parts are set before the one changed(), so listeners do not see the old text with the
    // new certainty.
    m_dateCertainty = snapshot.certainty;
    m_dateText = snapshot.text;
    emit changed();
}

QString PhotoDetailState::storedDate() const
{
    return photo_detail::storedDate(m_dateCertainty, m_dateText);
}

PhotoCatalogMetadata PhotoDetailState::currentCatalogMetadata() const
{
    // Starts as a fresh record for the path, so fields without a working copy, such as the date's
    // status, come only from the stored record further down.
    PhotoCatalogMetadata record(photo().filePath);
    record.people = m_people;
    record.tags = m_tags;
    record.approximateDate = storedDate();
    record.location = m_locationText.trimmed();
    // The certainty has to match as well: the same text under another certainty is a change.
    const bool dateUntouched = m_dateCertainty == m_loadedDate.certainty
                               && m_dateText.trimmed() == m_loadedDate.text.trimmed();
    // An empty label means that no place name was put into the field. Without the first test an
    // emptied field would equal the empty label and count as untouched, and clearing a location
    // could not be saved.
    const bool locationUntouched = !m_displayedPlaceLabel.isEmpty() && m_locationText == m_displayedPlaceLabel;
    record.description = m_descriptionText.trimmed();
    record.backWriting = m_backWritingText.trimmed();
    record.notes = m_notesText.trimmed();
    if (m_catalogMetadata) {
        // A date the fields show in another form (the EXIF form opens as a dotted date
        // without its time) is no change while the user leaves it as it opened.
        if (dateUntouched)
            record.approximateDate = m_catalogMetadata->approximateDate.trimmed();
        if (locationUntouched)
            record.location = m_catalogMetadata->location.trimmed();
        // An unchanged date keeps its confirmation and where it came from.
        if (record.approximateDate.trimmed() == m_catalogMetadata->approximateDate.trimmed()) {
            // With a different date these three stay as the fresh record has them, so the
            // confirmation of the old date does not pass to the new one.
            record.dateStatus = m_catalogMetadata->dateStatus;
            record.dateConfirmedAtMilliseconds = m_catalogMetadata->dateConfirmedAtMilliseconds;
            record.dateSource = m_catalogMetadata->dateSource;
        }
        // Raw coordinates open as an empty field; an empty field over them keeps them.
        const QString stored = m_catalogMetadata->location.trimmed();
        // Only raw coordinates are put back. Emptying a field that held "Oslo" gives an empty
        // location, which is an ordinary edit.
        if (record.location.isEmpty() && !stored.isEmpty() && photo_detail::locationLooksLikeRawGps(stored))
            record.location = stored;
    }
    return record;
}

QStringList PhotoDetailState::changedMetadataFields(const PhotoCatalogMetadata &record) const
{
    return photo_detail::changedMetadataFields(m_catalogMetadata, record);
}

bool PhotoDetailState::hasPendingChanges() const
{
    // During a load m_index can already point at the new photo while the copies still belong to
    // the old one, so a comparison would mix the two. Without a stored record there is nothing to
    // compare with.
    return !m_loading && m_catalogMetadata && !changedMetadataFields(currentCatalogMetadata()).isEmpty();
}

// ---- saving ----

namespace {

struct SavedRecord {
    PhotoCatalogMetadata record;
    bool changed = false;
};

// Stores the record (keeping people saved meanwhile when the people did not change here)
// and journals the changed fields.
SavedRecord storeWithSync(SqlExecutor &db, const PhotoCatalogMetadata &record, const QStringList &changed)
{
    catalog_edits::PhotoRecordEditOptions options;
    options.changedFields = changed;
    const catalog_edits::PhotoRecordEdit edit = catalog_edits::savePhotoRecord(db, record, options);
    // Returns the record as it was stored, which can differ from the one passed in. Callers take
    // it as their new basis for comparison.
    return {edit.stored, !changed.isEmpty()};
}

// What the catalog part of a save hands back.
struct SaveOutcome {
    // Can be set together with error: when a step after the store throws, the catalog already
    // holds the record.
    std::optional<PhotoCatalogMetadata> saved;
    bool portable = false; // the file's fields changed: a file write follows
    std::optional<QString> error;
};

} // namespace

// Stores the record it is given rather than the working copies, and queues no file write.
void PhotoDetailState::saveCatalogMetadataWithSync(const PhotoCatalogMetadata &record, std::function<void(bool)> done)
{
    const QStringList changed = changedMetadataFields(record);
    async::run(
        this, [record, changed] { return storeWithSync(catalog(), record, changed); },
        [this, done](SavedRecord saved) {
            // Without this the fields just stored would still show up as pending changes.
            m_catalogMetadata = saved.record;
            if (done)
                done(saved.changed);
        },
        [](std::exception_ptr error) {
            qWarning().noquote() << "PHOTO DETAIL: could not save the photo's record:" << errorText(error);
        });
}

// One queued file write and what it brought back.
struct PhotoDetailState::FileWriteOutcome {
    PhotoCatalogMetadata saved{QString()};
    QStringList changedFields;
    SaveReport report = SaveReport::All;
    // Empty when the job stopped with an error before a result was there, so error has to be
    // looked at first.
    std::optional<PhotoMetadataWriteResult> write;
    std::optional<PhotoMetadata> reread;
    QStringList unverified;         // the fields that did not read back as written
    bool dateKeptInCatalog = false; // the date changed, but is not one the file can hold
    std::optional<QString> error;
};

// One file write: writes the stored record into its file, which is read again and
// checked (blocks).
struct PhotoDetailState::FileWrites {
    // Failures come out in two ways. A write that did not take place throws and ends up in error,
    // while one that was tried and failed only leaves write.success false. finishFileWrite holds a
    // leave for the first kind only.
    static void write(FileWriteOutcome &job)
    {
        try {
            const QString path = job.saved.filePath;
            const catalog_edits::WriteBackOutcome written = catalog_edits::writeBackPortable({job.saved});
            // No entry for the path means that the call came back without treating this photo,
            // which counts as a stopped write.
            const auto item = written.byPath.constFind(path);
            if (item == written.byPath.constEnd())
                throw StateError(QStringLiteral("The photo file was not written."));
            if (item->stoppedBeforeWriting)
                throw StateError(item->write.message);
            job.write = item->write;
            job.reread = item->readBack;
            job.unverified = item->failures;
            // A successful write with fields that read back differently is logged but does not
            // become an error, so it does not keep the user from leaving.
            if (item->write.success && !item->failures.isEmpty())
                qWarning().noquote() << "PHOTO DETAIL: the written file did not read back as written:"
                                     << item->failures.join(QStringLiteral(", "));
            const QString date = job.saved.approximateDate.trimmed();
            // The date must have changed, not be empty and have no exact EXIF form. A date that
            // was cleared is therefore not reported as kept in the catalog.
            job.dateKeptInCatalog = job.changedFields.contains(QStringLiteral("Date")) && !date.isEmpty()
                                    && !PhotoMetadataWriter::exifDateFromExactCatalogValue(
                                        catalog_edits::writableRecord(job.saved).approximateDate);
            // Comes after the write, because a fingerprint taken earlier would describe the file
            // as it was before.
            if (!job.saved.people.isEmpty())
                ensureLabeledPhotoIdentity(path, true);
        } catch (const std::exception &error) {
            job.error = errorText(error);
        }
    }

    // Writes the job and hands its outcome to the screen that asked, if it is still there.
    static void run(FileWriteOutcome &job, const QPointer<PhotoDetailState> &owner)
    {
        // The log line below has to read the job before it is moved into the queued call; after
        // that its contents are gone.
        write(job);
        if (job.error)
            qWarning().noquote() << "PHOTO DETAIL: could not write" << job.saved.filePath << ":" << *job.error;
        // The outcome is posted to the application object and not to the owner, which may be
        // destroyed in the meantime. The QPointer is then tested in the application's thread.
        // Without an application there is no one left to tell, and the outcome is dropped.
        if (auto *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [owner, job = std::move(job)] {
                    if (owner)
                        owner->finishFileWrite(job);
                },
                Qt::QueuedConnection);
    }
};

void PhotoDetailState::save(bool showMessage, std::function<void(bool)> done)
{
    // False silences only the success messages; failures are still reported.
    saveWorkingCopies(showMessage ? SaveReport::All : SaveReport::FailuresOnly, std::move(done));
}

void PhotoDetailState::saveWorkingCopies(SaveReport report, std::function<void(bool)> done)
{
    // A second save is refused, not queued. done(false) runs before this call returns, and the
    // edits stay pending.
    if (m_saving) {
        if (done)
            done(false);
        return;
    }
    m_saving = true;
    emit changed();

    // Taken before the work starts. Text typed while the save runs is not in this record, and it
    // remains a pending change afterwards, because the handler replaces only m_catalogMetadata and
    // not the copies.
    const PhotoCatalogMetadata record = currentCatalogMetadata();
    const QStringList changedFields = changedMetadataFields(record);
    // The record as it was before this save. Set against the stored result, it shows whether the
    // file's fields changed.
    const std::optional<PhotoCatalogMetadata> loaded = m_catalogMetadata;
    // Quitting waits from here: the file write this save may ask for is not queued yet.
    PhotoFileWriteQueue::Hold hold = m_writeQueue->hold();
    async::run(
        this,
        [record, changedFields, loaded] {
            SaveOutcome outcome;
            try {
                // Set before the steps that may still throw, so the handler learns of a stored
                // record even when one of them fails.
                outcome.saved = storeWithSync(catalog(), record, changedFields).record;
                // The file is written only when what goes into it changed, compared as the
                // writer writes it: a field shown in another form is no reason to touch it.
                outcome.portable = catalog_edits::portableWriteDiffers(loaded, *outcome.saved);
                // A written file is fingerprinted after its write.
                if (!outcome.portable && !record.people.isEmpty())
                    ensureLabeledPhotoIdentity(record.filePath, true);
            } catch (const std::exception &error) {
                // Caught here rather than left to the failure handler, which receives only the
                // exception and could not pass on outcome.saved.
                outcome.error = errorText(error);
            }
            return outcome;
        },
        [this, record, changedFields, report, done, hold](SaveOutcome outcome) {
            // Taken over even when there is also an error, since the catalog already holds this
            // record.
            if (outcome.saved)
                m_catalogMetadata = outcome.saved;
            // Cleared before done runs, because done may load the next photo or leave the screen.
            m_saving = false;
            if (outcome.error) {
                if (m_open) {
                    emit message(QStringLiteral("Could not save photo details: ") + *outcome.error);
                    emit changed();
                }
                if (done)
                    done(false);
                return;
            }
            extend(m_peopleSuggestions, record.people);
            extend(m_tagSuggestions, record.tags);
            if (!record.location.isEmpty())
                extend(m_locationSuggestions, {record.location});
            // Queued even when the screen has closed, so the file still gets the edit. The
            // captured hold is alive until here, which leaves no gap between the catalog save and
            // the queued write in which quitting could go through.
            if (outcome.portable)
                queueFileWrite(*outcome.saved, changedFields, report);
            // The save succeeded, so done gets true, but a closed screen is sent no signals.
            if (!m_open) {
                if (done)
                    done(true);
                return;
            }
            // When a file write follows, the message waits for finishFileWrite, which knows how
            // the write ended; otherwise the user would get two messages for one save.
            if (report == SaveReport::All && !outcome.portable)
                emit message(QStringLiteral("Photo details saved."));
            emit changed();
            if (done)
                done(true);
        },
        [this, done](std::exception_ptr error) {
            m_saving = false;
            if (m_open) {
                emit message(QStringLiteral("Could not save photo details: ") + errorText(error));
                emit changed();
            }
            if (done)
                done(false);
        });
}

void PhotoDetailState::queueFileWrite(const PhotoCatalogMetadata &saved, const QStringList &changedFields,
                                      SaveReport report)
{
    // Shared with the queued function, so the job lives on when this state is destroyed before its
    // turn comes.
    auto job = std::make_shared<FileWriteOutcome>();
    job->saved = saved;
    job->changedFields = changedFields;
    job->report = report;
    // Raised here and lowered in finishFileWrite. whenFileWritesDone waits for zero, so each
    // queued write has to come back once.
    ++m_fileWritesPending;
    // The process's queue: a write of a photo that another screen is still writing waits
    // behind it, and a write outlives the screen that asked for it.
    m_writeQueue->enqueue(
        saved.filePath, [job, owner = QPointer<PhotoDetailState>(this)] { FileWrites::run(*job, owner); },
        m_fileWriteRunner);
}

void PhotoDetailState::finishFileWrite(const FileWriteOutcome &outcome)
{
    // Stops at zero, so the test further down still matches if an outcome arrives that was not
    // counted.
    m_fileWritesPending = std::max(0, m_fileWritesPending - 1);
    // The user may have stepped on since the write was queued. The outcome then must not replace
    // the shown photo's file fields, and its message needs the file name in front.
    const bool shown = outcome.saved.filePath == photo().filePath;
    // Only a write that stopped holds a leave; a file that could not be updated (no ExifTool,
    // a read-only file) is said, and the catalog keeps the edit.
    if (outcome.error)
        m_fileWriteFailed = true;
    if (m_open) {
        // The fields as the file holds them now, for the photo still shown.
        if (outcome.reread && shown && !m_loading)
            m_embeddedMetadata = outcome.reread;
        QString text;
        // Missing, unsuccessful and stopped writes all count as failed, and a failed write is
        // reported even under FailuresOnly.
        const bool failed = outcome.error || !outcome.write || !outcome.write->success;
        if (outcome.report != SaveReport::FailuresOnly || failed) {
            // The error goes first because outcome.write can be empty beside it, and the branches
            // below read through it. Among the successes, fields that did not read back go before
            // the note about the date, as only one text is shown.
            if (outcome.error)
                text = QStringLiteral("Could not save photo details: ") + *outcome.error;
            else if (outcome.write->success && !outcome.unverified.isEmpty())
                text = QStringLiteral("Photo details saved and written to the original file, but it did not read "
                                      "back as written: %1.")
                           .arg(outcome.unverified.join(QStringLiteral(", ")));
            else if (outcome.write->success && outcome.dateKeptInCatalog)
                text = QStringLiteral("Photo details saved and written to the original file. The date stays in "
                                      "Keldmark Veyra: only an exact date is written into the file.");
            else if (outcome.write->success)
                text = QStringLiteral("Photo details saved and written to the original file.");
            else
                text = QStringLiteral("Photo details saved to Keldmark Veyra. The original file could not be "
                                      "updated.");
        }
        // After stepping, the message names the photo it is about.
        if (!text.isEmpty())
            emit message(shown ? text : QFileInfo(outcome.saved.filePath).fileName() + QStringLiteral(": ") + text);
        emit changed();
    }
    if (m_fileWritesPending == 0) {
        // The list is emptied before its functions run, because one of them may ask to wait again,
        // as moveToTrash can, and would otherwise change the list while it is being walked. This
        // happens for a closed screen as well.
        const QList<std::function<void()>> waiting = std::exchange(m_afterFileWrites, {});
        for (const std::function<void()> &then : waiting)
            then();
    }
}

void PhotoDetailState::whenFileWritesDone(std::function<void()> then)
{
    // With nothing pending the function runs inside this call, so callers must be ready for it to
    // happen now or later.
    if (m_fileWritesPending == 0) {
        then();
        return;
    }
    m_afterFileWrites.append(std::move(then));
}

void PhotoDetailState::ensureLabeledPhotoIdentity(const QString &path, bool force)
{
    // Errors end here as a log line, so a missing fingerprint does not turn a finished save or
    // file write into a failed one.
    try {
        catalog_edits::ensureLabeledPhotoIdentity(catalog(), path, force);
    } catch (const std::exception &error) {
        qDebug().noquote()
            << QStringLiteral("PHOTO IDENTITY: could not fingerprint %1: %2").arg(path, errorText(error));
    }
}

// ---- zoom ----

QString PhotoDetailState::zoomLabel() const
{
    // Rounded to whole percent: 1.256 gives 125.6 and shows as 126%.
    return QString::number(std::lround(m_photoZoom * 100)) + QLatin1Char('%');
}

void PhotoDetailState::setPhotoZoom(double target)
{
    // The offset is passed on unchanged; setTransform drops it when the zoom is back at its
    // minimum.
    setTransform(std::clamp(target, kMinZoom, kMaxZoom), m_transformOffset);
}

void PhotoDetailState::fitPhotoToWindow()
{
    setTransform(1.0, QPointF());
}

void PhotoDetailState::setTransform(double scale, QPointF offset)
{
    // Clamped here too, since callers such as fitPhotoToWindow pass a scale that has not been
    // through setPhotoZoom.
    m_transformScale = std::clamp(scale, kMinZoom, kMaxZoom);
    // Back at full view the photo sits where it started: there is no panning to undo a shift.
    m_transformOffset = m_transformScale <= kMinZoom ? QPointF() : offset;
    // Panning alone does not rebuild the screen.
    const bool zoomed = std::abs(m_transformScale - m_photoZoom) > 0.001;
    // m_photoZoom moves only together with a reported change, so tiny steps add up instead of
    // getting lost. From 1.0, a scale of 1.0005 is held back, but 1.0015 is 0.0015 away from the
    // last reported value and goes through.
    if (zoomed)
        m_photoZoom = m_transformScale;
    // Sent for pans as well, so the picture follows each movement while the rest of the screen
    // waits for a real zoom.
    emit transformChanged();
    if (zoomed)
        emit changed();
}

// ---- stepping and leaving ----

void PhotoDetailState::move(int delta, std::function<void()> done)
{
    const int target = m_index + delta;
    // Stepping past either end does nothing, though done still runs: at index 4 of five photos, a
    // delta of 1 gives 5, which equals the size.
    if (target < 0 || target >= m_photos.size()) {
        if (done)
            done();
        return;
    }
    // The index changes before loadPhoto, which reads the path through photo(). done goes along
    // and runs when the new photo's load is over.
    const auto go = [this, target, done] {
        fitPhotoToWindow();
        m_index = target;
        emit changed();
        loadPhoto(done);
    };
    if (!hasPendingChanges()) {
        go();
        return;
    }
    // Only the catalog save holds the step; the file write goes on in the background.
    saveWorkingCopies(SaveReport::FileOutcome, [this, go, done](bool saved) {
        // When the save fails, or is refused because another one is running, the photo stays on
        // screen with its edits. done runs all the same.
        if (!saved || !m_open) {
            if (done)
                done();
            return;
        }
        go();
    });
}

void PhotoDetailState::saveAndExit()
{
    // A second call while leaving is ignored, and so is one during a save, which would be refused
    // in saveWorkingCopies anyway.
    if (m_exiting || m_saving)
        return;
    m_exiting = true;
    // Failures from before this attempt no longer count; only writes that come back from now on
    // can hold it.
    m_fileWriteFailed = false;
    // Leaving waits for the file writes, and stays when one of them failed (its message shows).
    const auto leave = [self = QPointer<PhotoDetailState>(this)] {
        // Waiting for the writes can outlast the state, so the pointer is tested here and again
        // when the wait is over.
        if (!self)
            return;
        self->whenFileWritesDone([self] {
            if (!self)
                return;
            // The screen stays open and can be left by trying again: the next attempt clears the
            // flag first, so a write that failed once does not block leaving for good.
            if (self->m_fileWriteFailed) {
                self->m_exiting = false;
                emit self->changed();
                return;
            }
            self->finishExit();
        });
    };
    if (!hasPendingChanges()) {
        leave();
        return;
    }
    emit changed();
    // On failure the edits stay in their fields and the exit is called off; the save has already
    // sent the message.
    save(false, [this, leave](bool saved) {
        if (!saved) {
            m_exiting = false;
            emit changed();
            return;
        }
        leave();
    });
}

void PhotoDetailState::finishExit()
{
    if (m_open) {
        // Set before closeRequested, so a listener that closes the screen right away already finds
        // it allowed.
        m_allowPop = true;
        emit changed();
        emit closeRequested();
    }
    m_exiting = false;
}

void PhotoDetailState::moveToTrash()
{
    // The file is not moved away under a write of it.
    if (writingFile()) {
        // Starts over from the top instead of moving directly, so a write queued in the meantime
        // is waited for as well.
        whenFileWritesDone([self = QPointer<PhotoDetailState>(this)] {
            if (self && self->m_open)
                self->moveToTrash();
        });
        return;
    }
    // A callback from the screen's opener goes first; the state's own trash move is used only
    // without one.
    if (!m_onTrashPhoto) {
        moveToOwnTrash();
        return;
    }
    // When nothing was moved the screen stays open, without a message from here.
    m_onTrashPhoto(photo(), [self = QPointer<PhotoDetailState>(this)](bool moved) {
        if (!self || !moved || !self->m_open)
            return;
        self->m_allowPop = true;
        emit self->changed();
        emit self->closeRequested();
    });
}

void PhotoDetailState::moveToOwnTrash()
{
    // A copy, because the question stays open for a while and the answer must apply to the photo
    // it was asked about, even if photo() has changed by then.
    const CofraPhoto shown = photo();
    if (!QFileInfo(shown.filePath).isFile()) {
        emit message(QStringLiteral("The source photo could not be found."));
        return;
    }
    if (!m_prompts)
        return;
    // The question the photo library asks, and its Photo Trash.
    const PhotoTrashPrompts::Question question = photo_trash_texts::moveOne(shown.fileName);
    m_prompts->confirm(question.title, question.text, question.confirmLabel,
                       [self = QPointer<PhotoDetailState>(this), shown](bool yes) {
                           if (!self || !yes || !self->m_open)
                               return;
                           // The move runs right in this handler, so its exception can be caught
                           // here. On failure the message is sent and the screen stays open.
                           try {
                               // The photo library's own move: its index row goes in the step that confirms it.
                               PhotoTrashMoves::moveOneToPhotoTrash(DatabaseHelper::instance(), shown);
                           } catch (const std::exception &error) {
                               emit self->message(
                                   QStringLiteral("Keldmark Veyra could not move this source file. The source may be "
                                                  "read-only or unavailable.\n%1")
                                       .arg(QString::fromUtf8(error.what())));
                               return;
                           }
                           emit self->message(QStringLiteral("%1 moved to Photo Trash. The original location was "
                                                             "saved for restoration.")
                                                  .arg(shown.fileName));
                           self->m_allowPop = true;
                           emit self->changed();
                           emit self->closeRequested();
                       });
}

void PhotoDetailState::reloadKeepingEdits(std::function<void()> done)
{
    // Without edits the load can start at once; otherwise they are saved first, because finishLoad
    // overwrites all working copies.
    if (!hasPendingChanges()) {
        loadPhoto(std::move(done));
        return;
    }
    save(false, [self = QPointer<PhotoDetailState>(this), done](bool saved) {
        // After a failed save the reload is given up, since it would put the stored values over
        // the unsaved ones. done still runs.
        if (self && saved && self->m_open) {
            self->loadPhoto(done);
            return;
        }
        if (done)
            done();
    });
}

void PhotoDetailState::setFamilyPeople(const QList<FamilyPerson> &people)
{
    m_familyPeople = people;
    emit changed();
}

void PhotoDetailState::raiseImageRevision()
{
    ++m_imageRevision;
    emit changed();
}

// ---- faces and identities ----

void PhotoDetailState::identifyFace(const DetectedFaceRecord &face)
{
    // A face without an id has no catalog row that the choice could be applied to.
    if (!m_prompts || !face.id)
        return;
    // The names on this photo come first, followed by those of confirmed faces elsewhere.
    QStringList known = m_people;
    for (const DetectedFaceRecord &confirmed : m_confirmedFaces) {
        const QString name = confirmed.personName.trimmed();
        if (!name.isEmpty() && !known.contains(name))
            known.append(name);
    }
    // The loop above tests only the names it adds, so repeats already in m_people are taken out
    // here, keeping the first of each.
    QStringList distinct;
    for (const QString &name : known)
        if (!distinct.contains(name))
            distinct.append(name);
    m_prompts->pickIdentity(
        distinct, face, [self = QPointer<PhotoDetailState>(this), face](std::optional<PersonIdentitySelection> choice) {
            // Dismissing the picker gives no choice, and nothing is changed.
            if (!self || !choice)
                return;
            const PersonIdentitySelection selection = *choice;
            async::run(
                self, [face, selection] { person_identity::applyToFace(catalog(), face, selection); },
                [self, selection] {
                    if (!self->m_open)
                        return;
                    // The faces are read again from the catalog. Pending edits are saved first, so
                    // naming a face does not cost the user any text.
                    self->reloadKeepingEdits();
                    emit self->message((selection.familyPersonId ? QStringLiteral("Face linked to ")
                                                                 : QStringLiteral("Face identified as "))
                                       + selection.name + QLatin1Char('.'));
                },
                [](std::exception_ptr error) {
                    qWarning().noquote() << "PHOTO DETAIL: the face could not be identified:" << errorText(error);
                });
        });
}

void PhotoDetailState::changeFacePerson(const DetectedFaceRecord &face)
{
    if (!m_prompts || !face.id)
        return;
    // Copied for the closing message, which is sent after the face has its new name.
    const QString oldName = face.personName;
    m_prompts->askCorrectPerson(
        oldName, m_peopleSuggestions,
        [self = QPointer<PhotoDetailState>(this), id = *face.id, oldName](std::optional<QString> answer) {
            // A blank answer is treated like a cancelled dialog, so a confirmed face cannot lose
            // its name this way.
            if (!self || !answer || answer->trimmed().isEmpty())
                return;
            const QString newName = answer->trimmed();
            async::run(
                self, [id, newName] { catalog_edits::reassignConfirmedFace(catalog(), id, newName); },
                [self, oldName, newName] {
                    if (!self->m_open)
                        return;
                    self->reloadKeepingEdits();
                    emit self->message(QStringLiteral("Face changed from %1 to %2.").arg(oldName, newName));
                },
                [](std::exception_ptr error) {
                    qWarning().noquote() << "PHOTO DETAIL: the face could not be changed:" << errorText(error);
                });
        });
}

void PhotoDetailState::markFaceUnidentified(const DetectedFaceRecord &face)
{
    if (!m_prompts || !face.id)
        return;
    const QString name = face.personName;
    m_prompts->confirm(
        QStringLiteral("Mark face unidentified?"),
        QStringLiteral("Keldmark Veyra will stop treating this face as \"%1\". The face will return to Unidentified "
                       "Faces for review. The original photo will not be deleted.")
            .arg(name),
        QStringLiteral("Mark Unidentified"),
        [self = QPointer<PhotoDetailState>(this), id = *face.id, path = face.photoFilePath, name](bool accepted) {
            if (!self || !accepted)
                return;
            // A copy without this face; m_namedFaces takes it over only when the catalog change
            // has succeeded.
            QList<DetectedFaceRecord> remaining = self->m_namedFaces;
            remaining.removeIf([id](const DetectedFaceRecord &face) { return face.id == id; });
            // With two faces named "Anna", clearing one leaves the other, and the name stays on
            // the photo. With a single one, the name goes too.
            const bool stillNamed = std::any_of(remaining.begin(), remaining.end(),
                                                [&](const DetectedFaceRecord &face) {
                                                    return face.personName == name;
                                                });
            // When no other face keeps the name, it leaves the record, saved and journalled
            // in the same transaction as the face.
            std::optional<PhotoCatalogMetadata> record;
            QStringList changedFields;
            if (!stillNamed) {
                // The name is taken out only long enough to build the record, then the list is put
                // back, so a failed write leaves the copies as they were. Other unsaved edits are
                // part of this record and are stored with it.
                const QStringList people = self->m_people;
                self->m_people.removeOne(name);
                record = self->currentCatalogMetadata();
                changedFields = self->changedMetadataFields(*record);
                self->m_people = people;
            }
            async::run(
                self,
                [id, path, record, changedFields] {
                    catalog_edits::PhotoRecordEditOptions options;
                    options.changedFields = changedFields;
                    const catalog_edits::UnidentifiedFaceEdit edit = catalog_edits::markFaceUnidentifiedWithRecord(
                        catalog(), {id, path}, record, options);
                    // Without a stored record the handler leaves the people and the stored copy
                    // alone and only updates the faces.
                    return edit.record
                               ? std::optional<SavedRecord>(SavedRecord{edit.record->stored, !changedFields.isEmpty()})
                               : std::nullopt;
                },
                [self, remaining, name](std::optional<SavedRecord> saved) {
                    // The name is removed from the list as it is now, not from the earlier copy,
                    // so a person added during the write stays.
                    if (saved) {
                        self->m_people.removeOne(name);
                        self->m_catalogMetadata = saved->record;
                    }
                    if (!self->m_open)
                        return;
                    self->m_namedFaces = remaining;
                    emit self->changed();
                    emit self->message(name + QStringLiteral(" was removed from this face. It is unidentified again."));
                },
                [](std::exception_ptr error) {
                    qWarning().noquote() << "PHOTO DETAIL: the face could not be cleared:" << errorText(error);
                });
        });
}

void PhotoDetailState::removeIdentityFromPhoto(const PersonIdentityLabel &label)
{
    if (!m_prompts)
        return;
    const QString name = label.name.trimmed();
    // Decides both the wording and the matching: a label with an id stands for a Family Tree
    // person, one without it is just a name.
    const std::optional<qint64> id = label.familyPersonId;
    const QString text =
        id ? QStringLiteral("Remove %1 from this photo? This will not delete %1 from your Family Tree. Any face in "
                            "this photo assigned to this person will return to Needs Identification.")
                 .arg(name)
           : QStringLiteral("Remove %1 from this photo? Any face in this photo assigned to this person will return "
                            "to Needs Identification.")
                 .arg(name);
    m_prompts->confirm(
        QStringLiteral("Remove person from this photo?"), text, QStringLiteral("Remove from Photo"),
        [self = QPointer<PhotoDetailState>(this), name, id](bool accepted) {
            if (!self || !accepted)
                return;
            // Without an id the names are compared ignoring case. With one, each text is resolved
            // through the aliases and the family people, so a differently written name goes too
            // when it leads to the same person.
            const auto belongs = [self, name, id](const QString &text) {
                if (text.trimmed().isEmpty())
                    return false;
                if (!id)
                    return text.trimmed().toLower() == name.toLower();
                return people_identity::familyIdForName(text, self->m_personAliases, self->m_familyPeople) == id;
            };
            // The catalog gets the faces by id, so those without one are passed over.
            QList<qint64> faceIds;
            for (const DetectedFaceRecord &face : self->m_namedFaces)
                if (face.id && belongs(face.personName))
                    faceIds.append(*face.id);
            // Done before the record is built, so both the record and its changed fields already
            // lack the person.
            self->m_people.removeIf(belongs);
            // The tree people who stay linked: with 3, 7 and 9 on the photo, removing 7 keeps 3
            // and 9.
            QList<qint64> keptPeople;
            if (id)
                for (const FamilyPerson &person : self->m_familyPeople)
                    if (person.id && person.id != id)
                        keptPeople.append(*person.id);
            const PhotoCatalogMetadata record = self->currentCatalogMetadata();
            const QStringList changed = self->changedMetadataFields(record);
            const bool unlink = id.has_value();
            async::run(
                self,
                [faceIds, keptPeople, unlink, record, changed] {
                    catalog_edits::RemovePersonFromPhotoOptions options;
                    options.faceIds = faceIds;
                    // Set only for a tree person. An empty list then says that the last linked
                    // person was removed, whereas for a plain name the option keeps its default.
                    if (unlink)
                        options.keptTreePeople = keptPeople;
                    options.record.changedFields = changed;
                    const catalog_edits::PhotoRecordEdit edit = catalog_edits::removePersonFromPhoto(catalog(), record,
                                                                                                     options);
                    return SavedRecord{edit.stored, !changed.isEmpty()};
                },
                [self, name, cleared = !faceIds.isEmpty()](SavedRecord saved) {
                    self->m_catalogMetadata = saved.record;
                    if (!self->m_open)
                        return;
                    // A direct load is enough here, because the stored record already carried the
                    // edits that were pending when the user confirmed.
                    self->loadPhoto();
                    QString text = name + QStringLiteral(" was removed from this photo. ");
                    if (cleared)
                        text += QStringLiteral("Its face is back in Needs Identification. ");
                    text += QStringLiteral("The Family Tree person was not deleted.");
                    emit self->message(text);
                },
                [](std::exception_ptr error) {
                    qWarning().noquote() << "PHOTO DETAIL: the person could not be removed:" << errorText(error);
                });
        });
}
