// Story, document and keepsake pages: which arrangement a page takes, what it reads from its
// material object, and what the document page accepts.

#include "book_pages/material_page.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using material_page::Arrangement;

namespace {

// An unsaved page with just the fields these tests need. The layout text is passed on as it is, so
// a test may give any JSON, and the image path stays empty unless one is given.
VeyraBookPage page(const char *type, const QString &layoutJson, const QString &image = {})
{
    VeyraBookPage p;
    p.pageType = QString::fromLatin1(type);
    p.collageTitle = QStringLiteral("Grandmother's letters");
    p.collagePhotoLayoutJson = layoutJson;
    p.heroPhotoPath = image;
    return p;
}

// Paints the page 20 units in from each canvas edge, so the default canvas of 900 by 700 gives a
// paper of 860 by 660 at (20, 20). A test that looks up a pixel from a layout must lay the page
// out in that same rectangle.
QImage render(const VeyraBookPage &p, const QSize &size = QSize(900, 700))
{
    QImage canvas(size, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    material_page::paint(painter, QRectF(QPointF(20, 20), QSizeF(size) - QSizeF(40, 40)), p);
    painter.end();
    return canvas;
}

} // namespace

// Lets the enum travel through QVariant, which is how a test table stores its columns.
Q_DECLARE_METATYPE(Arrangement)

class TestMaterialPage : public QObject {
    Q_OBJECT

private slots:
    void arrangements_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("design");
        QTest::addColumn<bool>("image");
        QTest::addColumn<Arrangement>("expected");
        // With the feature design a document drops its text once it has an image, while a story
        // page keeps the text below it.
        QTest::newRow("document, feature, image: the scan alone") << "document_page"
                                                                  << "feature" << true << Arrangement::imageAlone;
        QTest::newRow("document, feature, no image") << "document_page"
                                                     << "feature" << false << Arrangement::textAlone;
        QTest::newRow("story, feature, image") << "story_page"
                                               << "feature" << true << Arrangement::imageAboveText;
        // The narrative design keeps its arrangement without an image, while classic falls back to
        // the text alone.
        QTest::newRow("story, narrative, no image") << "story_page"
                                                    << "narrative" << false << Arrangement::textThenImage;
        QTest::newRow("keepsake, classic, image") << "keldmark_feature"
                                                  << "classic" << true << Arrangement::imageBesideText;
        // A design name that is not known is arranged as classic is.
        QTest::newRow("unknown design with an image") << "story_page"
                                                      << "poster" << true << Arrangement::imageBesideText;
        QTest::newRow("classic without an image") << "keldmark_feature"
                                                  << "classic" << false << Arrangement::textAlone;
    }
    void arrangements()
    {
        QFETCH(QString, type);
        QFETCH(QString, design);
        QFETCH(bool, image);
        QFETCH(Arrangement, expected);
        QCOMPARE(material_page::arrangement(type, design, image), expected);
    }

    void metadataAndTexts()
    {
        // Text that cannot be parsed gives the default for each field and throws nothing.
        const material_page::Metadata bad = material_page::metadata(QStringLiteral("[1,2"));
        QCOMPARE(bad.body, QString());
        QCOMPARE(bad.designKey, QStringLiteral("classic"));
        QCOMPARE(bad.paperKey, QStringLiteral("ivory"));
        // Nested far past any page, the body once took the stack down as it became text.
        const int depth = 100000;
        // The outer object is well formed and names a design, yet the result is classic: a body
        // nested too deeply makes the whole text count as unreadable, not the body alone.
        const material_page::Metadata deep = material_page::metadata(
            QStringLiteral(R"({"designKey":"narrative","body":)") + QString(depth, QLatin1Char('['))
            + QString(depth, QLatin1Char(']')) + QLatin1Char('}'));
        QCOMPARE(deep.body, QString());
        QCOMPARE(deep.designKey, QStringLiteral("classic"));
        // The body is trimmed, but an unknown design stays as written; falling back to a known one
        // is left to arrangement().
        const material_page::Metadata kept = material_page::metadata(
            QStringLiteral(R"({"body":"  Dear Anna  ","designKey":"poster","paperKey":"linen"})"));
        QCOMPARE(kept.body, QStringLiteral("Dear Anna"));
        QCOMPARE(kept.designKey, QStringLiteral("poster")); // an edit returns it unchanged
        QCOMPARE(material_page::paperColor(kept.paperKey).rgba(), material_page::kIvoryPaper);
        QCOMPARE(material_page::paperColor(QStringLiteral("parchment")).rgba(), material_page::kParchmentPaper);
        QCOMPARE(material_page::shownTitle({}), QStringLiteral("Untitled Page"));
        QCOMPARE(material_page::textBlock(QStringLiteral("document_page"), {}),
                 QStringLiteral("This archival document is preserved as part of the family record."));
        QCOMPARE(material_page::textBlock(QStringLiteral("story_page"), {}),
                 QStringLiteral("Add text to tell the story behind this material."));
        QCOMPARE(material_page::kindLabel(QStringLiteral("collage")), QStringLiteral("KELDMARK FEATURE"));
    }

