#pragma once

#include <QHash>
#include <QSet>
#include <QStringList>

#include <functional>
#include <optional>

class SqlExecutor;

// The catalog records a recovery may copy from, read once and looked up by file name, so
// that a scan asks for the candidates of every new photo without a catalog query each.
// Built by MetadataRecoveryStore::buildMetadataRecoveryIndex(); kept true by the scan that
// holds it (refreshMetadataRecoveryIndex() for each path whose record it changed). Sizes
// are not kept here: the caller knows the stored identities of the scan it runs.
class MetadataRecoveryIndex {
public:
    // The stored identity size of a path; nothing when the path has no identity.
    using SizeOf = std::function<std::optional<qint64>(const QString &path)>;

    // Whether the path has a catalog record at all (a photo without one is never complete).
    bool hasRecord(const QString &path) const { return m_recorded.contains(path); }
    // getMetadataRecoveryCandidates() over the index: the same rules and ranking, with the
    // candidates' sizes from sizeOf.
    QStringList candidates(const QString &filePath, qint64 fileSize, const SizeOf &sizeOf) const;

private:
    friend class MetadataRecoveryStore;
    struct Entry {
        QString path;
        int score = 0; // what the record is worth, before the folder and presence bonus
    };
    void put(const QString &path, bool recorded, std::optional<int> score);

    QHash<QString, QList<Entry>> m_byName; // case-folded file name -> records worth copying
    QSet<QString> m_recorded;
};

// Recovery of curated catalog data for photos moved or copied outside the program.
//
// Built on the byte identities of photo_relocation_identity: the people list of a photo
// whose byte-identical original vanished is carried over to it, candidate source photos
// are ranked for a new file that looks like a copy of a cataloged one, and the curated
// metadata of the source the user picked is copied onto the new file. Every operation
// declines (false, 0, an empty list) rather than overwrite or contradict what the user
// curated. Rows are read and written directly as column maps; nothing is added to the
// evidence history.
//
// Made over any executor and holding only that reference; thread-safe as its executor is.
class MetadataRecoveryStore {
public:
    static constexpr qint64 kSizeWindow = 65536;
    static constexpr int kMaxCandidates = 8;

    explicit MetadataRecoveryStore(SqlExecutor &db) : m_db(db) {}

    // Copies what the user curated on sourcePath (people, tags, location, description,
    // back writing, notes, a confirmed date) onto the existing file at destinationPath,
    // filling only what the destination lacks. False, with nothing changed, when the
    // source has no catalog record or the two contradict each other.
    bool copyVerifiedPhotoCatalogMetadata(const QString &destinationPath, const QString &sourcePath);

    // Gives an indexed photo without people the people list of the one vanished photo
    // with the same full SHA-256 identity. Returns how many photos got a list.
    int recoverVerifiedMovedPhotoPeople();

    // At most eight paths of cataloged photos with the file's name (ignoring case) and a
    // size within 64 KiB of it that carry people, a confirmed date or writing, best first.
    // Expects the identity table to exist.
    QStringList getMetadataRecoveryCandidates(const QString &filePath, qint64 fileSize);

    // Every catalog record, read once, for candidates asked many times (a scan's new photos).
    MetadataRecoveryIndex buildMetadataRecoveryIndex();
    // Reads the record of path again into the index (after a write that changed it).
    void refreshMetadataRecoveryIndex(MetadataRecoveryIndex &index, const QString &path);

private:
    SqlExecutor &m_db;
};
