/*
 * Checks how a batch edit gets from the form to the database, at three levels: the free batch_edit
 * functions, the location store by itself, and BatchEditState as a whole. A state test queues its
 * answers, builds an editor over invented paths, waits until it has loaded, sets the fields and
 * applies. It then reads the records, settings and journal calls back, not just the editor's own
 * state. The clock is fixed so that stored times can be compared exactly. Each test gets a new
 * home, and pending work is settled before the clock and the home are taken away.
 */
#include "core/clock.h"
#include "core/json.h"
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_location_assignment_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "screens/batch_editor/batch_edit_apply.h"
#include "screens/batch_editor/batch_edit_state.h"
#include "services/geocoding_client.h"
#include "support/fake_http_server.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <deque>

namespace {

constexpr qint64 kNow = 1'750'000'000'000;

// Answers the editor's questions from queues and notes what was asked.
class FakePrompts : public BatchEditPrompts {
public:
    bool bulkAnswer = true;
    QList<int> bulkAsked;
    // An entry without a value stands for a cancelled question. Entries must be queued before the
    // call that asks for them.
    std::deque<std::optional<FamilyPerson>> people;
    QStringList personTitles;
    std::deque<std::optional<QString>> photosNames;
    QStringList photosNameAsked;
    std::deque<std::optional<QString>> renames;
    std::deque<std::optional<QString>> identified;
    QList<QList<IdentifiedRow>> identifiedAsked;
    std::deque<std::optional<qint64>> faces;
    QList<batch_edit::FaceOffer> offers;

    bool confirmBulkUpdate(int count) override
    {
        bulkAsked.append(count);
        return bulkAnswer;
    }
    std::optional<FamilyPerson> chooseFamilyPerson(const QString &title, const QList<FamilyPerson> &, bool) override
    {
        personTitles.append(title);
        return take(people);
    }
    std::optional<QString> askPhotosName(const FamilyPerson &, const QString &name) override
    {
        photosNameAsked.append(name);
        return take(photosNames);
    }
    std::optional<QString> askRenamedName(const QString &) override { return take(renames); }
    std::optional<QString> chooseIdentifiedPerson(const QList<IdentifiedRow> &rows) override
    {
        identifiedAsked.append(rows);
        return take(identified);
    }
    std::optional<qint64> chooseFace(const batch_edit::FaceOffer &offer) override
    {
        offers.append(offer);
        return take(faces);
    }

private:
    // Answers come out in the order they were queued. T is an optional in each use here, so an
    // empty queue gives nullopt: a question the test did not expect reads as cancelled and does
    // not block.
    template <typename T>
    static T take(std::deque<T> &queue)
    {
        if (queue.empty())
            return T();
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

// The journal calls of the editor, from any thread.
struct Journal {
    // Guards the list because the journal may be called from a worker thread while a test reads
    // it. A QMutex cannot be copied, which is why init() empties the list and does not assign a
    // new Journal as it does with the prompts.
    QMutex mutex;
    QList<QPair<QStringList, QString>> calls;

    // The journal function captures this object, so it must outlive the work the editor starts; as
    // a member of the test class it outlives even an editor closed early. With no geocode function
    // given, lookups go to the real geocoding client, which one test points at a local server.
    BatchEditServices services(std::function<std::optional<MapCoordinates>(const QString &)> geocode = {})
    {
        return BatchEditServices{std::move(geocode), [this](const QStringList &fields, const QString &path) {
                                     QMutexLocker lock(&mutex);
                                     calls.append({fields, path});
                                 }};
    }
    // Gives a copy made under the lock, so a test can go through it freely. The list itself is not
    // emptied; a test that wants to see just its next apply has to clear it first.
    QList<QPair<QStringList, QString>> taken()
    {
        QMutexLocker lock(&mutex);
        return calls;
    }
};

DatabaseHelper &db()
{
    return DatabaseHelper::instance();
}

// Builds paths like "/photos/p0007.jpg" for index 7, with no files behind them. The same index
// always gives the same path, so photos(1).first() is also the first photo of a larger selection,
// which the tests use to look records up.
QList<CofraPhoto> photos(int count)
{
    QList<CofraPhoto> list;
    for (int i = 0; i < count; ++i) {
        CofraPhoto photo;
        photo.filePath = QStringLiteral("/photos/p%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        photo.fileName = photo.filePath.section(u'/', -1);
        list.append(photo);
    }
    return list;
}

// Reads through a new store, so the tests see what was saved and not what an editor holds in
// memory.
PhotoCatalogMetadata record(const QString &path)
{
    return PhotoMetadataStore(db()).getPhotoCatalogMetadata(path);
}

qint64 person(const QString &first, const QString &last, const QString &birth = {})
{
    FamilyPerson p;
    p.firstName = first;
    p.lastName = last;
    p.birthDate = birth;
    return FamilyTreeStore(db()).insertFamilyPerson(p);
}

// Stores the faces of one photo and reads them back, because the ids that the face calls need
// exist only in the stored records.
QList<DetectedFaceRecord> storeFaces(const QString &path, int count)
{
    QList<DetectedFaceRecord> faces;
    for (int i = 0; i < count; ++i) {
        DetectedFaceRecord face;
        face.photoFilePath = path;
        face.faceIndex = i;
        face.boxWidth = face.boxHeight = 50;
        faces.append(face);
    }
    FaceScanStore(db()).replaceFacesForPhotos({path}, faces);
    return FaceStore(db()).getFacesForPhotoPaths({path});
}

// The table name is put into the text because SQL cannot bind an identifier as a parameter.
// COUNT(*) gives one row even for an empty table, so first() has something to read.
int rows(const QString &table)
{
    return int(db().rawQuery(QStringLiteral("SELECT COUNT(*) AS n FROM %1").arg(table)).first().integer(u"n"));
}

} // namespace

class TestBatchEditState : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    FakePrompts m_prompts;
    Journal m_journal;

    std::unique_ptr<BatchEditState> editor(int count, BatchEditServices services)
    {
        auto state = std::make_unique<BatchEditState>(photos(count), &m_prompts, std::move(services));
        // Connected before start(), so a signal sent during that call is counted as well.
        QSignalSpy loaded(state.get(), &BatchEditState::loaded);
        state->start();
        // The QTRY macros leave with a plain return on failure, which would not compile in a
        // function that returns a value. The lambda gives them a void function to leave.
        [&] { QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 1, 20000); }();
        return state;
    }
    std::unique_ptr<BatchEditState> editor(int count) { return editor(count, m_journal.services()); }

