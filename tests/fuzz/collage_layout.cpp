// A collage page's layout record (its crops, fit modes, page style and corkboard
// placements), read by the readers, opened in the collage editor and saved again, and drawn
// in every layout with three small photos decoded once ("a.jpg", "b.jpg", "c.jpg") and
// one that does not exist.

#include "book_pages/collage_layout.h"
#include "book_pages/collage_editor_state.h"
#include "book_pages/collage_page_renderer.h"
#include "book_pages/collage_photos.h"
#include "fuzz_support.h"

#include <QByteArray>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdint>
#include <exception>

namespace {

// Takes the input as UTF-8 text and sends it down three paths: the separate decoders, the editor's
// load and save, and the painter. The editor's saved JSON is drawn beside the raw record, so the
// renderer meets both forms. The photos are decoded once and shared by later inputs, and the same
// short path names serve decoding, editing and drawing. A std::exception ends the input quietly,
// so only a crash or a sanitizer report counts as a finding.
const QStringList &photoPaths()
{
    static const QStringList paths{QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                                   QStringLiteral("missing.jpg")};
    return paths;
}

CollagePhotos &photos()
{
    // The entry point calls this function first, so the application object exists before any font
    // or painter is used.
    fuzz::application<QGuiApplication>();
    static QTemporaryDir folder;
    static CollagePhotos decoded;
    // A static's initialiser runs once, so the bool exists only to make the files and the decoding
    // happen on the first call.
    static const bool ready = [] {
        // The photos are decoded by their short names in their folder once; painting reads
        // no file, so the current folder is the caller's again afterwards.
        const QString caller = QDir::currentPath();
        QDir::setCurrent(folder.path());
        const QSize sizes[] = {{12, 8}, {6, 10}, {9, 9}};
        // Only the first three paths get a file: one wide, one tall, one square. Index 3,
        // "missing.jpg", is still passed to the decoder and the pages.
        for (int i = 0; i < 3; ++i) {
            QImage photo(sizes[i], QImage::Format_RGB32);
            photo.fill(QColor::fromHsv(i * 100, 200, 200));
            photo.save(photoPaths().at(i), "JPEG");
        }
        decoded.decode(photoPaths());
        QDir::setCurrent(caller);
        return true;
    }();
    Q_UNUSED(ready);
    return decoded;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    CollagePhotos &decoded = photos();
    // Invalid UTF-8 becomes replacement characters, so every byte string gives some text to read.
    const QString record = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        // The results are dropped, as only the reading matters. An exception from one of these
        // calls skips the rest of the input, drawing included.
        collage_layout::decodeCrops(record);
        collage_layout::decodePhotoFitModes(record);
        collage_layout::decodeManualTransforms(record);
        const OrderedJson style = collage_layout::pageStyle(record);
        collage_layout::styleGap(style);
        collage_layout::styleMargin(style);
        collage_layout::styleCaptionFontSize(style);
        collage_layout::styleBackground(style);
        collage_layout::bookFontStyle(style, QFont());
        for (const QString &path : photoPaths())
            collage_layout::styleCaption(style, path);

        collage_editor::CollageEditorInputs inputs;
        inputs.bookPhotoPaths = photoPaths();
        inputs.initialPhotoPaths = photoPaths();
        inputs.initialLayoutJson = record;
        inputs.initialLayoutKey = QStringLiteral("corkboard");
        inputs.isEditing = true;
        // Both callbacks return constants, so they add no difference between two runs of one
        // input.
        collage_editor::CollageEditorState editor(
            inputs, [] { return qint64(1); }, [] { return std::uint64_t(7); });
        const QString saved = editor.result().layoutJson;

        QImage page(48, 36, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&page);
        const QStringList layouts{QStringLiteral("single"),    QStringLiteral("two"),      QStringLiteral("three"),
                                  QStringLiteral("four"),      QStringLiteral("featured"), QStringLiteral("filmstrip"),
                                  QStringLiteral("corkboard"), QStringLiteral("balanced")};
        for (const QString &layout : layouts) {
            for (const QString &json : {record, saved}) {
                collage_page::CollagePageData data;
                data.photoPaths = photoPaths();
                data.layoutKey = layout;
                data.layoutSeed = 3;
                data.title = QStringLiteral("Title");
                data.layoutJson = json;
                const collage_page::CollagePageRenderer renderer(data, collage_page::Look::standard(), &decoded,
                                                                 [](const QString &path) -> std::optional<double> {
                                                                     // The value differs with the name's length: "a.jpg"
                                                                     // has 5 characters and gives 1.25, "missing.jpg" has
                                                                     // 11 and gives 2.75.
                                                                     return path.size() * 0.25;
                                                                 });
                renderer.paint(painter, QRectF(0, 0, 48, 36));
                renderer.tileAt(QRectF(0, 0, 48, 36), QPointF(24, 18));
            }
        }
    } catch (const std::exception &) {
    }
    return 0;
}