    void layoutParts()
    {
        VeyraBookPage p = page("keldmark_feature", QStringLiteral(R"({"designKey":"classic"})"));
        p.collageSubtitle = QStringLiteral("   ");
        // The last argument decides whether there is an image to make room for: this page has no
        // image path and still gets an image rectangle.
        const material_page::Layout l = material_page::layout(p, QRectF(0, 0, 1000, 800), true);
        QVERIFY(l.subtitle.isEmpty()); // a subtitle of spaces shows no line
        // The margin is 42 on each side: 1000 - 84 = 916 wide and 800 - 84 = 716 high.
        QCOMPARE(l.inner, QRectF(42, 42, 916, 716));
        // Image left in 5 parts, 30 units, text right in 4.
        QCOMPARE(l.image.left(), 42.0);
        // Without the gap 886 units are left, about 98.44 for each of the nine parts: the image
        // takes 492.22 and the text 393.78, which with the gap make up the full 916.
        QCOMPARE(l.image.width(), (916.0 - 30) / 9 * 5);
        // For a QRectF, right() is left plus width, so the gap is exactly 30; with the integer
        // QRect it would be one off.
        QCOMPARE(l.text.left(), l.image.right() + 30);
        QCOMPARE(l.text.width(), (916.0 - 30) / 9 * 4);
        QVERIFY(l.content.top() > l.rule.bottom());
    }

    void drawsTheScanOnlyWhileItsFileExists()
    {
        QTemporaryDir dir;
        const QString scan = dir.filePath(QStringLiteral("Letter 1921.PNG"));
        QImage red(300, 200, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(scan, "PNG"));
        const VeyraBookPage p = page("document_page", QStringLiteral(R"({"body":"Transcribed","designKey":"feature"})"),
                                     scan);
        // The same rectangle that render() paints into, so the middle of the content is also the
        // right pixel on the canvas.
        const material_page::Layout l = material_page::layout(p, QRectF(20, 20, 860, 660), true);
        const QPoint middle = l.content.center().toPoint();
        QCOMPARE(QColor(render(p).pixel(middle)), QColor(Qt::red));
        // The page keeps its path and only the file goes, so the second render has to look at the
        // disk again and not reuse the picture from the first.
        QFile::remove(scan);
        // Gone: the text block alone on the paper.
        QCOMPARE(render(p).pixel(middle) == QColor(Qt::red).rgb(), false);
    }

    void unknownPaperIsIvory()
    {
        const QImage canvas = render(page("story_page", QStringLiteral(R"({"paperKey":"linen"})")));
        // The paper spans 20 to 880 across and 20 to 680 down; this point is expected to be free
        // of text, so it shows the bare paper colour.
        QCOMPARE(canvas.pixel(100, 600), material_page::kIvoryPaper);
        const QImage clean = render(page("story_page", QStringLiteral(R"({"paperKey":"clean"})")));
        QCOMPARE(clean.pixel(100, 600), material_page::kCleanPaper);
    }

    void documentImages_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("pdf") << "/home/ann/scan.pdf" << false;
        QTest::newRow("capital JPG") << "/home/ann/SCAN.JPG" << true;
        QTest::newRow("webp") << "C:\\Scans\\deed.webp" << true;
        QTest::newRow("no extension") << "/home/ann/scan" << false;
        // The rows fit a match on the text after the last dot, or on the whole text when there is
        // no dot: "gif" passes, while "/home/ann/scan" does not.
        QTest::newRow("bare extension text") << "gif" << true;
    }
    void documentImages()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);
        QCOMPARE(material_page::isDocumentImage(path), accepted);
    }

    void draftTitleIsTheFileName()
    {
        QCOMPARE(material_page::draftTitle(QStringLiteral("/home/ann/Scans/Deed of 1921.jpg")),
                 QStringLiteral("Deed of 1921.jpg"));
        QCOMPARE(material_page::draftTitle(QStringLiteral("deed.png")), QStringLiteral("deed.png"));
    }
};

// Starts a GUI application object first, since drawing text needs the font system.
QTEST_MAIN(TestMaterialPage)
#include "tst_material_page.moc"
