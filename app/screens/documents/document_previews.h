#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

// The small pictures of document cards and trash rows: the first page of a PDF rendered
// 180 pixels wide through the PDF rendering plugin, or an image file decoded 160 pixels
// wide; other files have none (the card shows its extension mark). Renders run on worker
// threads, one per path however many views ask at once. Finished pictures (and failures,
// as null images) stay in one process-wide cache bounded in bytes, the least recently used
// going first; clear() forgets a path so that its next request renders again. UI thread only.
class DocumentPreviews : public QObject {
    Q_OBJECT

public:
    enum class Kind { Pdf, Image, None };
    // What a path's preview is made of, from its lower-cased extension.
    static Kind kindFor(const QString &path);
    // The fallback mark's label: the extension without its dot in capitals, or "FILE".
    static QString fallbackLabel(const QString &path);

    static DocumentPreviews &instance();
    explicit DocumentPreviews(qint64 byteLimit = 48ll * 1024 * 1024, QObject *parent = nullptr);

    // The finished picture of path (null when it failed or is not ready) and whether it is finished.
    bool isReady(const QString &path) const;
    QImage image(const QString &path);
    // Starts a render unless the path is finished or pending; ready(path) follows.
    void request(const QString &path);
    void clear(const QString &path);
    int renderCount() const { return m_renders; }
    qint64 cachedBytes() const { return m_bytes; }

    // Blocking renders (worker threads).
    static QImage renderPdfFirstPage(const QString &path);
    static QImage decodeImage(const QString &path);

signals:
    void ready(const QString &path);

private:
    void store(const QString &path, const QImage &image, quint64 generation);

    struct Entry {
        QImage image;
        qint64 bytes = 0;
        quint64 lastUse = 0;
    };
    QHash<QString, Entry> m_done;
    QHash<QString, quint64> m_pending; // path -> generation of its render
    quint64 m_generation = 0;
    quint64 m_useCounter = 0;
    qint64 m_bytes = 0;
    qint64 m_limit;
    int m_renders = 0;
};
