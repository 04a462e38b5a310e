/*
 * Builds the surroundings in which single-photo screen tests run without a network, a user or
 * ready-made pictures. The fixture points the geocoding client at a local server, draws photos and
 * face crops into the temporary home, and reads and writes catalog rows through the shared
 * database. A test usually makes a photo, stores faces or a record under its path, and then lets
 * the screen work on them. The scripted prompts take the user's place: they answer at once from
 * queues and note what was asked. The database, preferences and geocoding client are process-wide,
 * so two fixtures should not be alive at once.
 */
#pragma once

#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_metadata_store.h"
#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "models/family_person.h"
#include "screens/photo_detail/photo_detail_state.h"
#include "services/geocoding_client.h"
#include "support/fake_http_server.h"
#include "support/test_home.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>

#include <deque>
#include <memory>

// The world of one single-photo screen test: a temporary home with its catalog, a fake
// geocoder on 127.0.0.1 that the client is pointed at, and photos made on the spot.
struct PhotoDetailFixture {
    // Declared first, so it is built before the geocoder and before the constructor body writes a
    // preference, and it is destroyed last.
    TestHome home;
    FakeHttpServer geocoder;

    PhotoDetailFixture()
    {
        // The address is written before the client is reset, so the client starts the test with
        // the new address already in place.
        PreferencesStore::instance().setString(QString::fromLatin1(GeocodingClient::kBaseUrlKey), geocoder.baseUrl());
        GeocodingClient::instance().resetForTesting();
        answerWith(200, R"({"address":{"city":"Chicago","state":"Illinois"}})");
    }
    // The client outlives the fixture, so its state is reset here too and does not carry over into
    // the next test.
    ~PhotoDetailFixture() { GeocodingClient::instance().resetForTesting(); }

    static DatabaseHelper &db() { return DatabaseHelper::instance(); }

    // Replaces the answer to all later requests; the path and query of a request are not looked
    // at. The lambda copies status, body and held, so it stays valid after this call returns. With
    // held set, the answer is marked as held back for tests that need a request still in flight.
    void answerWith(int status, const QByteArray &body, bool held = false)
    {
        geocoder.setHandler([=](const FakeHttpServer::Request &) {
            FakeHttpServer::Answer answer{status, body};
            answer.held = held;
            return answer;
        });
    }

