/*
 * Wraps an OpenSSL digest context in Sha256 and feeds it from files or buffers. The file functions
 * stream blocks into one object and take its hex digest at the end; fullFileSha256 only adds the
 * prefix.
 */
#include "core/file_digest.h"

#include "core/errors.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace digest {

struct Sha256::Context {
    EVP_MD_CTX *ctx = nullptr;
};

Sha256::Sha256() : m_context(new Context)
{
    m_context->ctx = EVP_MD_CTX_new();
    if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr) != 1) {
        // The destructor does not run when a constructor throws, so both allocations are released
        // here; freeing a null context is allowed.
        EVP_MD_CTX_free(m_context->ctx);
        delete m_context;
        throw StateError(QStringLiteral("SHA-256 is not available."));
    }
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(m_context->ctx);
    delete m_context;
}

void Sha256::add(const char *data, qsizetype size)
{
    if (size > 0)
        EVP_DigestUpdate(m_context->ctx, data, size_t(size));
}

QString Sha256::hex()
{
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_context->ctx, out, &length);
    // Only length bytes of out are filled: 32 for SHA-256, which become 64 digits.
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), int(length)).toHex());
}

QString fileSha256Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(path + QStringLiteral(": ") + file.errorString());
    constexpr qsizetype kBlock = 1 << 20;
    // One block per thread, kept: zeroing a fresh megabyte for every file cost more than
    // hashing a small one.
    thread_local std::unique_ptr<char[]> buffer(new char[kBlock]);
    Sha256 hash;
    for (;;) {
        const qint64 read = file.read(buffer.get(), kBlock);
        if (read < 0)
            throw StateError(path + QStringLiteral(": ") + file.errorString());
        // Zero means the end of the file, so an empty file yields the digest of no bytes.
        if (read == 0)
            break;
        hash.add(buffer.get(), read);
    }
    return hash.hex();
}

QString fullFileSha256(const QString &path)
{
    return kFullSha256Prefix + fileSha256Hex(path);
}

QString sha256Hex(const QByteArray &data)
{
    Sha256 hash;
    hash.add(data);
    return hash.hex();
}

} // namespace digest
