#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

// A photo's width-to-height ratio read from its file's header: the first frame header of a
// JPEG (any start-of-frame marker but the Huffman, arithmetic-coding and JPG extension
// markers), else the size in a PNG's header chunk; 1.35 when neither tells. The stored
// pixel size is used as it is: an orientation tag is not consulted.
namespace image_header_ratio {

inline constexpr double kUnknownRatio = 1.35;

// The ratio from a whole file's bytes.
double fromBytes(QByteArrayView bytes);
// The same ratio read from the file itself, reading only as far as the JPEG scan goes (up
// to its first frame header) or the first 24 bytes for a PNG. 1.35 when the file cannot be
// read, is empty or fails to read midway.
double fromFile(const QString &path);

// The ratios of files by path, kept while a file's modification time and size stay the
// same. Safe to use from any thread. cached() never reads a file (it looks at the file's
// time and size only), so the UI thread lays out from it; ratio() and readAll() read the
// headers of what is missing and belong on a worker thread.
class Cache {
public:
    static Cache &shared();

    std::optional<double> cached(const QString &path) const;
    double ratio(const QString &path);
    void readAll(const QStringList &paths);
    // The paths among these whose ratio is not cached for the file as it is now.
    QStringList missing(const QStringList &paths) const;
    // How many headers this cache has read (to tell a hit from a read in tests).
    qint64 headerReads() const;
    void clear();

private:
    struct Stamp {
        qint64 modified = 0;
        qint64 size = -1;
        bool operator==(const Stamp &) const = default;
    };
    struct Entry {
        Stamp stamp;
        double ratio = kUnknownRatio;
    };
    static Stamp stampOf(const QString &path);

    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    qint64 m_reads = 0;
};

} // namespace image_header_ratio
