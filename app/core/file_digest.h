#pragma once

#include <QByteArray>
#include <QString>

// SHA-256 digests of files and buffers, computed with the platform's crypto library.
//
// Files are read as a stream in blocks of 1 MiB, never as one buffer, so a digest of a
// file of any size needs a constant amount of memory. Safe to call from any thread.
namespace digest {

// Incremental SHA-256: add() any number of blocks, then hex() once.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void add(const char *data, qsizetype size);
    void add(const QByteArray &data) { add(data.constData(), data.size()); }
    // The lower-case hexadecimal digest; the object is finished afterwards.
    QString hex();

private:
    struct Context;
    Context *m_context;
};

// The lower-case hexadecimal SHA-256 of all bytes of the file. Raises a StateError
// "<path>: <reason>" when the file cannot be opened or read.
QString fileSha256Hex(const QString &path);

// "full-sha256:" and the file's hexadecimal SHA-256: the byte identity of a photo file.
QString fullFileSha256(const QString &path);
inline constexpr QLatin1String kFullSha256Prefix("full-sha256:");

QString sha256Hex(const QByteArray &data);

} // namespace digest
