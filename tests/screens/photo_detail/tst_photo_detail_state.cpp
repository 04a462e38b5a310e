/*
 * Drives PhotoDetailState without any window and checks what its edits leave in the catalog, the
 * change journal, the photo file and the messages shown to the user. Qt Test gives every test, and
 * every data row, a new fixture through init() and drops it in cleanup(). Most tests open a state
 * through open(), edit it with setters and then save, step or leave. Results are read back past
 * the state, from the stored record, journaled() and exiftool. Loading, saving and file writing
 * end later than the call that starts them, so a test waits on their flags or callbacks before it
 * compares.
 */
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"
#include "database/photo_relocation_store.h"
#include "photo_detail_fixture.h"
#include "services/photo_metadata/photo_fixtures.h"
#include "services/photo_metadata/photo_metadata_writer.h"
#include "services/sync_service.h"
#include "support/settle.h"
#include "trash/photo_trash_store.h"

#include "core/json.h"

#include <QCryptographicHash>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

// Private slots that take no argument and return nothing are the tests; a slot named after a test
// with _data appended supplies its rows. The helpers above the slots are plain functions, so Qt
// Test does not run them.
class TestPhotoDetailState : public QObject {
    Q_OBJECT

private:
    // States opened by a test are its locals and are gone before cleanup() resets this, so none of
    // them outlives the fixture.
    std::unique_ptr<PhotoDetailFixture> m_world;
    // Filled only by states made through open(), in the order the messages arrive and from all
    // such states of one test together. A state constructed directly is not connected here and
    // needs a QSignalSpy of its own.
    QStringList m_messages;

    // Gives back a state that has finished loading. The message connection is made before start(),
    // so anything said during the load is collected as well. A load that times out fails the test
    // inside waitLoaded(), but the state is still returned and the caller runs on.
    std::unique_ptr<PhotoDetailState> open(const QList<CofraPhoto> &photos, int index = 0)
    {
        auto state = std::make_unique<PhotoDetailState>(photos, index);
        connect(state.get(), &PhotoDetailState::message, this, [this](const QString &text) { m_messages << text; });
        state->start();
        waitLoaded(*state);
        return state;
    }
    static void waitLoaded(PhotoDetailState &state)
    {
        // On a timeout the macro returns from this helper alone, not from the test that called it.
        QTRY_VERIFY_WITH_TIMEOUT(!state.loading(), 20000);
        settle();
    }
    // Turns the callback form of save() into a plain result. The optional tells "no answer yet"
    // from "answered false", and a timeout also comes back as false. Since it waits for the file
    // write too, it cannot be used where a test holds that write back.
    static bool saveNow(PhotoDetailState &state, bool showMessage = true)
    {
        std::optional<bool> result;
        state.save(showMessage, [&](bool saved) { result = saved; });
        // The QTRY macros leave with a bare return, which does not compile in a function returning
        // bool, so each one sits in a void lambda that is called on the spot.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000); }();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!state.writingFile(), 20000); }(); // and the file write after it
        return result.value_or(false);
    }
    // Gives the changed field names from the first pending journal row for the path. No row and a
    // row without fields both give an empty list, which the tests read as "nothing journaled".
    static QStringList journaled(const QString &path)
    {
        for (const SqlRow &row : SyncService(DatabaseHelper::instance()).pendingChanges())
            if (row.text(u"local_key") == path) {
                const Json details = json::object(row.text(u"details_json"));
                // The array is dumped to text because stringList() is given JSON text here. A row
                // without changed_fields falls back to an empty array and so to an empty list.
                return json::stringList(QString::fromStdString(details.value("changed_fields", Json::array()).dump()));
            }
        return {};
    }
    static QString backupFolder() { return PhotoMetadataWriter::backupFolder(); }
    // Asks exiftool for the keywords really in the file instead of trusting the state's own copy.
    // The values come joined by a bar, so "picnic|Person: Ann Turner" becomes two entries. A file
    // with no keywords prints nothing, and skipping empty parts makes that an empty list, not a
    // list holding one empty string.
    static QStringList keywordsOf(const QString &path)
    {
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-sep"), QStringLiteral("|"),
                                                    QStringLiteral("-XMP-dc:Subject"), path});
        exiftool.waitForFinished(30000);
        return QString::fromUtf8(exiftool.readAllStandardOutput())
            .trimmed()
            .split(QLatin1Char('|'), Qt::SkipEmptyParts);
    }

