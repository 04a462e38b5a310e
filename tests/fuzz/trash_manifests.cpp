// The trash folders' manifests and the journal of moves beside them: the bytes are written
// as each manifest (then as the Duplicate Trash's journal) in emptied trash folders of a
// home made once, and each trash lists its entries from it as it does at start.

#include "core/durable_file.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "fuzz_support.h"
#include "support/test_home.h"
#include "trash/document_trash.h"
#include "trash/photo_trash_store.h"
#include "trash/trash_moves.h"
#include "trash/video_trash.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdint>
#include <exception>
#include <memory>

namespace {

QCoreApplication &application()
{
    QCoreApplication &app = fuzz::application<QCoreApplication>();
    // A power cut is not what this looks for: the writes need not reach the disk.
    durable_file::setFlushToDisk(false);
    return app;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    application();
    static const TestHome home;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString root = home.path(QStringLiteral("trash"));
    for (const QString &folder : {root, home.path(QStringLiteral("journal")),
                                  QDir(StandardFolders::documents()).filePath(QStringLiteral("Keldmark Veyra"))})
        QDir(folder).removeRecursively();
    for (const auto kind : {PhotoTrashStore::Kind::Photo, PhotoTrashStore::Kind::Duplicate}) {
        const PhotoTrashStore store(kind, root);
        writeFile(store.manifestFile(), bytes);
        fuzz::quietly([&] { store.entries(); });
    }
    {
        const PhotoTrashStore store(PhotoTrashStore::Kind::Duplicate, home.path(QStringLiteral("journal")));
        writeFile(store.manifestFile(), "[]");
        writeFile(
            QDir(store.directory()).filePath(trash::MoveJournal::nameFor(QFileInfo(store.manifestFile()).fileName())),
            bytes);
        fuzz::quietly([&] { store.entries(); });
    }
    writeFile(video_trash::manifestFile(), bytes);
    fuzz::quietly([] { video_trash::readManifest(); });
    fuzz::quietly([] { video_trash::entriesStillThere(); });
    const documents::DocumentTrash documentTrash(StandardFolders::documents(), DatabaseHelper::instance());
    writeFile(documentTrash.manifestPath(), bytes);
    fuzz::quietly([&] { documentTrash.readManifest(); });
    return 0;
}
