// A family photo catalog of a given size for the photo benchmarks: photos in nested year and
// album folders with curated records, tree persons with photo aliases, and confirmed faces.
#pragma once

#include "database/database_helper.h"
#include "database/face_scan_store.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_index_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"

#include <QMap>

#include <algorithm>
#include <functional>
#include <tuple>

namespace bench {

// The folder of photo i below the pictures folder ("1993/album_123").
inline QString familyPhotoFolder(int i)
{
    return QStringLiteral("%1/album_%2").arg(1990 + i % 30).arg(i % 300);
}

inline QString familyPhotoPath(int i, const QString &pictures = QStringLiteral("/home/family/Pictures"))
{
    return QStringLiteral("%1/%2/IMG_%3.jpg").arg(pictures, familyPhotoFolder(i)).arg(i, 6, 10, QLatin1Char('0'));
}

// Where the catalog's photos lie. By default they are only rows; a benchmark whose
// background passes read the files puts real files there and gives their sizes and times.
struct FamilyPhotoFiles {
    QString pictures = QStringLiteral("/home/family/Pictures");
    // The size and modified time of photo i's file; empty: made-up values.
    std::function<std::pair<qint64, qint64>(int)> stamp;
    // Photos whose embedded metadata counts as read already (the first ones are left for
    // the metadata backlog); -1: none.
    int metadataRead = -1;
};

// Fills the catalog of DatabaseHelper::instance() with count photos, people tree persons
// (each with the photo alias "Nick <n>") and faces detected faces, confirmed by name.
inline void makeFamilyPhotoCatalog(int count, int people, int faces, const FamilyPhotoFiles &files = {})
{
    DatabaseHelper &db = DatabaseHelper::instance();
    const qint64 source = db.photoIndex().addPhotoSource(QStringLiteral("Pictures"), files.pictures,
                                                         QStringLiteral("local_folder"));
    QList<CofraPhoto> photos;
    QList<PhotoCatalogMetadata> records;
    photos.reserve(count);
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        CofraPhoto p;
        p.filePath = familyPhotoPath(i, files.pictures);
        p.fileName = p.filePath.section(u'/', -1);
        p.relativeFolder = familyPhotoFolder(i);
        p.extension = QStringLiteral(".jpg");
        p.fileSize = 1000 + i;
        p.modifiedMilliseconds = 1600000000000 + i;
        if (files.stamp)
            std::tie(p.fileSize, p.modifiedMilliseconds) = files.stamp(i);
        photos.append(p);
        PhotoCatalogMetadata m(p.filePath);
        m.people = {QStringLiteral("Nick %1").arg(i % people), QStringLiteral("Friend %1").arg(i % 700)};
        m.tags = {QStringLiteral("family"), QStringLiteral("summer")};
        m.approximateDate = QStringLiteral("%1-06-15").arg(1990 + i % 30);
        m.dateStatus = i % 3 ? QStringLiteral("confirmed") : QString();
        m.location = i % 4 ? QStringLiteral("Leeds, West Yorkshire") : QString();
        m.description = i % 5 ? QStringLiteral("A day at the seaside with the whole family") : QString();
        records.append(m);
    }
    db.photoIndex().replaceIndexedPhotosForSource(photos, source);
    db.photoMetadata().savePhotoCatalogMetadataBatch(records);
    if (files.metadataRead >= 0) {
        db.transaction([&](SqlExecutor &txn) {
            PhotoMetadataStore metadata(txn);
            for (int i = count - std::min(count, files.metadataRead); i < count; ++i)
                metadata.markPhotoMetadataImported(photos.at(i));
        });
    }
    db.transaction([&](SqlExecutor &txn) {
        FamilyTreeStore tree(txn);
        PhotoPersonNameStore names(txn);
        for (int i = 0; i < people; ++i) {
            FamilyPerson person;
            person.firstName = QStringLiteral("Given%1").arg(i);
            person.lastName = QStringLiteral("Family%1").arg(i % 400);
            const qint64 id = tree.insertFamilyPerson(person);
            names.setPhotoPersonAlias(QStringLiteral("Nick %1").arg(i), id);
        }
        FaceScanStore scans(txn);
        for (int i = 0; i < faces / 2; ++i) {
            const CofraPhoto &photo = photos.at(i * 7 % count);
            DetectedFaceRecord a, b;
            a.photoFilePath = b.photoFilePath = photo.filePath;
            b.faceIndex = 1;
            scans.saveNewFaceScanIfSafe({a, b}, photo);
        }
    });
    QMap<QString, QList<qint64>> byName;
    for (const DetectedFaceRecord &face : db.faces().getUnconfirmedFaces())
        byName[QStringLiteral("Nick %1").arg(*face.id % people)].append(*face.id);
    db.transaction([&](SqlExecutor &txn) {
        FaceStore confirmed(txn);
        for (auto it = byName.constBegin(); it != byName.constEnd(); ++it)
            confirmed.confirmFaceGroup(it.value(), it.key());
    });
}

} // namespace bench