    // Applies and waits for the outcome: true when the editor finished, the messages.
    static std::pair<bool, QStringList> apply(BatchEditState &state)
    {
        QSignalSpy finished(&state, &BatchEditState::finished);
        QSignalSpy messages(&state, &BatchEditState::message);
        state.applyChanges();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!state.applying(), 20000); }();
        // The applying flag can drop before queued signals have been delivered, so the events are
        // worked off before the spies are read.
        settle();
        QStringList texts;
        for (const auto &args : messages)
            texts.append(args.first().toString());
        // True needs exactly one finished signal carrying true. An apply that is refused,
        // cancelled or stopped by an error therefore counts as false, and the messages tell which
        // it was.
        return {finished.count() == 1 && finished.first().first().toBool(), texts};
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_prompts = FakePrompts();
        m_journal.calls.clear();
        // The clock function returns kNow times 1000 while stored times are compared with kNow
        // itself: the clock runs in microseconds, the records in milliseconds.
        Clock::setForTesting([] { return kNow * 1000; });
    }
    void cleanup()
    {
        // Settling comes first so that late work still sees the fixed clock and an existing home.
        settle();
        Clock::setForTesting({});
        m_home.reset();
    }

    void storesTheDateOfEachType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored");
        // The outer spaces are cut before "c. " goes in front, so " 1950 " becomes "c. 1950".
        QTest::newRow("approximate") << "Approximate"
                                     << " 1950 "
                                     << "c. 1950";
        QTest::newRow("approximate empty") << "Approximate"
                                           << ""
                                           << "";
        QTest::newRow("decade") << "Decade"
                                << "1950"
                                << "1950s";
        // A decade that already ends in "s" gets no second one.
        QTest::newRow("decade with s") << "Decade"
                                       << "1950s"
                                       << "1950s";
        QTest::newRow("unknown ignores the text") << "Unknown"
                                                  << "1950"
                                                  << "Unknown";
        // Exact text is stored without a calendar check, even with a month 13 and a day 40.
        QTest::newRow("exact as typed") << "Exact"
                                        << "1950.13.40"
                                        << "1950.13.40";
    }
    void storesTheDateOfEachType()
    {
        QFETCH(QString, type);
        QFETCH(QString, text);
        QFETCH(QString, stored);
        QCOMPARE(batch_edit::storedDate(type, text), stored);
    }

    // Only a date the user gave is confirmed: "Unknown" and a removed date are stored as
    // unconfirmed, with no confirmation time and no source.
    void confirmsOnlyAGivenDate_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("approximate") << "Approximate" << false << "c. 1950" << true;
        QTest::newRow("unknown") << "Unknown" << false << "Unknown" << false;
        // The form still holds the text "1950" in this row, so it also shows that removing wins
        // over typed text.
        QTest::newRow("removed") << "Exact" << true << "" << false;
    }
    void confirmsOnlyAGivenDate()
    {
        QFETCH(QString, type);
        QFETCH(bool, remove);
        QFETCH(QString, stored);
        QFETCH(bool, confirmed);
        batch_edit::Form form;
        form.applyDate = true;
        form.removeDate = remove;
        form.dateCertainty = type;
        form.dateText = QStringLiteral("1950");
        const batch_edit::Plan plan = batch_edit::plan(form, kNow);
        // The old record is already confirmed, with the time 5. The unconfirmed rows can pass only
        // if the edit resets the status and the time; carrying the old values over would fail.
        PhotoCatalogMetadata before(QStringLiteral("/photos/a.jpg"));
        before.dateStatus = QStringLiteral("confirmed");
        before.dateConfirmedAtMilliseconds = 5;
        const PhotoCatalogMetadata record = batch_edit::batchRecord(form, plan, before.filePath, &before);
        QCOMPARE(record.approximateDate, stored);
        QCOMPARE(record.dateStatus, confirmed ? QStringLiteral("confirmed") : QStringLiteral("unconfirmed"));
        QCOMPARE(record.dateConfirmedAtMilliseconds, confirmed ? kNow : qint64(0));
        QCOMPARE(record.dateSource, confirmed ? QStringLiteral("batch_edit") : QString());
    }

    void splitsCommaListsKeepingCaseVariants()
    {
        // The pieces are trimmed, the blank one is dropped and the second "Ada" is a duplicate,
        // while "ada" stays because duplicates are compared with case. Taking a name out ignores
        // case instead, so "ada" removes both "Ada" and "ADA".
        QCOMPARE(batch_edit::commaList(QStringLiteral(" Ada, ,ada,Ada , Bo")),
                 (QStringList{QStringLiteral("Ada"), QStringLiteral("ada"), QStringLiteral("Bo")}));
        QCOMPARE(batch_edit::peopleTextWithout(QStringLiteral("Ada, ADA, Bo"), QStringLiteral("ada")),
                 QStringLiteral("Bo"));
    }

    void suggestsKnownLocations()
    {
        QList<PhotoCatalogMetadata> records;
        // Three spellings of Paris collapse into the first one, and the texts that are coordinates
        // are left out. "38th Street, Chicago" shows that starting with a number is not enough to
        // be taken for coordinates.
        for (const char *location :
             {"Paris", "paris ", "PARIS", "GPS: 38.1, -88.9", "38.12345, -88.91", "+33.86, 151.21",
              "[41, 52, 21] N, [87, 37, 40] W", "38th Street, Chicago", "altona", "Zurich", ""}) {
            PhotoCatalogMetadata r(QStringLiteral("/x/%1").arg(records.size()));
            r.location = QString::fromUtf8(location);
            records.append(r);
        }
        const QStringList known = batch_edit::knownLocations(records);
        // The order is by character code: the digit first, then the capitals, and "altona" after
        // "Zurich".
        QCOMPARE(known, (QStringList{QStringLiteral("38th Street, Chicago"), QStringLiteral("Paris"),
                                     QStringLiteral("Zurich"), QStringLiteral("altona")}));
        // The typed text is trimmed and matched without case anywhere in the name: " AR " finds
        // the "ar" inside "Paris". Blank text gives no suggestions instead of the whole list.
        QCOMPARE(batch_edit::locationSuggestions(known, QStringLiteral(" AR ")), QStringList{QStringLiteral("Paris")});
        QVERIFY(batch_edit::locationSuggestions(known, QStringLiteral("  ")).isEmpty());
    }

    void appliesAnApproximateDateAsConfirmed()
    {
        // The first photo has a full record and the second has none, so one apply covers both
        // updating and creating. The fields set here must come back unchanged unless they belong
        // to the date.
        PhotoCatalogMetadata before(photos(1).first().filePath);
        before.backWriting = QStringLiteral("To Mara");
        before.notes = QStringLiteral("box 3");
        before.dateTakenEvidence = QStringLiteral("1951:01:01");
        before.inferredDateStart = QStringLiteral("1949");
        before.inferredDateEnd = QStringLiteral("1952");
        before.inferredDateConfidence = 60;
        before.people = {QStringLiteral("Ada")};
        PhotoMetadataStore(db()).savePhotoCatalogMetadata(before);

        auto state = editor(2);
        state->setApply(BatchEditState::Field::Date, true);
        state->setDateCertainty(QStringLiteral("Approximate"));
        state->setDateText(QStringLiteral("1950"));
        const auto [done, messages] = apply(*state);
        QVERIFY2(done, qPrintable(messages.join(u'\n')));

        const PhotoCatalogMetadata after = record(before.filePath);
        QCOMPARE(after.approximateDate, QStringLiteral("c. 1950"));
        QCOMPARE(after.dateStatus, QStringLiteral("confirmed"));
        QCOMPARE(after.dateSource, QStringLiteral("batch_edit"));
        QCOMPARE(after.dateConfirmedAtMilliseconds, kNow);
        QCOMPARE(after.backWriting, before.backWriting);
        QCOMPARE(after.notes, before.notes);
        QCOMPARE(after.dateTakenEvidence, before.dateTakenEvidence);
        QCOMPARE(after.inferredDateStart, before.inferredDateStart);
        QCOMPARE(after.inferredDateConfidence, before.inferredDateConfidence);
        QCOMPARE(after.people, before.people);
        // A photo without a record gets one with only the applied values.
        const PhotoCatalogMetadata fresh = record(photos(2).last().filePath);
        QCOMPARE(fresh.approximateDate, QStringLiteral("c. 1950"));
        QVERIFY(fresh.people.isEmpty());

        const auto calls = m_journal.taken();
        // One journal call per photo, naming just the applied field. The last call is for the
        // second photo, so the calls follow the order of the selection.
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.first().first, QStringList{QStringLiteral("Date")});
        QCOMPARE(calls.last().second, photos(2).last().filePath);
    }

    void addsPeopleAndTagsAndClearsWithRemoveCurrent()
    {
        PhotoCatalogMetadata before(photos(1).first().filePath);
        before.people = {QStringLiteral("Ada")};
        // The same tag is stored twice on purpose; after the apply it is expected once.
        before.tags = {QStringLiteral("Beach"), QStringLiteral("Beach")};
        before.description = QStringLiteral("old");
        PhotoMetadataStore(db()).savePhotoCatalogMetadata(before);

        auto state = editor(1);
        state->setApply(BatchEditState::Field::People, true);
        // Names are added behind the existing ones and exact duplicates are skipped: Ada plus "Bo,
        // Ada, bo" gives Ada, Bo, bo.
        state->setPeopleText(QStringLiteral("Bo, Ada, bo"));
        state->setApply(BatchEditState::Field::Tags, true); // empty text: tags unchanged
        state->setApply(BatchEditState::Field::Description, true);
        state->setRemoveCurrent(BatchEditState::Field::Description, true);
        // Remove current takes precedence, so this text must not reach the record.
        state->setDescriptionText(QStringLiteral("ignored"));
        QVERIFY(apply(*state).first);
        PhotoCatalogMetadata after = record(before.filePath);
        QCOMPARE(after.people, (QStringList{QStringLiteral("Ada"), QStringLiteral("Bo"), QStringLiteral("bo")}));
        QCOMPARE(after.tags, QStringList{QStringLiteral("Beach")});
        QCOMPARE(after.description, QString());
        // Tags was checked but had no text, so it changed nothing and is missing from the
        // journal's fields.
        QCOMPARE(m_journal.taken().first().first,
                 (QStringList{QStringLiteral("People"), QStringLiteral("Description")}));

        // Cleared so that first() below belongs to the second apply. The old value would otherwise
        // be compared, since calls are appended.
        m_journal.calls.clear();
        auto clearing = editor(1);
        clearing->setApply(BatchEditState::Field::People, true);
        clearing->setRemoveCurrent(BatchEditState::Field::People, true);
        clearing->setPeopleText(QStringLiteral("Cy"));
        QVERIFY(apply(*clearing).first);
        QVERIFY(record(before.filePath).people.isEmpty());
        QCOMPARE(m_journal.taken().first().first, QStringList{QStringLiteral("People")});
        QVERIFY(m_prompts.offers.isEmpty());
    }

    // With no field checked the apply ends before anything is written: one message, no success and
    // an empty table.
    void nothingCheckedAppliesNothing()
    {
        auto state = editor(1);
        const auto [done, messages] = apply(*state);
        QVERIFY(!done);
        QCOMPARE(messages, QStringList{QStringLiteral("Choose at least one field to apply.")});
        QCOMPARE(rows(QStringLiteral("photo_catalog_metadata")), 0);
    }

    void asksAboveOneHundredPhotos_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<int>("written");
        // The question comes above 100, not at 100. The answer queued here is "no", so asking by
        // mistake would write nothing and the expected 100 rows would be missing.
        QTest::newRow("100: no question") << 100 << false << false << 100;
        QTest::newRow("101: asked, yes") << 101 << true << true << 101;
        QTest::newRow("101: asked, cancelled") << 101 << false << true << 0;
    }
    void asksAboveOneHundredPhotos()
    {
        QFETCH(int, count);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(int, written);
        m_prompts.bulkAnswer = answer;
        auto state = editor(count);
        state->setApply(BatchEditState::Field::Tags, true);
        state->setTagsText(QStringLiteral("Family"));
        // A cancelled question writes no records and makes no journal calls, so one number covers
        // the result, the table and the journal.
        QCOMPARE(apply(*state).first, written > 0);
        QCOMPARE(m_prompts.bulkAsked, asked ? QList<int>{count} : QList<int>{});
        QCOMPARE(rows(QStringLiteral("photo_catalog_metadata")), written);
        QCOMPARE(m_journal.taken().size(), written);
    }

    void aFailingSecondChunkKeepsTheFirst()
    {
        const QList<CofraPhoto> selected = photos(300);
        // Records are saved in chunks of 250, so index 260 lies in the second one. The trigger
        // refuses that single insert and the chunk is undone as a whole: photos 250 to 259 are not
        // kept either, and exactly 250 rows remain.
        db().execute(QStringLiteral("CREATE TRIGGER fail_second_chunk BEFORE INSERT ON photo_catalog_metadata "
                                    "WHEN NEW.file_path = '%1' BEGIN SELECT RAISE(ABORT, 'disk is full'); END")
                         .arg(selected.at(260).filePath));
        auto state = editor(300);
        QList<int> progress;
        // The changed signal may come several times with the same count, so a number is noted only
        // when it differs from the last. The two values left are 0 at the start and 250 after the
        // first chunk.
        connect(state.get(), &BatchEditState::changed, this, [&] {
            if (state->applying() && (progress.isEmpty() || progress.last() != state->appliedCount()))
                progress.append(state->appliedCount());
        });
        state->setApply(BatchEditState::Field::Location, true);
        state->setLocationText(QStringLiteral("Cocoa Beach"));
        const auto [done, messages] = apply(*state);
        QVERIFY(!done);
        QCOMPARE(progress, (QList<int>{0, 250}));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QStringLiteral("Batch edit stopped after 250 photos: ")),
                 qPrintable(messages.first()));
        QVERIFY(messages.first().contains(QStringLiteral("disk is full")));
        QVERIFY(messages.first().endsWith(QStringLiteral(". The photo files were not updated.")));
        QCOMPARE(rows(QStringLiteral("photo_catalog_metadata")), 250);
        // Nothing after the save ran: no placements, no confirmed set, no journal.
        QVERIFY(!db().getSetting(QStringLiteral("photo_assigned_map_locations")));
        QVERIFY(!db().getSetting(QStringLiteral("photo_confirmed_location_paths")));
        QVERIFY(m_journal.taken().isEmpty());
        QVERIFY(!state->applying());
    }

    void placesCocoaBeachWithoutAsking()
    {
        // An entry from earlier work, for a photo outside the selection. Applying and clearing
        // must both leave it in the set.
        db().setSetting(QStringLiteral("photo_confirmed_location_paths"), QStringLiteral(R"(["/other.jpg"])"));
        PhotoCatalogMetadata before(photos(1).first().filePath);
        before.location = QStringLiteral("Orlando");
        PhotoMetadataStore(db()).savePhotoCatalogMetadata(before);
        int geocoded = 0;
        // Finds nothing on purpose: if the editor asked it for this place, the apply would stop
        // with an error as well as raising the counter.
        auto state = editor(2, m_journal.services([&geocoded](const QString &) {
            ++geocoded;
            return std::optional<MapCoordinates>();
        }));
        state->setApply(BatchEditState::Field::Location, true);
        state->setLocationText(QStringLiteral(" Cocoa Beach, FL "));
        QVERIFY(apply(*state).first);
        QCOMPARE(geocoded, 0);

        const QString path = before.filePath;
        QCOMPARE(record(path).location, QStringLiteral("Cocoa Beach, FL"));
        const Json placements = json::object(*db().getSetting(QStringLiteral("photo_assigned_map_locations")));
        QCOMPARE(placements.size(), std::size_t(2));
        QCOMPARE(json::compact(placements[path.toStdString()]),
                 QStringLiteral(R"({"label":"Cocoa Beach, FL","latitude":28.32,"longitude":-80.6076})"));
        const SqlRow location =
            db().rawQuery(QStringLiteral("SELECT * FROM photo_location_records WHERE file_path = ?"), {path}).first();
        QCOMPARE(location.real(u"assigned_latitude"), 28.32);
        QCOMPARE(location.text(u"assignment_source"), QStringLiteral("batch_edit"));
        QCOMPARE(location.text(u"assignment_status"), QStringLiteral("confirmed"));
        const SqlRows history = db().rawQuery(
            QStringLiteral("SELECT * FROM photo_evidence_history WHERE file_path = ? AND action = 'batch_edit'"),
            {path});
        QCOMPARE(history.size(), 1);
        // The batch id is built from the time of the apply, which the fixed clock makes
        // predictable.
        QCOMPARE(history.first().text(u"batch_id"), QStringLiteral("batch_location_%1").arg(kNow));
        // The history keeps the state before the change: the old label "Orlando", and null because
        // the photo had no placement yet.
        QCOMPARE(history.first().text(u"before_json"),
                 QStringLiteral(R"({"catalog_label":"Orlando","map_assignment":null})"));
        // New paths are added behind the existing entry in the order of the selection.
        QCOMPARE(json::stringList(*db().getSetting(QStringLiteral("photo_confirmed_location_paths"))),
                 (QStringList{QStringLiteral("/other.jpg"), path, photos(2).last().filePath}));

        // Remove current: placements gone, records blanked, history after null, set left.
        auto clearing = editor(1, m_journal.services());
        clearing->setApply(BatchEditState::Field::Location, true);
        clearing->setRemoveCurrent(BatchEditState::Field::Location, true);
        QVERIFY(apply(*clearing).first);
        QCOMPARE(record(path).location, QString());
        const Json left = json::object(*db().getSetting(QStringLiteral("photo_assigned_map_locations")));
        QVERIFY(!left.contains(path.toStdString()));
        QCOMPARE(left.size(), std::size_t(1));
        const SqlRow cleared =
            db().rawQuery(QStringLiteral("SELECT * FROM photo_location_records WHERE file_path = ?"), {path}).first();
        // The row itself stays in the table; clearing sets its coordinates to null.
        QVERIFY(cleared.value(u"assigned_latitude").isNull());
        QCOMPARE(cleared.text(u"assigned_label"), QString());
        QCOMPARE(cleared.text(u"assignment_status"), QString());
        // Sorted by id because both applies run under the same fixed clock, so neither the time
        // nor the batch id could tell which came last.
        const SqlRows clearedHistory = db().rawQuery(
            QStringLiteral(
                "SELECT after_json FROM photo_evidence_history WHERE file_path = ? AND action = 'batch_edit' "
                "ORDER BY id"),
            {path});
        QCOMPARE(clearedHistory.last().text(u"after_json"),
                 QStringLiteral(R"({"catalog_label":"","map_assignment":null})"));
        QCOMPARE(json::stringList(*db().getSetting(QStringLiteral("photo_confirmed_location_paths"))),
                 (QStringList{QStringLiteral("/other.jpg"), photos(2).last().filePath}));
    }

    void theGeocodingServiceIsAskedOnlyForUnknownPlaces()
    {
        FakeHttpServer service;
        // Answers each request with 404, so a lookup that does reach the server fails, and the
        // list of requests shows whether one was made.
        service.setHandler([](const FakeHttpServer::Request &) { return FakeHttpServer::Answer{404, "[]"}; });
        // Points the geocoding client at the local server. This works because editor(1) passes no
        // geocode function of its own.
        PreferencesStore::instance().setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey), service.baseUrl());

        auto cocoaBeach = editor(1);
        cocoaBeach->setApply(BatchEditState::Field::Location, true);
        cocoaBeach->setLocationText(QStringLiteral("Cocoa Beach, FL"));
        QVERIFY(apply(*cocoaBeach).first);
        QVERIFY(service.requests().isEmpty());
        QVERIFY(db().getSetting(QStringLiteral("photo_assigned_map_locations")));

        // Removes what the first apply stored, so that the checks at the end speak for Atlantis
        // alone.
        db().execute(QStringLiteral("DELETE FROM app_settings"));
        db().execute(QStringLiteral("DELETE FROM photo_location_records"));
        auto atlantis = editor(1);
        atlantis->setApply(BatchEditState::Field::Location, true);
        atlantis->setLocationText(QStringLiteral("Atlantis"));
        const auto [done, messages] = apply(*atlantis);
        QVERIFY(!done);
        // One request only: the failed lookup is not repeated. The message counts one photo
        // because the location text is saved before the place is looked up.
        QCOMPARE(service.requests().size(), 1);
        QCOMPARE(service.requests().first().url.path(), QStringLiteral("/search"));
        QCOMPARE(messages, QStringList{QStringLiteral(
                               "Batch edit stopped after 1 photos: Location text saved, but map coordinates "
                               "could not be resolved for \"Atlantis\". Check internet access and try "
                               "again. The photo files were not updated.")});
        QVERIFY(!db().getSetting(QStringLiteral("photo_assigned_map_locations")));
        QCOMPARE(rows(QStringLiteral("photo_location_records")), 0);
    }

    void anUnresolvedPlaceStopsBeforeThePlacements()
    {
        auto state = editor(2, m_journal.services([](const QString &) { return std::optional<MapCoordinates>(); }));
        state->setApply(BatchEditState::Field::Location, true);
        // This name merely starts like the built-in place. It is not matched by its beginning, so
        // the geocoder is asked and finds nothing.
        state->setLocationText(QStringLiteral("Cocoa Beach Pier"));
        const auto [done, messages] = apply(*state);
        QVERIFY(!done);
        QCOMPARE(messages, QStringList{QStringLiteral(
                               "Batch edit stopped after 2 photos: Location text saved, but map coordinates "
                               "could not be resolved for \"Cocoa Beach Pier\". Check internet access "
                               "and try again. The photo files were not updated.")});
        // Shows the order of the steps: the text is saved first, then the place is resolved, and
        // only after that come the placements, the confirmed set and the journal. A failed lookup
        // leaves just the first step done.
        QCOMPARE(record(photos(1).first().filePath).location, QStringLiteral("Cocoa Beach Pier"));
        QVERIFY(!db().getSetting(QStringLiteral("photo_assigned_map_locations")));
        QCOMPARE(rows(QStringLiteral("photo_location_records")), 0);
        QVERIFY(!db().getSetting(QStringLiteral("photo_confirmed_location_paths")));
        QVERIFY(m_journal.taken().isEmpty());
    }

    void aFailureInsideTheLocationTransactionWritesNothing()
    {
        const QString unreadable = QStringLiteral("not json");
        db().setSetting(QStringLiteral("photo_assigned_map_locations"), unreadable);
        // The trigger fires for the second path, when the first one has already been handled. The
        // counts of zero below therefore need the work for "/a.jpg" to be rolled back too, and the
        // setting has to keep its old text.
        db().execute(QStringLiteral("CREATE TRIGGER fail_history BEFORE INSERT ON photo_evidence_history "
                                    "WHEN NEW.file_path = '/b.jpg' BEGIN SELECT RAISE(ABORT, 'no room'); END"));
        PhotoLocationAssignmentStore store(db());
        QVERIFY_THROWS_EXCEPTION(std::exception, store.saveBatchLocationMapAssignments(
                                                     {QStringLiteral("/a.jpg"), QStringLiteral("/b.jpg")},
                                                     QStringLiteral("Rome"), MapCoordinates{41.9, 12.5}, {}, kNow));
        QCOMPARE(*db().getSetting(QStringLiteral("photo_assigned_map_locations")), unreadable);
        QCOMPARE(rows(QStringLiteral("photo_location_records")), 0);
        QCOMPARE(rows(QStringLiteral("photo_evidence_history")), 0);

        // Without the failure an unreadable value is replaced by this batch's placements.
        db().execute(QStringLiteral("DROP TRIGGER fail_history"));
        store.saveBatchLocationMapAssignments({QStringLiteral("/a.jpg")}, QStringLiteral("Rome"),
                                              MapCoordinates{41.9, 12.5}, {}, kNow);
        QCOMPARE(*db().getSetting(QStringLiteral("photo_assigned_map_locations")),
                 QStringLiteral(R"({"/a.jpg":{"label":"Rome","latitude":41.9,"longitude":12.5}})"));
    }

    void resolvesTheBuiltInPlace_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("builtIn");
        QTest::newRow("plain") << "Cocoa Beach" << true;
        QTest::newRow("dashed") << "cocoa-beach" << true;
        QTest::newRow("state") << "COCOA BEACH, FL" << true;
        QTest::newRow("state name") << "Cocoa Beach, Florida" << true;
        // Case, dashes and the state after the name do not matter, but an extra word makes it
        // another place.
        QTest::newRow("pier") << "Cocoa Beach Pier" << false;
    }
    void resolvesTheBuiltInPlace()
    {
        QFETCH(QString, place);
        QFETCH(bool, builtIn);
        int asked = 0;
        // Returns coordinates that differ from the built-in ones, so the result shows which way
        // was taken. The counter also catches a lookup whose answer was then thrown away.
        const auto found = batch_edit::resolveBatchMapLocation(place, [&](const QString &) {
            ++asked;
            return std::optional<MapCoordinates>(MapCoordinates{1, 2});
        });
        QCOMPARE(asked, builtIn ? 0 : 1);
        QCOMPARE(*found, builtIn ? (MapCoordinates{28.32, -80.6076}) : (MapCoordinates{1, 2}));
    }

    void ranksThePhotosName_data()
    {
        // Aliases of one person; faces: name -> confirmed faces; recognised names.
        QTest::addColumn<QStringList>("aliases");
        QTest::addColumn<QStringList>("faces");
        QTest::addColumn<QStringList>("recognized");
        QTest::addColumn<QString>("expected");
        // Five faces count for "Dell", since "dell " is matched without case and outer spaces,
        // against two for "Wendell Pruitt".
        QTest::newRow("most faces") << QStringList{"Wendell Pruitt", "Dell"}
                                    << QStringList{"Dell", "Dell",           "Dell",          "dell ",
                                                   "Dell", "Wendell Pruitt", "Wendell Pruitt"}
                                    << QStringList{} << "Dell";
        // One face each is a tie. "Dell" comes first both in the list and in the alphabet, so only
        // the recognised "wen", matched without case, can bring "Wen" to the front.
        QTest::newRow("recognised wins a tie")
            << QStringList{"Dell", "Wen"} << QStringList{"Dell", "Wen"} << QStringList{"wen"} << "Wen";
        // With no faces and nothing recognised, the one word "Grandpa" goes before the two words
        // of "Wendell Pruitt".
        QTest::newRow("fewer words") << QStringList{"Wendell Pruitt", "Grandpa"} << QStringList{} << QStringList{}
                                     << "Grandpa";
        QTest::newRow("alphabetical") << QStringList{"dell", "Abe"} << QStringList{} << QStringList{} << "Abe";
        // The face called "Dell" does not count because that name is no alias of this person, so
        // the display name is used.
        QTest::newRow("no alias: display name")
            << QStringList{} << QStringList{"Dell"} << QStringList{} << "Wendell Pruitt";
    }
    void ranksThePhotosName()
    {
        QFETCH(QStringList, aliases);
        QFETCH(QStringList, faces);
        QFETCH(QStringList, recognized);
        QFETCH(QString, expected);
        FamilyPerson person;
        person.id = 7;
        person.firstName = QStringLiteral("Wendell");
        person.lastName = QStringLiteral("Pruitt");
        QList<DetectedFaceRecord> confirmed;
        for (const QString &name : faces) {
            DetectedFaceRecord face;
            face.personName = name;
            face.confirmed = true;
            confirmed.append(face);
        }
        QCOMPARE(batch_edit::preferredPhotosName(person, aliases, {}, confirmed, recognized), expected);
    }

    void addsATreePersonUnderItsPhotosName()
    {
        const qint64 dell = person(QStringLiteral("Wendell"), QStringLiteral("Pruitt"), QStringLiteral("1901"));
        const qint64 mara = person(QStringLiteral("Mara"), QStringLiteral("Pruitt"));
        PhotoPersonNameStore(db()).setPhotoPersonAlias(QStringLiteral("Dell"), dell);
        auto state = editor(1);
        const auto chosen = [&](qint64 id) { return FamilyTreeStore(db()).getFamilyPerson(id); };

        // An alias: added without asking, the card checked and "Remove current" cleared.
        state->setRemoveCurrent(BatchEditState::Field::People, true);
        // The name is already in the text in another case. Adding the person must keep the text as
        // typed and not append a second "Dell"; the link is still held under the alias's own
        // spelling.
        state->setPeopleText(QStringLiteral("dell"));
        m_prompts.people.push_back(chosen(dell));
        state->addPersonFromFamilyTree();
        QTRY_COMPARE_WITH_TIMEOUT(state->pendingFamilyPersonIds().size(), 1, 20000);
        QVERIFY(m_prompts.photosNameAsked.isEmpty());
        QCOMPARE(state->form().peopleText, QStringLiteral("dell"));
        QVERIFY(state->applies(BatchEditState::Field::People));
        QVERIFY(!state->removesCurrent(BatchEditState::Field::People));
        QCOMPARE(state->pendingFamilyPersonIds().first(), (QPair<QString, qint64>{QStringLiteral("Dell"), dell}));
        QCOMPARE(state->chipLabel(QStringLiteral("Dell")),
                 QStringLiteral("Dell \u2022 ") + chosen(dell)->lifeSpan().trimmed());

        // No Photos identity: "Name shown in Photos" with the display name; cancel adds nothing.
        m_prompts.people.push_back(chosen(mara));
        m_prompts.photosNames.push_back(std::nullopt);
        state->addPersonFromFamilyTree();
        QTRY_COMPARE_WITH_TIMEOUT(m_prompts.photosNameAsked, QStringList{QStringLiteral("Mara Pruitt")}, 20000);
        // Gives a wrongly added person time to turn up. Without it the size could be read before a
        // late change.
        settle();
        QCOMPARE(state->pendingFamilyPersonIds().size(), 1);
        m_prompts.people.push_back(chosen(mara));
        m_prompts.photosNames.push_back(QStringLiteral("Mama"));
        state->addPersonFromFamilyTree();
        QTRY_COMPARE_WITH_TIMEOUT(state->pendingFamilyPersonIds().size(), 2, 20000);
        QCOMPARE(state->form().peopleText, QStringLiteral("dell, Mama"));
        // Nothing stored until the apply.
        QVERIFY(!PhotoPersonNameStore(db()).resolveFamilyPersonIdForPhotoName(QStringLiteral("Mama")));

        // The chip rename stores the new name at once.
        m_prompts.renames.push_back(QStringLiteral("MAMA"));
        state->renamePendingPerson(QStringLiteral("Mama")); // same name in another case: nothing
        m_prompts.renames.push_back(QStringLiteral("Mother"));
        state->renamePendingPerson(QStringLiteral("Mama"));
        QTRY_COMPARE_WITH_TIMEOUT(state->form().peopleText, QStringLiteral("dell, Mother"), 20000);
        QCOMPARE(state->pendingFamilyPersonIds().last(), (QPair<QString, qint64>{QStringLiteral("Mother"), mara}));
        // Unlike adding, renaming is stored without waiting for the apply, and the new name points
        // to the same tree person.
        QCOMPARE(PhotoPersonNameStore(db()).resolveFamilyPersonIdForPhotoName(QStringLiteral("Mother")), mara);

        QVERIFY(apply(*state).first);
        QCOMPARE(PhotoPersonNameStore(db()).resolveFamilyPersonIdForPhotoName(QStringLiteral("Dell")), dell);
        // The record gets the names as they stand in the text field, so "dell" keeps its small
        // letter although the link is stored for "Dell".
        QCOMPARE(record(photos(1).first().filePath).people,
                 (QStringList{QStringLiteral("dell"), QStringLiteral("Mother")}));
    }

    void reportsAnEmptyTreeAndNoIdentifiedFaces()
    {
        auto state = editor(1);
        QSignalSpy messages(state.get(), &BatchEditState::message);
        state->addPersonFromFamilyTree();
        state->linkRecognizedPersonToFamilyTree();
        // Both messages are there without waiting, so the two calls notice the missing people and
        // faces before they start any further work or open a choice.
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).first().toString(), QStringLiteral("No people are available in the Family Tree yet."));
        QCOMPARE(messages.at(1).first().toString(),
                 QStringLiteral("No identified faces were found in the selected photos."));
        QVERIFY(m_prompts.personTitles.isEmpty());
    }

    void linksAnIdentifiedPerson()
    {
        const QString path = photos(1).first().filePath;
        const QList<DetectedFaceRecord> faces = storeFaces(path, 1);
        // The stored name has spaces around it, while the list of recognised people is expected to
        // show "Dell".
        FaceStore(db()).confirmFaceGroup({*faces.first().id}, QStringLiteral(" Dell "));
        const qint64 dell = person(QStringLiteral("Wendell"), QStringLiteral("Pruitt"), QStringLiteral("1901"));
        auto state = editor(1);
        QCOMPARE(state->recognizedPeople(), QStringList{QStringLiteral("Dell")});
        QCOMPARE(state->linkButtonText(), QStringLiteral("Link identified person (1)"));

        m_prompts.identified.push_back(QStringLiteral("Dell"));
        m_prompts.people.push_back(FamilyTreeStore(db()).getFamilyPerson(dell));
        QSignalSpy messages(state.get(), &BatchEditState::message);
        state->linkRecognizedPersonToFamilyTree();
        QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 20000);
        QCOMPARE(messages.first().first().toString(),
                 QStringLiteral("Dell linked to Wendell Pruitt across Keldmark Veyra."));
        QCOMPARE(m_prompts.identifiedAsked.first().first().detail, QStringLiteral("Not linked to Family Tree"));
        QCOMPARE(m_prompts.personTitles, QStringList{QStringLiteral("Link Dell to Family Tree")});
        // The editor's own links are updated as well, so the new link can be found without loading
        // again, in any case of letters.
        QCOMPARE(batch_edit::familyLinkForName(state->photoPersonLinks(), QStringLiteral("dell")), dell);

        // Cancels the second choice: the point is just the row shown to the user, which must now
        // name the linked person and the life span.
        m_prompts.identified.push_back(std::nullopt);
        state->linkRecognizedPersonToFamilyTree();
        QCOMPARE(m_prompts.identifiedAsked.last().first().detail,
                 QStringLiteral("Linked to Wendell Pruitt \u2022 ")
                     + FamilyTreeStore(db()).getFamilyPerson(dell)->lifeSpan().trimmed());
    }

    void offersTheFacesOfAddedNames()
    {
        const QList<CofraPhoto> selected = photos(4);
        // p0: an unconfirmed face; p1: already has a confirmed Dell; p2: an "unknown" face;
        // p3: no faces. Only p0 is offered.
        const QList<DetectedFaceRecord> p0 = storeFaces(selected.at(0).filePath, 2);
        const QList<DetectedFaceRecord> p1 = storeFaces(selected.at(1).filePath, 2);
        FaceStore(db()).confirmFaceGroup({*p1.first().id}, QStringLiteral("Dell"));
        const QList<DetectedFaceRecord> p2 = storeFaces(selected.at(2).filePath, 1);
        FaceStore(db()).markFaceUnknown(*p2.first().id);

        auto state = editor(4);
        state->setApply(BatchEditState::Field::People, true);
        state->setPeopleText(QStringLiteral("Dell"));
        // Picks the second of the two faces. There is no other answer in the queue, so a further
        // offer would count as cancelled and still show up in the number of offers.
        m_prompts.faces.push_back(*p0.last().id);
        QVERIFY(apply(*state).first);
        QCOMPARE(m_prompts.offers.size(), 1);
        QCOMPARE(m_prompts.offers.first().photoPath, selected.at(0).filePath);
        QCOMPARE(m_prompts.offers.first().faces.size(), 2);
        // Read again from the database, since p0 holds the faces as they were before the apply.
        const QList<DetectedFaceRecord> after = FaceStore(db()).getFacesForPhotoPaths({selected.at(0).filePath});
        QVERIFY(after.last().confirmed);
        QCOMPARE(after.last().personName, QStringLiteral("Dell"));
        const auto calls = m_journal.taken();
        QCOMPARE(calls.size(), 5); // one per photo, then the connected face
        // The connected face gets its own call with "People" and "Faces", after the calls for the
        // saved records.
        QCOMPARE(calls.last(), (QPair<QStringList, QString>{{QStringLiteral("People"), QStringLiteral("Faces")},
                                                            selected.at(0).filePath}));
    }

    void closingTheScreenEndsTheApplyQuietly()
    {
        auto state = editor(3);
        state->setApply(BatchEditState::Field::Tags, true);
        state->setTagsText(QStringLiteral("Family"));
        state->applyChanges();
        // Destroys the editor while its apply may still be running, as closing the screen does.
        // The journal and the home are members of the test, so the remaining work can still use
        // them.
        state.reset();
        settle();
        // The save and the journal still finish on their own.
        QTRY_COMPARE_WITH_TIMEOUT(m_journal.taken().size(), 3, 20000);
        QCOMPARE(record(photos(1).first().filePath).tags, QStringList{QStringLiteral("Family")});
    }
};

// Runs with a core application and no GUI. That is enough because the questions go to FakePrompts,
// so no widget is ever created here.
QTEST_GUILESS_MAIN(TestBatchEditState)
#include "tst_batch_edit_state.moc"