    // A photo drawn by Qt (a sky, a lawn and two faces); with gps, tagged by ExifTool with
    // a position in Chicago.
    CofraPhoto photo(const QString &name, bool gps = false, int width = 640, int height = 480)
    {
        QDir().mkpath(home.path(QStringLiteral("Pictures")));
        const QString path = home.path(QStringLiteral("Pictures/") + name);
        QImage image(width, height, QImage::Format_RGB32);
        QPainter painter(&image);
        // The two stops at 0.6 and 0.61 make a nearly hard horizon: at a height of 480 the colour
        // changes from sky to lawn between rows 288 and about 293.
        QLinearGradient sky(0, 0, 0, height);
        sky.setColorAt(0, QColor(0x6A8FB5));
        sky.setColorAt(0.6, QColor(0xC9D8E4));
        sky.setColorAt(0.61, QColor(0x58794A));
        sky.setColorAt(1, QColor(0x3E5A33));
        painter.fillRect(image.rect(), sky);
        painter.setRenderHint(QPainter::Antialiasing);
        // Positions and sizes are fractions of the photo, so the figures keep their places at any
        // size. At a width of 640 they stand at x = 211.2 and x = 409.6.
        for (const auto &[x, skin] :
             {std::pair{width * 0.33, QColor(0xE0B48E)}, std::pair{width * 0.64, QColor(0xC58F6A)}}) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x2F3E5A));
            // The body is drawn first and the head over it. At a height of 480 the body starts at
            // 230.4 and the head ends at 182.4 + 52.8 = 235.2, so the two overlap and no gap
            // shows.
            painter.drawRoundedRect(QRectF(x - width * 0.09, height * 0.48, width * 0.18, height * 0.5), 30, 30);
            painter.setBrush(skin);
            painter.drawEllipse(QPointF(x, height * 0.38), width * 0.065, height * 0.11);
        }
        // The painter has to let go of the image before it is saved.
        painter.end();
        image.save(path, "JPG", 90);
        if (gps) {
            QProcess exiftool;
            // ExifTool takes the size of a coordinate and its hemisphere as separate tags, so west
            // is given by the reference W and not by a minus sign. Overwriting the original keeps
            // a backup copy from appearing in the Pictures folder.
            exiftool.start(QStringLiteral("exiftool"),
                           {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                            QStringLiteral("-GPSLatitude=41.8725"), QStringLiteral("-GPSLatitudeRef=N"),
                            QStringLiteral("-GPSLongitude=87.6278"), QStringLiteral("-GPSLongitudeRef=W"), path});
            // Blocks for up to 30 seconds, because the file is rewritten by the other process and
            // its size is read below.
            exiftool.waitForFinished(30000);
        }
        CofraPhoto photo;
        photo.filePath = path;
        photo.fileName = name;
        // The extension is lower case with its dot, while fileName keeps the case it was given:
        // "A.JPG" gives ".jpg".
        photo.extension = QStringLiteral(".") + QFileInfo(name).suffix().toLower();
        // Read after the tagging, so the size includes the GPS tags.
        photo.fileSize = QFileInfo(path).size();
        return photo;
    }

    static void saveRecord(const PhotoCatalogMetadata &record)
    {
        db().photoMetadata().savePhotoCatalogMetadata(record);
    }
    // Reads the record back from the database, so a test compares what was really saved and not
    // what the screen holds in memory.
    static PhotoCatalogMetadata storedRecord(const QString &path)
    {
        return db().photoMetadata().getPhotoCatalogMetadata(path);
    }

    // A face crop drawn by Qt, saved beside the photos.
    QString crop(const QString &name, const QColor &skin)
    {
        QDir().mkpath(home.path(QStringLiteral("Crops")));
        QImage image(160, 160, QImage::Format_RGB32);
        image.fill(QColor(0x2B3A4A));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(skin);
        // The head spans 35 to 125 across and 22 to 138 down, centred on (80, 80). Eyes and mouth
        // are placed evenly about x = 80.
        painter.drawEllipse(QRect(35, 22, 90, 116));
        painter.setBrush(QColor(0x222222));
        painter.drawEllipse(QRect(58, 66, 12, 8));
        painter.drawEllipse(QRect(90, 66, 12, 8));
        painter.drawRoundedRect(QRect(66, 104, 28, 6), 3, 3);
        painter.end();
        const QString path = home.path(QStringLiteral("Crops/") + name);
        // No format is passed, so Qt picks it from the suffix; the name must end in an image
        // extension Qt can write.
        image.save(path);
        return path;
    }

    // Only builds the record: it has no id until storeFaces() has saved it. Boxes are 80 wide and
    // start 100 apart, so faces with different indexes do not overlap: index 0 covers 10 to 90,
    // index 1 covers 110 to 190.
    static DetectedFaceRecord face(const QString &photoPath, int index, const QString &name, bool confirmed,
                                   const QString &thumbnail = {})
    {
        DetectedFaceRecord face;
        face.photoFilePath = photoPath;
        face.faceIndex = index;
        face.boxLeft = 10 + index * 100;
        face.boxTop = 10;
        face.boxWidth = 80;
        face.boxHeight = 80;
        face.detectionScore = 0.9;
        face.personName = name;
        face.confirmed = confirmed;
        face.thumbnailPath = thumbnail;
        return face;
    }
    // Stores the faces of one photo; returns them with their ids, by face index.
    static QList<DetectedFaceRecord> storeFaces(const QString &photoPath, const QList<DetectedFaceRecord> &faces)
    {
        // The records passed in have no ids, so the rows are read back to get them.
        FaceScanStore(db()).replaceFacesForPhotos({photoPath}, faces);
        return db().faces().getFacesForPhotoPaths({photoPath});
    }

    // Inserts the person into the family tree and returns the new id, ready for use in an identity
    // selection.
    static qint64 person(const QString &first, const QString &last, const QString &birthDate = {})
    {
        FamilyPerson person;
        person.firstName = first;
        person.lastName = last;
        person.birthDate = birthDate;
        return db().familyTree().insertFamilyPerson(person);
    }
};

// Answers the screen's questions from queues the test fills; an empty queue cancels.
class ScriptedPrompts : public PhotoDetailPrompts {
public:
    // A nullopt entry cancels one question while keeping the answers after it: with {nullopt, x}
    // the first question is cancelled and the second gets x.
    std::deque<std::optional<PersonIdentitySelection>> identities;
    std::deque<std::optional<QString>> names;
    // An empty queue counts as no.
    std::deque<bool> confirmations;
    QStringList asked; // titles of the questions, in order
    // Holds the names offered by the latest identity question only; each new one overwrites it.
    QStringList knownNamesSeen;

    // The callback runs before this method returns, so the caller must be ready for an immediate
    // answer. The answer leaves the queue before the callback starts, so a callback that asks
    // again gets the next one.
    void pickIdentity(const QStringList &knownNames, const DetectedFaceRecord &,
                      std::function<void(std::optional<PersonIdentitySelection>)> done) override
    {
        asked << QStringLiteral("Who is this?");
        knownNamesSeen = knownNames;
        done(take(identities));
    }
    void askCorrectPerson(const QString &, const QStringList &,
                          std::function<void(std::optional<QString>)> done) override
    {
        asked << QStringLiteral("Change face identity");
        done(take(names));
    }
    // This question brings its own title, which is noted as given; the other two note a fixed
    // text.
    void confirm(const QString &title, const QString &, const QString &, std::function<void(bool)> done) override
    {
        asked << title;
        done(confirmations.empty() ? false : popFront(confirmations));
    }

private:
    // The queue must not be empty, as front() has no defined result then. The value is copied out
    // first because pop_front() destroys the element.
    template <typename T>
    static T popFront(std::deque<T> &queue)
    {
        T value = queue.front();
        queue.pop_front();
        return value;
    }
    // An empty queue and a queued nullopt look the same to the caller: both mean cancelled.
    template <typename T>
    static std::optional<T> take(std::deque<std::optional<T>> &queue)
    {
        return queue.empty() ? std::nullopt : popFront(queue);
    }
};