private slots:
    void init()
    {
        m_world = std::make_unique<PhotoDetailFixture>();
        m_messages.clear();
    }
    // Settles while the fixture still exists, then drops it here and not in init(): the assignment
    // there builds the new fixture before it releases an old one, so two would overlap.
    void cleanup()
    {
        settle();
        m_world.reset();
    }

    // Three photos give the valid indexes 0 to 2, so 9 is pulled down to 2, -3 is raised to 0 and
    // 1 stays as it is.
    void opensOnAClampedIndex_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("shown");
        QTest::newRow("beyond the end") << 9 << 2;
        QTest::newRow("negative") << -3 << 0;
        QTest::newRow("inside") << 1 << 1;
    }
    // The state is never started, so the index has to be right as soon as the constructor is done.
    // Both step flags follow from it: no step back at 0 and none forward at 2.
    void opensOnAClampedIndex()
    {
        QFETCH(int, initial);
        QFETCH(int, shown);
        const QList<CofraPhoto> photos{m_world->photo("a.jpg"), m_world->photo("b.jpg"), m_world->photo("c.jpg")};
        PhotoDetailState state(photos, initial);
        QCOMPARE(state.index(), shown);
        QCOMPARE(state.canStepBack(), shown > 0);
        QCOMPARE(state.canStepForward(), shown < 2);
    }

    // Each stored form opens in its own way. The EXIF date becomes certainty Exact with the dotted
    // date and no time, the raw coordinates and the "image/jpeg Primary" description open as empty
    // fields, and the back writing and the people come through unchanged.
    void loadFillsTheFieldsFromTheStoredForms()
    {
        const CofraPhoto photo = m_world->photo("picnic.jpg");
        PhotoCatalogMetadata record(photo.filePath);
        record.people = {QStringLiteral("Ann")};
        record.approximateDate = QStringLiteral("2019:07:04 10:11:12");
        record.location = QStringLiteral("[41, 52, 2103/100] N, [87, 37, 4021/100] W");
        record.description = QStringLiteral("image/jpeg Primary");
        record.backWriting = QStringLiteral("Aunt May, 1952");
        PhotoDetailFixture::saveRecord(record);
        auto state = open({photo});
        QCOMPARE(state->dateCertainty(), QStringLiteral("Exact"));
        QCOMPARE(state->dateText(), QStringLiteral("2019.07.04"));
        QCOMPARE(state->locationText(), QString());
        QCOMPARE(state->descriptionText(), QString());
        QCOMPARE(state->backWritingText(), QStringLiteral("Aunt May, 1952"));
        QCOMPARE(state->people(), QStringList{QStringLiteral("Ann")});
        QVERIFY(state->embeddedMetadata().has_value());
        // A photo with people gets its full-file identity at load.
        QTRY_VERIFY_WITH_TIMEOUT(
            PhotoRelocationStore(DatabaseHelper::instance()).getPhotoRelocationIdentity(photo.filePath).has_value(),
            20000);
        // Dereferencing is allowed because the wait above ends the test when no identity turns up.
        // The prefix says that the hash covers the whole file, and the stored size has to be that
        // of the file on disk.
        const SqlRow identity = *PhotoRelocationStore(DatabaseHelper::instance())
                                     .getPhotoRelocationIdentity(photo.filePath);
        QVERIFY(identity.text(u"sha256_hex").startsWith(QLatin1String("full-sha256:")));
        QCOMPARE(identity.integer(u"file_size"), QFileInfo(photo.filePath).size());
    }

    // Follows a looked-up place through two openings of one photo. In the first it is left as
    // shown and must not be stored; in the second the user keeps it, which turns it into a
    // Location change that is saved.
    void geocoderAnswerFillsAnEmptyLocation()
    {
        const CofraPhoto photo = m_world->photo("gps.jpg", true);
        auto state = open({photo});
        QTRY_COMPARE_WITH_TIMEOUT(state->gpsPlaceLabel(), QStringLiteral("Chicago, Illinois"), 20000);
        QCOMPARE(state->locationText(), QStringLiteral("Chicago, Illinois"));
        QVERIFY(!state->resolvingGpsPlace());
        // The coordinates are compared as the text sent: decimal degrees, with the western
        // longitude negative.
        const QUrlQuery query(m_world->geocoder.requests().first().url);
        QCOMPARE(query.queryItemValue(QStringLiteral("lat")), QStringLiteral("41.8725"));
        QCOMPARE(query.queryItemValue(QStringLiteral("lon")), QStringLiteral("-87.6278"));
        // The label is shown, not stored: only the user's own save of it keeps it.
        QCOMPARE(state->displayedPlaceLabel(), QStringLiteral("Chicago, Illinois"));
        // The field holds text while the stored location is empty, yet this is no change, because
        // the text is still the looked-up label. Without that exception, merely viewing a photo
        // with GPS data would write to the catalog.
        QVERIFY(state->changedMetadataFields(state->currentCatalogMetadata()).isEmpty());
        QVERIFY(!state->hasPendingChanges());
        QSignalSpy closing(state.get(), &PhotoDetailState::closeRequested);
        // With nothing pending the close request comes within the call, so the count is checked
        // without waiting.
        state->saveAndExit();
        QCOMPARE(closing.count(), 1);
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).location, QString());
        QVERIFY(journaled(photo.filePath).isEmpty());

        // Kept in the location dialog, it is the user's and is saved (in the catalog only).
        auto again = open({photo});
        QTRY_COMPARE_WITH_TIMEOUT(again->locationText(), QStringLiteral("Chicago, Illinois"), 20000);
        // From here the same text counts as the user's own. The field does not change, only
        // whether the change check reports it.
        again->keepShownLocation();
        QCOMPARE(again->changedMetadataFields(again->currentCatalogMetadata()),
                 QStringList{QStringLiteral("Location")});
        QVERIFY(saveNow(*again, false));
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).location, QStringLiteral("Chicago, Illinois"));
    }

    // A typed location over the displayed label is an edit like any other.
    void typingOverTheDisplayedLabelIsAnEdit()
    {
        const CofraPhoto photo = m_world->photo("gps.jpg", true);
        auto state = open({photo});
        QTRY_COMPARE_WITH_TIMEOUT(state->locationText(), QStringLiteral("Chicago, Illinois"), 20000);
        // The new text begins with the label that was shown, so it must count as an edit even
        // though the label is still part of it.
        state->setLocationText(QStringLiteral("Chicago, Illinois, Navy Pier"));
        QCOMPARE(state->changedMetadataFields(state->currentCatalogMetadata()),
                 QStringList{QStringLiteral("Location")});
    }

    // The first row has a usable body under an error status, so the status alone must reject it.
    // The second has a good status and a body that is not JSON.
    void geocoderFailureLeavesTheFieldAndSaysNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("error status") << 503 << QByteArray(R"({"address":{"city":"Chicago"}})");
        QTest::newRow("bad JSON") << 200 << QByteArray("<html>");
    }
    // A location is stored beforehand, so the test can see that a failed lookup neither clears nor
    // replaces it, and that the user hears nothing of the failure.
    void geocoderFailureLeavesTheFieldAndSaysNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        m_world->answerWith(status, body);
        const CofraPhoto photo = m_world->photo("gps.jpg", true);
        PhotoCatalogMetadata record(photo.filePath);
        record.location = QStringLiteral("Grandma's farm");
        PhotoDetailFixture::saveRecord(record);
        auto state = open({photo});
        // The request is waited for first. The resolving flag is also false before a lookup has
        // begun, so waiting on it alone could pass too early.
        QTRY_COMPARE_WITH_TIMEOUT(m_world->geocoder.requests().size(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!state->resolvingGpsPlace(), 20000);
        QCOMPARE(state->gpsPlaceLabel(), QString());
        QCOMPARE(state->locationText(), QStringLiteral("Grandma's farm"));
        QVERIFY(m_messages.isEmpty());
    }

    // Holds back the geocoder's answer for the first photo, steps on, and only then lets it
    // arrive. The second photo is made without GPS data, so any label found on it could only have
    // come from the first.
    void lateGeocoderAnswerDoesNotTouchTheNextPhoto()
    {
        m_world->answerWith(200, R"({"address":{"city":"Chicago","state":"Illinois"}})", true);
        const CofraPhoto first = m_world->photo("first.jpg", true);
        const CofraPhoto second = m_world->photo("second.jpg");
        auto state = open({first, second});
        QTRY_COMPARE_WITH_TIMEOUT(m_world->geocoder.heldCount(), 1, 20000);
        // The lookup is still open when the step is taken; the same flag has to be down again once
        // the second photo is shown.
        QVERIFY(state->resolvingGpsPlace());
        bool moved = false;
        state->move(+1, [&] { moved = true; });
        QTRY_VERIFY_WITH_TIMEOUT(moved, 20000);
        QCOMPARE(state->index(), 1);
        m_world->geocoder.releaseHeld();
        QTRY_VERIFY_WITH_TIMEOUT(!GeocodingClient::instance().busy(), 20000); // the late answer came back
        settle();
        QCOMPARE(state->gpsPlaceLabel(), QString());
        QCOMPARE(state->locationText(), QString());
        QVERIFY(!state->resolvingGpsPlace());
    }

    // A raw-GPS location opens as an empty field; paging on without a place label must not
    // store that empty text over the coordinates.
    void untouchedEmptyFieldKeepsRawCoordinates()
    {
        // A failing geocoder keeps any label out of the field, so it stays empty while the record
        // holds coordinates.
        m_world->answerWith(500, "{}");
        const CofraPhoto first = m_world->photo("first.jpg", true);
        const CofraPhoto second = m_world->photo("second.jpg");
        const QString raw = QStringLiteral("[41, 52, 2103/100] N, [87, 37, 4021/100] W");
        PhotoCatalogMetadata record(first.filePath);
        record.location = raw;
        PhotoDetailFixture::saveRecord(record);
        auto state = open({first, second});
        QTRY_VERIFY_WITH_TIMEOUT(!state->resolvingGpsPlace(), 20000);
        QCOMPARE(state->locationText(), QString());
        QVERIFY(state->changedMetadataFields(state->currentCatalogMetadata()).isEmpty());
        // Another edit saves while paging: the coordinates stay too.
        state->setNotesText(QStringLiteral("ask Ann"));
        bool moved = false;
        state->move(+1, [&] { moved = true; });
        QTRY_VERIFY_WITH_TIMEOUT(moved, 20000);
        const PhotoCatalogMetadata stored = PhotoDetailFixture::storedRecord(first.filePath);
        // The notes edit forces a real save of the whole record, which is where the empty field
        // could have replaced the coordinates. Only Notes is journaled, so the location did not
        // count as changed.
        QCOMPARE(stored.location, raw);
        QCOMPARE(stored.notes, QStringLiteral("ask Ann"));
        QCOMPARE(journaled(first.filePath), QStringList{QStringLiteral("Notes")});
    }

    // A save from the screen keeps a confirmed date's status and provenance unless the date
    // itself changed.
    void savesKeepTheDateConfirmationUnlessTheDateChanged()
    {
        // Three saves follow on one state: one with no change, one of the notes alone and one of
        // the date. Only the last may clear the confirmation.
        const CofraPhoto photo = m_world->photo("dated.jpg");
        PhotoCatalogMetadata record(photo.filePath);
        record.approximateDate = QStringLiteral("1956.07.04");
        record.dateStatus = QStringLiteral("confirmed");
        record.dateSource = QStringLiteral("date_review");
        record.dateConfirmedAtMilliseconds = 1'600'000'000'000;
        PhotoDetailFixture::saveRecord(record);
        auto state = open({photo});
        QVERIFY(saveNow(*state)); // Save with no change
        // A save without changes still reports success when messages are asked for, but it leaves
        // no journal entry.
        QCOMPARE(m_messages.last(), QStringLiteral("Photo details saved."));
        PhotoCatalogMetadata stored = PhotoDetailFixture::storedRecord(photo.filePath);
        QCOMPARE(stored.dateStatus, QStringLiteral("confirmed"));
        QCOMPARE(stored.dateSource, QStringLiteral("date_review"));
        QCOMPARE(stored.dateConfirmedAtMilliseconds, 1'600'000'000'000);
        QVERIFY(journaled(photo.filePath).isEmpty());

        state->setNotesText(QStringLiteral("from the album"));
        QVERIFY(saveNow(*state, false));
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).dateStatus, QStringLiteral("confirmed"));

        // The stored date is put together from both fields: certainty Decade with the text 1950 is
        // saved as "1950s". As that differs from "1956.07.04", the status and source are emptied
        // and the confirmation time goes back to 0.
        state->setDateCertainty(QStringLiteral("Decade"));
        state->setDateText(QStringLiteral("1950"));
        QVERIFY(saveNow(*state, false));
        stored = PhotoDetailFixture::storedRecord(photo.filePath);
        QCOMPARE(stored.approximateDate, QStringLiteral("1950s"));
        QCOMPARE(stored.dateStatus, QString());
        QCOMPARE(stored.dateSource, QString());
        QCOMPARE(stored.dateConfirmedAtMilliseconds, 0);
    }

    // Reads the whole file so that a test can compare it byte for byte before and after. Although
    // it stands among the slots, it is not run as a test, because it takes an argument and returns
    // a value; the same holds for exifTag().
    static QByteArray bytesOf(const QString &path)
    {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }
    // Reads one tag straight from the file. Only the bare value is printed, so a tag the file does
    // not have gives an empty string.
    static QString exifTag(const QString &tag, const QString &path)
    {
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-") + tag, path});
        exiftool.waitForFinished(30000);
        return QString::fromUtf8(exiftool.readAllStandardOutput()).trimmed();
    }

    // A date that opens in another form than it is stored in (the EXIF form shows as a
    // dotted date without its time) is no change while the user leaves it: paging on stores
    // nothing and never touches the file. A save of another field keeps the stored date with
    // its time and status.
    void untouchedConvertedDateIsNoChangeAndTheFileIsLeftAlone()
    {
        const CofraPhoto first = m_world->photo("camera.jpg");
        const CofraPhoto second = m_world->photo("next.jpg");
        PhotoCatalogMetadata record(first.filePath);
        record.approximateDate = QStringLiteral("2002:07:13 15:58:28");
        record.dateStatus = QStringLiteral("suggested");
        record.tags = {QStringLiteral("picnic")};
        PhotoDetailFixture::saveRecord(record);
        // Taken before the state opens, so a change made to the file while loading would show up
        // as well.
        const QByteArray before = bytesOf(first.filePath);
        auto state = open({first, second});
        QCOMPARE(state->dateText(), QStringLiteral("2002.07.13"));
        QVERIFY(state->changedMetadataFields(state->currentCatalogMetadata()).isEmpty());
        QVERIFY(!state->hasPendingChanges());
        bool moved = false;
        state->move(+1, [&] { moved = true; });
        QTRY_VERIFY_WITH_TIMEOUT(moved, 20000);
        QVERIFY(journaled(first.filePath).isEmpty());

        // The flag is used the other way round for the step back: it is true by now, and the
        // callback setting it to false marks the arrival.
        state->move(-1, [&] { moved = false; });
        QTRY_VERIFY_WITH_TIMEOUT(!moved, 20000);
        state->setNotesText(QStringLiteral("Uncle Bo's camera"));
        // Notes are kept in the catalog alone, which is why the message does not mention the
        // original file.
        QVERIFY(saveNow(*state));
        QCOMPARE(m_messages.last(), QStringLiteral("Photo details saved."));
        const PhotoCatalogMetadata stored = PhotoDetailFixture::storedRecord(first.filePath);
        // The field showed only 2002.07.13, so storing the field's text would have lost 15:58:28.
        // The full stored form surviving shows that an untouched date is carried over from the
        // record.
        QCOMPARE(stored.approximateDate, QStringLiteral("2002:07:13 15:58:28"));
        QCOMPARE(stored.dateStatus, QStringLiteral("suggested"));
        QCOMPARE(journaled(first.filePath), QStringList{QStringLiteral("Notes")});
        // A file write leaves a copy in the backup folder, so a folder that is absent or empty is
        // a second sign, beside the equal bytes, that none took place.
        QVERIFY(!QDir(backupFolder()).exists() || QDir(backupFolder()).isEmpty());
        QCOMPARE(bytesOf(first.filePath), before);
    }

    // An exact date set on the screen goes into the file, in the form the writer writes, and
    // the read-back checks it. A date the file cannot hold is said to stay in the catalog.
    void anExactDateReachesTheFile()
    {
        const CofraPhoto photo = m_world->photo("dated.jpg");
        auto state = open({photo});
        // The catalog keeps the dotted form as typed, while the file gets EXIF form with midnight
        // filled in: 2015.07.04 becomes 2015:07:04 00:00:00.
        state->setDateCertainty(QStringLiteral("Exact"));
        state->setDateText(QStringLiteral("2015.07.04"));
        QVERIFY(saveNow(*state));
        QCOMPARE(m_messages.last(), QStringLiteral("Photo details saved and written to the original file."));
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).approximateDate, QStringLiteral("2015.07.04"));
        QCOMPARE(exifTag(QStringLiteral("EXIF:DateTimeOriginal"), photo.filePath),
                 QStringLiteral("2015:07:04 00:00:00"));

        // The new tag is what causes a file write here. The year cannot go along with it, so the
        // message adds that the date stays in the catalog.
        state->setDateCertainty(QStringLiteral("Year only"));
        state->setDateText(QStringLiteral("1956"));
        state->setTags({QStringLiteral("parade")});
        QVERIFY(saveNow(*state));
        QCOMPARE(m_messages.last(), QStringLiteral("Photo details saved and written to the original file. The date "
                                                   "stays in Keldmark Veyra: only an exact date is written into the "
                                                   "file."));
        QCOMPARE(keywordsOf(photo.filePath), QStringList{QStringLiteral("parade")});

        // A year alone changes nothing the file holds: no write.
        const QByteArray before = bytesOf(photo.filePath);
        // The certainty is still "Year only" from the step above, so this changes 1956 to 1957 and
        // nothing else.
        state->setDateText(QStringLiteral("1957"));
        QVERIFY(saveNow(*state));
        QCOMPARE(m_messages.last(), QStringLiteral("Photo details saved."));
        QCOMPARE(bytesOf(photo.filePath), before);
    }

    // Location is a catalog field only: a change to it is stored and journaled but must cause no
    // file write. The outer spaces are trimmed before storing, and the saved place is offered as a
    // suggestion afterwards.
    void locationOnlyChangeStaysInTheCatalog()
    {
        const CofraPhoto photo = m_world->photo("place.jpg");
        auto state = open({photo});
        const QByteArray before = [&] {
            QFile file(photo.filePath);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        state->setLocationText(QStringLiteral("  Evanston, Illinois "));
        QVERIFY(saveNow(*state));
        QCOMPARE(m_messages.last(), QStringLiteral("Photo details saved."));
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).location, QStringLiteral("Evanston, Illinois"));
        QCOMPARE(journaled(photo.filePath), QStringList{QStringLiteral("Location")});
        // No write: no backup copy, the file's bytes as they were.
        QVERIFY(!QDir(backupFolder()).exists() || QDir(backupFolder()).isEmpty());
        QFile file(photo.filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QVERIFY(state->locationSuggestions().contains(QStringLiteral("Evanston, Illinois")));
    }

    // Adding a person saves by itself, so there is no saveNow() here, and that save takes the tags
    // already edited along with it. Everything then follows from one file write: the keywords, the
    // single backup copy, the refreshed embedded metadata and the new identity.
    void peopleChangeWritesTheFile()
    {
        const CofraPhoto photo = m_world->photo("family.jpg");
        auto state = open({photo});
        state->setTags({QStringLiteral("picnic")});
        state->addPerson(QStringLiteral("  Ann Turner "));
        // Both flags are also down before the save has started, so the journal entry is needed as
        // proof that it has run.
        QTRY_VERIFY_WITH_TIMEOUT(!state->saving() && !state->writingFile()
                                     && journaled(photo.filePath).contains(QStringLiteral("People")),
                                 20000);
        QCOMPARE(journaled(photo.filePath), (QStringList{QStringLiteral("People"), QStringLiteral("Tags")}));
        // A person is written to the file as a keyword with the prefix "Person: ", after the plain
        // tags.
        QCOMPARE(keywordsOf(photo.filePath),
                 (QStringList{QStringLiteral("picnic"), QStringLiteral("Person: Ann Turner")}));
        QVERIFY(QDir(backupFolder()).entryList(QDir::Files).size() == 1);
        QVERIFY(state->embeddedMetadata()->keywords.contains(QStringLiteral("Person: Ann Turner")));
        // Writing keywords changes the file's contents, so an identity taken at load would no
        // longer fit. The size is compared with the file as it is now.
        const std::optional<SqlRow> identity = PhotoRelocationStore(DatabaseHelper::instance())
                                                   .getPhotoRelocationIdentity(photo.filePath);
        QVERIFY(identity.has_value());
        QVERIFY(identity->text(u"sha256_hex").startsWith(QLatin1String("full-sha256:")));
        QCOMPARE(identity->integer(u"file_size"), QFileInfo(photo.filePath).size()); // the file as written
        QVERIFY(m_messages.isEmpty());                                               // adding a person saves silently

        // A description, unlike notes or a location, does go into the file, as the message
        // confirms.
        state->setDescriptionText(QStringLiteral("At the lake"));
        QVERIFY(saveNow(*state));
        QCOMPARE(m_messages.last(), QStringLiteral("Photo details saved and written to the original file."));
    }

    void missingExifToolKeepsTheCatalogSave()
    {
        // The guard is declared before the state, so it is destroyed after it and ExifTool stays
        // unavailable for as long as the state exists.
        const photo_fixtures::WithoutExifTool noExifTool;
        const CofraPhoto photo = m_world->photo("tagged.jpg");
        auto state = open({photo});
        state->setTags({QStringLiteral("wedding")});
        // The save counts as successful although the file was not updated. Only the message tells
        // the user; the catalog record and the journal entry are kept.
        QVERIFY(saveNow(*state));
        QCOMPARE(m_messages.last(),
                 QStringLiteral("Photo details saved to Keldmark Veyra. The original file could not be updated."));
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).tags, QStringList{QStringLiteral("wedding")});
        QCOMPARE(journaled(photo.filePath), QStringList{QStringLiteral("Tags")});
    }

    // Here the file step fails outright, unlike with a missing ExifTool, so the screen must stay
    // open with the typed text still in its field.
    void failedSaveKeepsTheScreenAndItsEdits()
    {
        const CofraPhoto photo = m_world->photo("blocked.jpg");
        auto state = open({photo});
        // The backup folder cannot be made: a file stands where it belongs.
        QDir().mkpath(QFileInfo(backupFolder()).absolutePath());
        // Only the parent folder was made above, which leaves the folder's own name free for a
        // plain file. Opening it for writing is enough to create it.
        QFile blocker(backupFolder());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSignalSpy closing(state.get(), &PhotoDetailState::closeRequested);
        state->setDescriptionText(QStringLiteral("A birthday"));
        state->saveAndExit();
        // Both flags have to drop: the save has ended and the wish to leave has been given up, so
        // the user can go on editing or try again.
        QTRY_VERIFY_WITH_TIMEOUT(!state->saving() && !state->exiting(), 20000);
        QCOMPARE(closing.count(), 0);
        QVERIFY(m_messages.last().startsWith(QStringLiteral("Could not save photo details: ")));
        QCOMPARE(state->descriptionText(), QStringLiteral("A birthday"));
        // What was done before the failure stays done: the catalog record is saved.
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).description, QStringLiteral("A birthday"));
    }

    // Covers both ways out. Without edits the screen closes within the call and journals nothing;
    // with an edit it saves first and closes once, however often leaving is asked for meanwhile.
    void leavingSavesOnceOrNotAtAll()
    {
        const CofraPhoto photo = m_world->photo("leave.jpg");
        auto state = open({photo});
        QSignalSpy closing(state.get(), &PhotoDetailState::closeRequested);
        state->saveAndExit();
        QCOMPARE(closing.count(), 1); // nothing changed: at once, without a write
        QVERIFY(SyncService(DatabaseHelper::instance()).pendingChanges().isEmpty());

        auto second = open({photo});
        QSignalSpy secondClosing(second.get(), &PhotoDetailState::closeRequested);
        second->setNotesText(QStringLiteral("check the date"));
        second->saveAndExit();
        second->saveAndExit(); // back pressed twice
        QTRY_COMPARE_WITH_TIMEOUT(secondClosing.count(), 1, 20000);
        // The count is checked again after settling, because a second close request from the
        // repeated call could arrive just after the first.
        settle();
        QCOMPARE(secondClosing.count(), 1);
        QCOMPARE(journaled(photo.filePath), QStringList{QStringLiteral("Notes")});
        QVERIFY(m_messages.isEmpty());
    }

    // A second save is refused, not queued, while one is running. Its callback has already run
    // with false when save() returns, so it is compared without a wait, and the first save still
    // ends with true.
    void aSecondSaveWhileOneRunsGivesFalse()
    {
        const CofraPhoto photo = m_world->photo("twice.jpg");
        auto state = open({photo});
        std::optional<bool> first, second;
        state->save(false, [&](bool saved) { first = saved; });
        state->save(false, [&](bool saved) { second = saved; });
        QCOMPARE(second, std::optional<bool>(false));
        QTRY_COMPARE_WITH_TIMEOUT(first, std::optional<bool>(true), 20000);
    }

    // The state is never started, as zooming needs no loaded details.
    void zoomStepsAndFit()
    {
        PhotoDetailState state({m_world->photo("zoom.jpg")}, 0);
        QVERIFY(!state.canZoomOut());
        QStringList labels{state.zoomLabel()};
        for (int i = 0; i < 10; ++i) {
            state.zoomIn();
            labels << state.zoomLabel();
        }
        // Each step multiplies the scale by 1.25 and the label rounds it: 1.25, 1.5625 shown as
        // 156%, 1.953 as 195%. The tenth step would reach about 931% and is held at 800%, where
        // zooming in ends.
        QCOMPARE(labels,
                 (QStringList{"100%", "125%", "156%", "195%", "244%", "305%", "381%", "477%", "596%", "745%", "800%"}));
        QVERIFY(!state.canZoomIn());
        QVERIFY(state.canPan());
        QSignalSpy rebuilds(&state, &PhotoDetailState::changed);
        // The scale is passed back unchanged, so only the offset moves. That must not emit
        // changed(), or listeners would rebuild for every bit of a drag.
        state.setTransform(state.transformScale(), QPointF(-40, -30)); // panning alone
        QCOMPARE(rebuilds.count(), 0);
        state.fitPhotoToWindow();
        QCOMPARE(state.zoomLabel(), QStringLiteral("100%"));
        QVERIFY(!state.canPan());
        QCOMPARE(state.transformOffset(), QPointF());
    }

    // Stepping after an edit waits for the catalog only: the file write runs afterwards, in
    // the background, one at a time (a second save of the same photo queues behind the
    // first), and says how it went once it ends, naming the photo that is no longer shown.
    void fileWritesRunBehindSteppingOneAtATime()
    {
        const QList<CofraPhoto> photos{m_world->photo("first.jpg"), m_world->photo("second.jpg")};
        auto state = open(photos);
        // The runner stores each drain instead of starting it, so the test decides when file
        // writing happens and can look at the state in between.
        QList<std::function<void()>> drains;
        state->setFileWriteRunner([&](std::function<void()> drain) { drains.append(std::move(drain)); });
        // The target is worked out before the move, and both the index and the end of loading are
        // waited for. It does not wait for writingFile(), which stays true while a drain is held.
        const auto step = [&](int delta) {
            const int target = state->index() + delta;
            state->move(delta);
            QTRY_VERIFY_WITH_TIMEOUT(state->index() == target && !state->loading(), 20000);
            settle();
        };

        state->setTags({QStringLiteral("picnic")});
        step(+1);
        QVERIFY(state->writingFile());
        QCOMPARE(drains.size(), 1);
        // Catalog and file are meant to differ at this point: the record already has the tag, and
        // the file gets it only when the drain runs.
        QCOMPARE(PhotoDetailFixture::storedRecord(photos[0].filePath).tags, QStringList{QStringLiteral("picnic")});
        QCOMPARE(keywordsOf(photos[0].filePath), QStringList()); // not written yet
        QVERIFY(m_messages.isEmpty());

        step(-1);
        state->setTags({QStringLiteral("picnic"), QStringLiteral("lake")});
        step(+1);
        QCOMPARE(drains.size(), 1); // queued behind the first write, not beside it
        QVERIFY(state->writingFile());

        // One call to the drain works off both queued saves of the photo; the runner is not asked
        // for another.
        drains.takeFirst()();
        QTRY_VERIFY_WITH_TIMEOUT(!state->writingFile(), 20000);
        QVERIFY(drains.isEmpty());
        QCOMPARE(keywordsOf(photos[0].filePath), (QStringList{QStringLiteral("picnic"), QStringLiteral("lake")}));
        const QString written = QStringLiteral("first.jpg: Photo details saved and written to the original file.");
        // Each of the two saves reports for itself. Both messages carry the file name because the
        // second photo is on the screen when they arrive.
        QCOMPARE(m_messages, (QStringList{written, written}));
        QCOMPARE(state->index(), 1);
    }

    // Two screens open on one photo share its queue: the second screen's write waits
    // behind the first one's instead of running beside it, and starts once it has ended,
    // so the file ends as it was asked last.
    void twoScreensWriteOnePhotoInTheOrderAsked()
    {
        const CofraPhoto photo = m_world->photo("shared.jpg");
        auto first = open({photo});
        auto second = open({photo});
        QList<std::function<void()>> drains;
        // Both screens hand their drains to the same list, so its size shows how many writers were
        // started between them.
        const auto keep = [&](std::function<void()> drain) { drains.append(std::move(drain)); };
        first->setFileWriteRunner(keep);
        second->setFileWriteRunner(keep);
        // saveNow() would not do here: it waits until writingFile() is false, and that cannot
        // happen while the drain is held. This waits for the catalog part alone and checks that
        // the file write is still outstanding.
        const auto saveOnly = [](PhotoDetailState &state) {
            std::optional<bool> saved;
            state.save(true, [&](bool ok) { saved = ok; });
            QTRY_VERIFY_WITH_TIMEOUT(saved.has_value(), 20000);
            QVERIFY(*saved && state.writingFile());
        };
        first->setTags({QStringLiteral("picnic")});
        saveOnly(*first);
        second->setTags({QStringLiteral("harbour")});
        saveOnly(*second);
        // Two saves from two states have started only one drain, so the queue belongs to the photo
        // and not to the screen.
        QCOMPARE(drains.size(), 1);

        // What the file holds as each write begins.
        QStringList found;
        // The hook runs as each write is about to start and notes the keywords then in the file.
        // An empty entry followed by "picnic" proves that the second write began only after the
        // first had reached the file.
        PhotoMetadataWriter::setBeforeExifToolForTesting(
            [&](const QString &path) { found << keywordsOf(path).join(u','); });
        drains.takeFirst()();
        // The hook refers to a local list, so it is taken out before the test ends and before
        // later tests write files.
        PhotoMetadataWriter::setBeforeExifToolForTesting({});
        QTRY_VERIFY_WITH_TIMEOUT(!first->writingFile() && !second->writingFile(), 20000);
        QCOMPARE(found, (QStringList{QString(), QStringLiteral("picnic")}));
        QCOMPARE(keywordsOf(photo.filePath), QStringList{QStringLiteral("harbour")});
        QVERIFY(drains.isEmpty());
        const QString written = QStringLiteral("Photo details saved and written to the original file.");
        // Each screen reports its own write. Neither message has a file name in front, as both
        // screens still show the photo.
        QCOMPARE(m_messages, (QStringList{written, written}));
    }

    // Leaving waits for a write still running, and stays when it failed.
    void leavingWaitsForTheFileWrite_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::newRow("written") << false;
        QTest::newRow("write failed") << true;
    }

    void leavingWaitsForTheFileWrite()
    {
        QFETCH(bool, blocked);
        const CofraPhoto photo = m_world->photo("leaving.jpg");
        auto state = open({photo});
        std::function<void()> held;
        state->setFileWriteRunner([&](std::function<void()> drain) { held = std::move(drain); });
        QSignalSpy closing(state.get(), &PhotoDetailState::closeRequested);
        state->setTags({QStringLiteral("garden")});
        state->saveAndExit();
        // The drain is handed over only after the catalog part of the save, so its arrival marks
        // the point where nothing but the file write is left.
        QTRY_VERIFY_WITH_TIMEOUT(held, 20000);
        settle();
        QCOMPARE(closing.count(), 0);
        QVERIFY(state->exiting() && state->writingFile());
        // The folder is blocked only now, with the catalog already saved, so the failure falls
        // into the held write. When the QFile goes out of scope it is closed, but the file stays
        // in the way.
        if (blocked) {
            QDir().mkpath(QFileInfo(backupFolder()).absolutePath());
            QFile blocker(backupFolder());
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // Empties the variable before calling, so that if the runner were used again during the
        // call, it would not overwrite the function being run.
        std::exchange(held, {})();
        QTRY_VERIFY_WITH_TIMEOUT(!state->writingFile(), 20000);
        settle();
        QCOMPARE(closing.count(), blocked ? 0 : 1);
        // The flag drops in both rows: either the close request has been sent, or leaving was
        // called off because the write failed.
        QCOMPARE(state->exiting(), false);
        if (blocked)
            QVERIFY2(m_messages.size() == 1
                         && m_messages.last().startsWith(QStringLiteral("Could not save photo details: ")),
                     qPrintable(m_messages.join(u'|')));
        else
            QVERIFY(m_messages.isEmpty()); // a silent save says nothing when all went well
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).tags, QStringList{QStringLiteral("garden")});
    }

    // Two steps are taken without waiting, so the second photo's details may still be on their way
    // when the third is shown. Only the third has notes stored, which tells whose details ended up
    // in the fields.
    void steppingStartsAtFullViewAndDropsStaleLoads()
    {
        const QList<CofraPhoto> photos{m_world->photo("a.jpg"), m_world->photo("b.jpg"), m_world->photo("c.jpg")};
        PhotoCatalogMetadata record(photos[2].filePath);
        record.notes = QStringLiteral("third");
        PhotoDetailFixture::saveRecord(record);
        auto state = open(photos);
        state->zoomIn();
        state->move(+1);
        state->move(+1); // quickly, before the second photo's details arrived
        // The zoom from the first photo is dropped by the step itself, before any details have
        // loaded.
        QCOMPARE(state->photoZoom(), 1.0);
        QTRY_VERIFY_WITH_TIMEOUT(!state->loading(), 20000);
        settle();
        QCOMPARE(state->index(), 2);
        QCOMPARE(state->notesText(), QStringLiteral("third"));
        state->move(+1); // past the end: nothing
        QCOMPARE(state->index(), 2);
    }

    void identityIsHashedOnceAtLoadAndAgainWhenForced()
    {
        const CofraPhoto photo = m_world->photo("hash.jpg");
        PhotoRelocationStore store(DatabaseHelper::instance());
        // No screen has been opened in this test, so the table is made sure of here before a row
        // goes in.
        store.ensurePhotoRelocationIdentityTable();
        // Neither the size 7 nor this hash fits the real file. If the row survives the unforced
        // call, that call took the existing identity as it was, without comparing or hashing
        // anything.
        store.savePhotoRelocationIdentity(photo.filePath, 7, QStringLiteral("full-sha256:earlier"));
        PhotoDetailState::ensureLabeledPhotoIdentity(photo.filePath, false);
        QCOMPARE(store.getPhotoRelocationIdentity(photo.filePath)->text(u"sha256_hex"),
                 QStringLiteral("full-sha256:earlier"));
        PhotoDetailState::ensureLabeledPhotoIdentity(photo.filePath, true);
        QFile file(photo.filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The expected hash is worked out here from the file's bytes, independently of the method
        // under test.
        const QString expected = QStringLiteral("full-sha256:")
                                 + QString::fromLatin1(
                                     QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
        const SqlRow row = *store.getPhotoRelocationIdentity(photo.filePath);
        QCOMPARE(row.text(u"sha256_hex"), expected);
        QCOMPARE(row.integer(u"file_size"), file.size());

        // A file that does not exist gets no identity row, even when hashing is forced.
        const QString gone = m_world->home.path(QStringLiteral("Pictures/gone.jpg"));
        PhotoDetailState::ensureLabeledPhotoIdentity(gone, true);
        QVERIFY(!store.getPhotoRelocationIdentity(gone));
    }

    // Without a trash callback the state asks for itself and moves the file into its own trash;
    // with one, as in the second half, the callback does the work and its answer decides whether
    // the screen closes.
    void trashWithoutACallbackAsksThenUsesTheScreensOwnTrash()
    {
        const CofraPhoto shown = m_world->photo("t.jpg");
        PhotoDetailState state({shown}, 0);
        ScriptedPrompts prompts;
        // The answers are used up in order: the first attempt is declined and the second
        // confirmed.
        prompts.confirmations = {false, true};
        state.setPrompts(&prompts);
        // This state is built directly and not through open(), so its messages do not reach
        // m_messages.
        QSignalSpy messages(&state, &PhotoDetailState::message);
        QSignalSpy closing(&state, &PhotoDetailState::closeRequested);
        state.moveToTrash(); // declined: nothing moves
        QCOMPARE(prompts.asked, QStringList{QStringLiteral("Move photo to trash?")});
        QVERIFY(QFileInfo::exists(shown.filePath));
        QCOMPARE(closing.count(), 0);
        state.moveToTrash();
        // The library's own Photo Trash, listed with the original place.
        const QString trashed = m_world->home.documents()
                                + QStringLiteral("/KeldmarkVeyra_CodeTest_Data/Photo Trash/t.jpg");
        QVERIFY(!QFileInfo::exists(shown.filePath));
        QVERIFY(QFileInfo::exists(trashed));
        // The time of the move cannot be known beforehand, so it is copied from the entry itself.
        // What the comparison really checks is that there is one entry, with the right trashed
        // path and original path.
        QCOMPARE(PhotoTrashStore(PhotoTrashStore::Kind::Photo).entries(),
                 (PhotoTrashEntries{
                     {trashed, shown.filePath,
                      PhotoTrashStore(PhotoTrashStore::Kind::Photo).entries().first().trashedAtMilliseconds}}));
        QCOMPARE(messages.last().first().toString(),
                 QStringLiteral("t.jpg moved to Photo Trash. The original location was saved for restoration."));
        QCOMPARE(closing.count(), 1);
        QVERIFY(state.allowPop());

        bool moved = false;
        // The callback reads the flag by reference when it is called, so the same state is first
        // told false and then true.
        PhotoDetailState withTrash({m_world->photo("u.jpg")}, 0,
                                   [&](const CofraPhoto &, std::function<void(bool)> done) { done(moved); });
        QSignalSpy trashClosing(&withTrash, &PhotoDetailState::closeRequested);
        withTrash.moveToTrash();
        QCOMPARE(trashClosing.count(), 0); // cancelled or failed: the screen stays
        moved = true;
        withTrash.moveToTrash();
        QCOMPARE(trashClosing.count(), 1);
    }

    void identifyFaceNamesItAndReloads()
    {
        const CofraPhoto photo = m_world->photo("faces.jpg");
        const QList<DetectedFaceRecord> faces = PhotoDetailFixture::storeFaces(
            photo.filePath, {PhotoDetailFixture::face(photo.filePath, 0, {}, false)});
        ScriptedPrompts prompts;
        const qint64 rose = PhotoDetailFixture::person(QStringLiteral("Rose"), QStringLiteral("Lind"));
        // The scripted choice stands in for the dialog. The photo's people must then list "Rose
        // Lind", the name of the linked tree person, and not "Grandma".
        prompts.identities.push_back(
            PersonIdentitySelection{QStringLiteral("Rose Lind"), rose, QStringLiteral("Grandma")});
        auto state = open({photo});
        state->setPrompts(&prompts);
        state->identifyFace(state->faces().first());
        QTRY_COMPARE_WITH_TIMEOUT(state->namedFaces().size(), 1, 20000);
        QCOMPARE(m_messages.last(), QStringLiteral("Face linked to Rose Lind."));
        QCOMPARE(state->people(), QStringList{QStringLiteral("Rose Lind")});
        QCOMPARE(state->familyPeople().size(), 1);
        QVERIFY(journaled(photo.filePath).isEmpty()); // naming a face journals nothing
    }

    // Two faces carry one name, so clearing the first must leave the name on the photo, with the
    // record and journal untouched. Only when no face has the name any more does it become a
    // People change.
    void unidentifyingOneOfTwoSameNamedFacesSavesNothing()
    {
        const CofraPhoto photo = m_world->photo("twins.jpg");
        PhotoCatalogMetadata record(photo.filePath);
        record.people = {QStringLiteral("Ann")};
        PhotoDetailFixture::saveRecord(record);
        PhotoDetailFixture::storeFaces(photo.filePath, {PhotoDetailFixture::face(photo.filePath, 0, "Ann", true),
                                                        PhotoDetailFixture::face(photo.filePath, 1, "Ann", true)});
        ScriptedPrompts prompts;
        prompts.confirmations = {true, true};
        auto state = open({photo});
        state->setPrompts(&prompts);
        state->markFaceUnidentified(state->namedFaces().first());
        QTRY_COMPARE_WITH_TIMEOUT(state->namedFaces().size(), 1, 20000);
        QCOMPARE(m_messages.last(), QStringLiteral("Ann was removed from this face. It is unidentified again."));
        QCOMPARE(state->people(), QStringList{QStringLiteral("Ann")});
        QVERIFY(journaled(photo.filePath).isEmpty());
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).people, QStringList{QStringLiteral("Ann")});

        // The last face of the name takes the name off the photo, journaled.
        state->markFaceUnidentified(state->namedFaces().first());
        QTRY_VERIFY_WITH_TIMEOUT(state->namedFaces().isEmpty(), 20000);
        // The journal gets a wait of its own, as the face list can be empty before the changed
        // record has been saved.
        QTRY_COMPARE_WITH_TIMEOUT(journaled(photo.filePath), QStringList{QStringLiteral("People")}, 20000);
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).people, QStringList());
    }

    // One tree person is on the photo under two names, "Mom" as an alias and "Helen Park", and
    // also through a face and a family link. Removing her has to clear all of these while Sue, Tom
    // and her own entry in the tree stay.
    void removingATreePersonDropsAliasesClearsFacesAndUnlinks()
    {
        const CofraPhoto photo = m_world->photo("mom.jpg");
        const qint64 mom = PhotoDetailFixture::person(QStringLiteral("Helen"), QStringLiteral("Park"));
        const qint64 dad = PhotoDetailFixture::person(QStringLiteral("Tom"), QStringLiteral("Park"));
        DatabaseHelper &db = DatabaseHelper::instance();
        db.photoPersonNames().setPhotoPersonAlias(QStringLiteral("Mom"), mom);
        db.personLinks().replaceFamilyPeopleForPhoto({mom, dad}, photo.filePath);
        PhotoCatalogMetadata record(photo.filePath);
        record.people = {QStringLiteral("Mom"), QStringLiteral("Helen Park"), QStringLiteral("Sue")};
        record.approximateDate = QStringLiteral("c. 1970");
        record.dateStatus = QStringLiteral("confirmed");
        PhotoDetailFixture::saveRecord(record);
        PhotoDetailFixture::storeFaces(photo.filePath, {PhotoDetailFixture::face(photo.filePath, 0, "Mom", true),
                                                        PhotoDetailFixture::face(photo.filePath, 1, "Sue", true)});
        ScriptedPrompts prompts;
        prompts.confirmations = {true};
        auto state = open({photo});
        state->setPrompts(&prompts);
        // "Mom" and "Helen Park" fold into one entry through the alias. Sue comes from the record
        // without a tree person, and Tom only from the family links, which makes three.
        const QList<PersonIdentityLabel> entries = people_identity::entries(state->peopleIdentityInputs());
        QCOMPARE(entries.size(), 3); // Helen Park (with "Mom"), Sue, Tom Park
        state->removeIdentityFromPhoto(entries.first());
        QTRY_VERIFY_WITH_TIMEOUT(!m_messages.isEmpty(), 20000);
        QCOMPARE(m_messages.last(), QStringLiteral("Helen Park was removed from this photo. Its face is back in Needs "
                                                   "Identification. The Family Tree person was not deleted."));
        // The removal reloads the details, so the face list is compared only after that load has
        // ended.
        waitLoaded(*state);
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).people, QStringList{QStringLiteral("Sue")});
        QCOMPARE(state->namedFaces().size(), 1);
        QCOMPARE(state->namedFaces().first().personName, QStringLiteral("Sue"));
        // Both parents were linked before; the one link left is Tom's.
        QCOMPARE(db.personLinks().getFamilyPeopleForPhoto(photo.filePath).size(), 1);
        QVERIFY(db.familyTree().getFamilyPerson(mom).has_value()); // still in the tree
        QCOMPARE(journaled(photo.filePath), QStringList{QStringLiteral("People")});
        // Removing a person saves the record again, and that save must not touch the confirmation
        // of the unchanged date.
        QCOMPARE(PhotoDetailFixture::storedRecord(photo.filePath).dateStatus, QStringLiteral("confirmed"));
    }
};

// Runs the tests on a core application without a GUI. The moc include that follows is needed
// because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestPhotoDetailState)
#include "tst_photo_detail_state.moc"
