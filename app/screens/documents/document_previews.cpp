/*
 * Turns a document path into a small picture and keeps the result. request() marks the path
 * pending and starts a worker; store() then moves the path to the finished table, evicts older
 * pictures and emits ready(), after which image() returns the picture. The worker lambda captures
 * just the path and its kind and calls static renderers, so it never touches the tables.
 */
#include "screens/documents/document_previews.h"

#include "core/async.h"
#include "platform/pdf_rendering.h"
#include "platform/plugin_registry.h"
#include "screens/documents/documents_state.h"
#include "vision/image_decoding.h"
#include "vision/refused_photo.h"

#include <QFileInfo>

DocumentPreviews::Kind DocumentPreviews::kindFor(const QString &path)
{
    if (path.trimmed().isEmpty())
        return Kind::None;
    const QString extension = documents::fileExtension(path);
    if (extension == QLatin1String(".pdf"))
        return Kind::Pdf;
    static const QStringList images = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                       QStringLiteral(".webp"), QStringLiteral(".bmp")};
    return images.contains(extension) ? Kind::Image : Kind::None;
}

QString DocumentPreviews::fallbackLabel(const QString &path)
{
    const QString extension = documents::fileExtension(path);
    // The extension comes with its dot, so ".docx" gives "DOCX".
    return extension.isEmpty() ? QStringLiteral("FILE") : extension.mid(1).toUpper();
}

DocumentPreviews &DocumentPreviews::instance()
{
    static auto *previews = new DocumentPreviews;
    return *previews;
}

DocumentPreviews::DocumentPreviews(qint64 byteLimit, QObject *parent) : QObject(parent), m_limit(byteLimit) {}

bool DocumentPreviews::isReady(const QString &path) const
{
    return m_done.contains(path);
}

QImage DocumentPreviews::image(const QString &path)
{
    auto it = m_done.find(path);
    if (it == m_done.end())
        return {};
    // Reading counts as use, so pictures on screen are evicted last.
    it->lastUse = ++m_useCounter;
    return it->image;
}

void DocumentPreviews::request(const QString &path)
{
    if (m_done.contains(path) || m_pending.contains(path))
        return;
    const Kind kind = kindFor(path);
    // A fresh number per request lets store() tell this render from an earlier one that clear()
    // abandoned.
    const quint64 generation = ++m_generation;
    m_pending.insert(path, generation);
    if (kind == Kind::None) {
        // For these paths ready() is emitted before request() returns.
        store(path, QImage(), generation);
        return;
    }
    ++m_renders;
    async::run(
        this, [path, kind] { return kind == Kind::Pdf ? renderPdfFirstPage(path) : decodeImage(path); },
        [this, path, generation](QImage image) { store(path, image, generation); },
        [this, path, generation](std::exception_ptr) { store(path, QImage(), generation); });
}

void DocumentPreviews::store(const QString &path, const QImage &image, quint64 generation)
{
    auto pending = m_pending.find(path);
    if (pending == m_pending.end() || *pending != generation)
        return; // cleared while rendering: the next request renders again
    m_pending.erase(pending);
    // A null image has no bytes; counting it as 64 lets failures weigh on the limit too.
    Entry entry{image, qMax<qint64>(image.sizeInBytes(), 64), ++m_useCounter};
    m_bytes += entry.bytes;
    m_done.insert(path, entry);
    // The newest picture stays even when it alone exceeds the limit. At 4 bytes a pixel a 180 by
    // 233 picture takes 167,760 bytes, so the default 48 MiB holds 300.
    while (m_bytes > m_limit && m_done.size() > 1) {
        auto oldest = m_done.end();
        for (auto it = m_done.begin(); it != m_done.end(); ++it)
            if (it.key() != path && (oldest == m_done.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest == m_done.end())
            break;
        m_bytes -= oldest->bytes;
        m_done.erase(oldest);
    }
    emit ready(path);
}

void DocumentPreviews::clear(const QString &path)
{
    // A render still running then finds no matching number in store() and is dropped.
    m_pending.remove(path);
    auto it = m_done.find(path);
    if (it != m_done.end()) {
        m_bytes -= it->bytes;
        m_done.erase(it);
    }
}

QImage DocumentPreviews::renderPdfFirstPage(const QString &path)
{
    if (path.trimmed().isEmpty() || !QFileInfo(path).isFile())
        return {};
    try {
        return nativePlugins::pdfRendering()->renderPage(path, 0, 180);
    } catch (...) {
        return {};
    }
}

QImage DocumentPreviews::decodeImage(const QString &path)
{
    return refused_photo::decode(path, vision::widthBound(160));
}
