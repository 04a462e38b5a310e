// A story, document or keepsake page's layout record (its body, design and paper), read as
// the page reads it and drawn in each page kind, with and without its image.

#include "book_pages/material_page.h"
#include "fuzz_support.h"
#include "models/veyra_book_page.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdint>
#include <exception>

namespace {

// A small image file the pages may show, made once.
const QString &imagePath()
{
    fuzz::application<QGuiApplication>();
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("scan.png"));
        QImage image(10, 14, QImage::Format_RGB32);
        image.fill(Qt::gray);
        image.save(file);
        return file;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString image = imagePath();
    const QString record = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const material_page::Metadata metadata = material_page::metadata(record);
        material_page::paperColor(metadata.paperKey);
        QImage canvas(40, 30, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        for (const char *type :
             {VeyraBookPage::kStoryPage, VeyraBookPage::kDocumentPage, VeyraBookPage::kKeldmarkFeature}) {
            for (const QString &hero : {QString(), image}) {
                VeyraBookPage page;
                page.pageType = QString::fromLatin1(type);
                page.heroPhotoPath = hero;
                page.collageTitle = QStringLiteral("Title");
                page.collageSubtitle = QStringLiteral("Subtitle");
                page.collagePhotoLayoutJson = record;
                material_page::arrangement(page.pageType, metadata.designKey, !hero.isEmpty());
                material_page::layout(page, QRectF(0, 0, 400, 300), !hero.isEmpty());
                material_page::paint(painter, QRectF(0, 0, 40, 30), page);
            }
        }
    } catch (const std::exception &) {
    }
    return 0;
}
