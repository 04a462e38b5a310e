// The theme's colour roles, text styles and generated style sheet, and the backdrop's layers.

#include "support/test_home.h"
#include "theme/quenmoor_backdrop.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_theme.h"
#include "theme/quenmoor_widgets.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

// Lets QTest keep a role in a data column, which textStyles_data() fills and textStyles() fetches
// by this same type.
Q_DECLARE_METATYPE(QuenmoorTextRole)

namespace {

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// Compares red, green and blue one by one and leaves alpha out. The tolerance is inclusive: with
// the default of 3, channels of 100 and 103 match while 100 and 104 do not.
bool near(const QColor &a, const QColor &b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
           && std::abs(a.blue() - b.blue()) <= tolerance;
}

// The backdrop drawn without its image: fill, gradient and shade composed by hand.
QColor expectedWithoutImage(double diagonalT, double horizontalT)
{
    // Mixes in floating point, so rounding happens only when the result is stored in the colour.
    // The alpha of the two inputs is ignored and the result is opaque.
    auto lerp = [](const QColor &a, const QColor &b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t));
    };
    const QColor g0 = QColor::fromRgba(0xFF0A2A47), g1 = QColor::fromRgba(0xFF071A2B),
                 g2 = QColor::fromRgba(0xFF05131F);
    // The middle stop sits at 0.5, and each half is stretched to 0..1. At 0.25 the result is
    // halfway from g0 to g1; at 0.5 the second branch starts at exactly g1, so the halves join
    // without a step.
    const QColor base = diagonalT < 0.5 ? lerp(g0, g1, diagonalT * 2) : lerp(g1, g2, (diagonalT - 0.5) * 2);
    const double a0 = 199 / 255.0, a1 = 143 / 255.0, a2 = 74 / 255.0;
    // The shade's opacity falls from left to right, again with its middle stop at 0.5. For
    // horizontalT 0.25 it is halfway between 199 and 143, that is 171/255.
    const double alpha = horizontalT < 0.5 ? a0 + (a1 - a0) * horizontalT * 2
                                           : a1 + (a2 - a1) * (horizontalT - 0.5) * 2;
    // Painting a colour with some opacity over an opaque base equals moving the base towards that
    // colour by the opacity, so the same helper composes the shade.
    return lerp(base, QColor::fromRgba(0xFF071A2B), alpha);
}

} // namespace

// The slots run in the order declared and share one QApplication, so what apply() sets on it in
// one test is still in force in the later ones. A test that depends on the theme applies it again
// and so also works when run alone.
class ThemeTest : public QObject {
    Q_OBJECT

private slots:
    void colourSchemeRoles();
    void textStyles_data();
    void textStyles();
    void paletteAndStyleSheet();
    void backdropWithoutImage();
    void backdropImageCoversFromTheTopRight();
    void pageWithoutBackgroundShowsTheBackdrop();
    void iconsAreTinted();
    void messageBarFindsItsWindow();
    void userTextIsNeverMarkup();
    void messageBarTextStaysClearOfItsButtons();
};

void ThemeTest::colourSchemeRoles()
{
    // The expected values are written as alpha, red, green, blue, and rgba() compares the four
    // together, so a role that turned translucent would fail too.
    const QuenmoorColorScheme c = QuenmoorTheme::dark().colors();
    const QList<QPair<QColor, QRgb>> roles{
        {c.primary, 0xFF7FAFDC},
        {c.onPrimary, 0xFF04111C},
        {c.primaryContainer, 0xFF0C3453},
        {c.onPrimaryContainer, 0xFFF3E9D1},
        {c.secondary, 0xFFC9A65A},
        {c.onSecondary, 0xFF181208},
        {c.secondaryContainer, 0xFF2D271B},
        {c.onSecondaryContainer, 0xFFF3E9D1},
        {c.tertiary, 0xFFF3E9D1},
        {c.onTertiary, 0xFF04111C},
        {c.error, 0xFFE36B4D},
        {c.onError, 0xFF2A0903},
        {c.surface, 0xFF0A2238},
        {c.onSurface, 0xFFF4EFE5},
        {c.surfaceContainerHighest, 0xFF0C2942},
        {c.onSurfaceVariant, 0xFFB7C2C9},
        {c.outline, 0xFF5A6D79},
        {c.outlineVariant, 0xFF304754},
        {c.background, 0xFF121212},
        {c.onBackground, 0xFFFFFFFF},
    };
    // QCOMPARE returns from the test at the first mismatch, so the roles after a wrong one are not
    // compared in that run.
    for (const auto &[color, expected] : roles)
        QCOMPARE(color.rgba(), expected);
    // The argument is the opacity. QColor keeps alpha in 16 bits, and 0.2 x 65535 is exactly
    // 13107, so the value survives being stored.
    QCOMPARE(quenmoor::gold(0.2).alphaF(), 0.2f);
    // rgb() drops the alpha on both sides: this fixes the divider's hue and leaves its opacity
    // open.
    QCOMPARE(QuenmoorTheme::dark().dividerColor().rgb(), QColor::fromRgba(0xFFC9A65A).rgb());
}

void ThemeTest::textStyles_data()
{
    // The columns must keep the order and types in which the rows below stream their values, and
    // textStyles() fetches them by these names.
    QTest::addColumn<QuenmoorTextRole>("role");
    QTest::addColumn<uint>("color");
    QTest::addColumn<int>("weight");
    QTest::addColumn<double>("spacing");
    QTest::newRow("display large") << QuenmoorTextRole::DisplayLarge << 0xFFF3E9D1u << 700 << 0.15;
    QTest::newRow("headline medium") << QuenmoorTextRole::HeadlineMedium << 0xFFF3E9D1u << 700 << 0.15;
    QTest::newRow("title large") << QuenmoorTextRole::TitleLarge << 0xFFF3E9D1u << 700 << 0.08;
    QTest::newRow("title medium keeps its spacing") << QuenmoorTextRole::TitleMedium << 0xFFF3E9D1u << 700 << 0.15;
    QTest::newRow("title small") << QuenmoorTextRole::TitleSmall << 0xFFC9A65Au << 700 << 0.55;
    QTest::newRow("body large") << QuenmoorTextRole::BodyLarge << 0xFFF4EFE5u << 400 << 0.5;
    QTest::newRow("body small") << QuenmoorTextRole::BodySmall << 0xFFB7C2C9u << 400 << 0.4;
    QTest::newRow("label large") << QuenmoorTextRole::LabelLarge << 0xFFF3E9D1u << 700 << 0.18;
    // The row for a role without a heading look of its own: its colour is the scheme's onSurface,
    // with normal weight and no added spacing, unlike the gold or cream bold rows above.
    QTest::newRow("display small unchanged") << QuenmoorTextRole::DisplaySmall << 0xFFF4EFE5u << 400 << 0.0;
}

void ThemeTest::textStyles()
{
    QFETCH(QuenmoorTextRole, role);
    QFETCH(uint, color);
    QFETCH(int, weight);
    QFETCH(double, spacing);
    const QuenmoorTextStyle style = QuenmoorTheme::dark().textStyle(role);
    QCOMPARE(style.color.rgba(), QRgb(color));
    QCOMPARE(int(style.font.weight()), weight);
    // Qt keeps letter spacing in 1/64 pixel steps.
    QVERIFY(std::abs(style.font.letterSpacing() - spacing) < 1.0 / 64 + 1e-9);
    // The type matters as much as the number: 0.15 read as a percentage would collapse the letters
    // onto each other instead of adding a fraction of a pixel.
    QCOMPARE(style.font.letterSpacingType(), QFont::AbsoluteSpacing);
}

void ThemeTest::paletteAndStyleSheet()
{
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    const QPalette palette = theme.palette();
    QCOMPARE(palette.color(QPalette::Window).rgba(), QRgb(0xFF0A2238));
    QCOMPARE(palette.color(QPalette::Text).rgba(), QRgb(0xFFF4EFE5));
    QCOMPARE(palette.color(QPalette::Base).rgba(), QRgb(0xFF071A2B));
    QCOMPARE(palette.color(QPalette::ToolTipBase).rgba(), QRgb(0xFF0A2032));
    // The checks below look for exact substrings, so a change of spacing or of property order in
    // the generated sheet breaks them even when the look is the same. The border's alpha of 57
    // comes from 0.8 x 0.28 x 255 = 57.12, rounded.
    const QString sheet = theme.styleSheet();
    // A few component settings, as the sheet writes them.
    QVERIFY(sheet.contains(QStringLiteral("QPushButton[buttonStyle=\"filled\"] { color: rgba(243, 233, 209, 255); "
                                          "background: rgba(18, 57, 86, 255)")));
    QVERIFY(sheet.contains(QStringLiteral("padding: 12px 15px")));
    QVERIFY(sheet.contains(QStringLiteral("padding: 11px 14px")));
    QVERIFY(sheet.contains(QStringLiteral("QProgressBar { background: rgba(23, 48, 68, 255)")));
    QVERIFY(sheet.contains(QStringLiteral("QProgressBar::chunk { background: rgba(201, 166, 90, 255)")));
    // Thin borders: 0.8 wide at 0.28 becomes one pixel at 0.8 x 0.28 of full opacity.
    QVERIFY(sheet.contains(QStringLiteral("border: 1px solid rgba(201, 166, 90, 57)")));
    // Applying it does not fail and sets the palette.
    QuenmoorTheme::dark().apply(*qApp);
    // Read back through the application and not the theme object, which shows that apply() reached
    // the palette new widgets start from.
    QCOMPARE(QApplication::palette().color(QPalette::Window).rgba(), QRgb(0xFF0A2238));
}

// A backdrop whose image cannot be loaded still has to paint its other layers. The final
// comparison uses (20, 180) and (180, 20): both have x + y = 200, so both lie at 200/800 = 0.25 of
// the diagonal, and only the horizontal position, 0.05 against 0.45, can make them differ.
void ThemeTest::backdropWithoutImage()
{
    QuenmoorBackdrop backdrop;
    backdrop.setAtmosphereImagePath(QStringLiteral(":/branding/not_there.png"));
    QVERIFY(!backdrop.hasAtmosphereImage());
    backdrop.resize(400, 400);
    // grab() renders the widget into a pixmap without showing it, so no window has to appear
    // first.
    const QImage image = backdrop.grab().toImage();
    QVERIFY(!image.isNull());
    // Corners and centre follow the fill, gradient and shade exactly.
    QVERIFY(near(pixel(image, 0, 0), expectedWithoutImage(0.0, 0.0)));
    // Pixel 399 lies a fraction short of the gradient's end at 1.0; the tolerance in near()
    // absorbs that.
    QVERIFY(near(pixel(image, 399, 399), expectedWithoutImage(1.0, 1.0)));
    QVERIFY(near(pixel(image, 200, 200), expectedWithoutImage(0.5, 0.5)));
    // The left is darker than the right where the diagonal gradient is the same.
    QVERIFY(pixel(image, 20, 180).lightness() < pixel(image, 180, 20).lightness());
}

void ThemeTest::backdropImageCoversFromTheTopRight()
{
    // A test image: left half red, right half blue, its top row green.
    const TestHome home;
    // The art is twice as wide as high and split at x = 100, so the colour seen at a point tells
    // which part of the image landed there.
    QImage art(200, 100, QImage::Format_RGB32);
    art.fill(Qt::red);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x)
            art.setPixelColor(x, y, Qt::blue);
    const QString path = home.path(QStringLiteral("art.png"));
    QVERIFY(art.save(path));

    // A second backdrop, given no image and the same sizes, supplies the reference pixels. The
    // checks compare against it, so they need not repeat the gradient and shade arithmetic.
    QuenmoorBackdrop plain;
    plain.setAtmosphereImagePath(QString());
    QuenmoorBackdrop backdrop;
    backdrop.setAtmosphereImagePath(path);
    QVERIFY(backdrop.hasAtmosphereImage());
    // Very wide: the image is scaled to the width and cropped at the bottom, anchored top right.
    for (QuenmoorBackdrop *b : {&plain, &backdrop})
        b->resize(1600, 300);
    // At 1600 x 300 the art is enlarged eight times to 1600 x 800 and loses its lower 500 rows.
    // Column 1500 then shows source column 187, which is blue, and column 100 shows column 12,
    // which is red.
    const QImage with = backdrop.grab().toImage();
    const QImage without = plain.grab().toImage();
    // At the right the blue half shows at opacity 0.34, at the left the red half.
    const QColor right = with.pixelColor(1500, 150), rightPlain = without.pixelColor(1500, 150);
    // The margin asked for below is smaller at the left, where the shade of expectedWithoutImage()
    // is heaviest: 199/255 there against 74/255 at the right edge.
    const QColor left = with.pixelColor(100, 150), leftPlain = without.pixelColor(100, 150);
    QVERIFY(right.blue() > rightPlain.blue() + 40);
    QVERIFY(left.red() > leftPlain.red() + 20);
    // Tall and narrow: scaled to the height, the right edge kept (blue on both sides).
    for (QuenmoorBackdrop *b : {&plain, &backdrop})
        b->resize(200, 800);
    // At 200 x 800 the enlarged art is again 1600 x 800, of which the last 200 columns stay,
    // source columns 175 to 199. Both sampled columns are therefore blue.
    const QImage tall = backdrop.grab().toImage();
    const QImage tallPlain = plain.grab().toImage();
    for (int x : {10, 190}) {
        QVERIFY(tall.pixelColor(x, 400).blue() > tallPlain.pixelColor(x, 400).blue() + 8);
        // Red must not rise beyond rounding. A centred crop would start at enlarged column 700, so
        // x = 10 would show source column 88, in the red half, and fail here.
        QVERIFY(tall.pixelColor(x, 400).red() <= tallPlain.pixelColor(x, 400).red() + 1);
    }
    // Once the size has held, only the scaled copy stays; a later size reads the image again.
    QTest::qWait(QuenmoorBackdrop::kKeepSourceMs + 500);
    QVERIFY(backdrop.hasAtmosphereImage());
    for (QuenmoorBackdrop *b : {&plain, &backdrop})
        b->resize(1600, 300);
    // The size is back at 1600 x 300, so the reference taken in the first pass still applies.
    const QImage again = backdrop.grab().toImage();
    QVERIFY(again.pixelColor(1500, 150).blue() > without.pixelColor(1500, 150).blue() + 40);
    QVERIFY(again.pixelColor(100, 150).red() > without.pixelColor(100, 150).red() + 20);
}

void ThemeTest::pageWithoutBackgroundShowsTheBackdrop()
{
    QuenmoorTheme::dark().apply(*qApp);
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("A page")));
    QuenmoorBackdrop backdrop(page);
    QuenmoorBackdrop empty;
    for (QuenmoorBackdrop *b : {&backdrop, &empty})
        b->resize(600, 400);
    const QImage withPage = backdrop.grab().toImage();
    // The same size gives both backdrops the same layers, so the pixels are compared exactly and
    // not through near(): even a faint fill painted by the page would show up.
    const QImage alone = empty.grab().toImage();
    // Away from the label, the page's pixels are the backdrop's (gradient and image).
    QCOMPARE(withPage.pixelColor(590, 390), alone.pixelColor(590, 390));
    QCOMPARE(withPage.pixelColor(300, 300), alone.pixelColor(300, 300));
    // No path was set in this test, so this confirms that the default image was loaded and that
    // the comparisons above covered the image layer as well.
    QVERIFY(backdrop.hasAtmosphereImage());
}

void ThemeTest::iconsAreTinted()
{
    const QPixmap gold = quenmoorIcons::pixmap(QStringLiteral("house"), quenmoor::gold(), 20, 1.0);
    QCOMPARE(gold.size(), QSize(20, 20));
    const QImage image = gold.toImage();
    bool found = false;
    // Edge pixels are blended with transparency, so only fully opaque ones are judged, and a
    // single one in the right colour is enough.
    for (int y = 0; y < 20 && !found; ++y)
        for (int x = 0; x < 20 && !found; ++x)
            found = image.pixelColor(x, y).alpha() == 255 && near(image.pixelColor(x, y), quenmoor::gold());
    QVERIFY(found);
    // An unknown name gives a null pixmap, which a caller can test for, and not a blank one of the
    // requested size.
    QVERIFY(quenmoorIcons::pixmap(QStringLiteral("no_such_icon"), Qt::white, 20).isNull());
}

void ThemeTest::messageBarFindsItsWindow()
{
    QWidget root;
    root.resize(800, 600);
    auto *bar = new QuenmoorMessageBar(&root);
    auto *child = new QWidget(&root);
    auto *deep = new QLabel(child);
    root.show();
    // The label is two levels below the root and the bar is in another branch, so the static
    // show() has to find the bar through the window and not among the label's own parents.
    QVERIFY(QuenmoorMessageBar::show(deep, QStringLiteral("Backup failed: disk full")));
    QCOMPARE(bar->text(), QStringLiteral("Backup failed: disk full"));
    QVERIFY(bar->isVisible());
    // The bar sits low in its parent: wholly inside the 600 pixel height and starting below 400.
    QVERIFY(bar->geometry().bottom() < 600 && bar->geometry().top() > 400);
    QWidget lonely;
    // Without a bar in the window, show() reports false so that the caller knows the message was
    // not seen.
    QVERIFY(!QuenmoorMessageBar::show(&lonely, QStringLiteral("nowhere")));
}

// A file or collection name that looks like markup shows as the characters it is, in the
// message bar and in an app bar's title; a lasting message is not pushed away.
void ThemeTest::userTextIsNeverMarkup()
{
    QWidget root;
    root.resize(800, 600);
    auto *bar = new QuenmoorMessageBar(&root);
    auto *appBar = new QuenmoorAppBar(QStringLiteral("<h1>Letters</h1>"), &root);
    root.show();
    const QString name = QStringLiteral("Added <h1><font color=red>BIG.jpg");
    bar->showMessage(name);
    QLabel *text = nullptr;
    // Keeps the label whose text equals the message and passes over the others; the pointer stays
    // null when none matches, which the next check catches.
    for (QLabel *label : bar->findChildren<QLabel *>())
        text = label->text() == name ? label : text;
    QVERIFY(text);
    QCOMPARE(text->textFormat(), Qt::PlainText);
    QVERIFY(text->height() < 60); // one line of body text, not a huge heading
    for (QLabel *label : appBar->findChildren<QLabel *>()) {
        if (label->text() == appBar->title())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
    bar->showLastingMessage(QStringLiteral("The catalog could not be opened."));
    bar->showMessage(QStringLiteral("passing"));
    QCOMPARE(bar->text(), QStringLiteral("The catalog could not be opened."));
    QVERIFY(bar->isLasting());
}

// A long lasting message with the bar's action and a caller's own button beside Dismiss:
// the text wraps before the first button instead of running under it.
void ThemeTest::messageBarTextStaysClearOfItsButtons()
{
    QWidget root;
    root.resize(1000, 700);
    auto *bar = new QuenmoorMessageBar(&root);
    root.show();
    const QString text = QStringLiteral("8 new/changed photos analyzed — 4 possible matches involving the new/changed "
                                        "photos. Review them now or later from the Duplicates workspace.");
    bar->showActionMessage(text, QStringLiteral("Review"), [] {});
    auto *own = new QPushButton(QStringLiteral("Open Folder"), bar);
    own->setStyleSheet(bar->dismissButton()->styleSheet());
    auto *row = qobject_cast<QHBoxLayout *>(bar->layout());
    QVERIFY(row);
    // Inserting at the index of Dismiss puts the button directly before it, the order in which the
    // loop below lists the three.
    row->insertWidget(row->indexOf(bar->dismissButton()), own, 0, Qt::AlignTop);
    // The bar was fitted before this button existed, so it has to be measured again or the text
    // would keep its old width.
    bar->refit();
    QLabel *label = nullptr;
    for (QLabel *candidate : bar->findChildren<QLabel *>())
        label = candidate->text() == text ? candidate : label;
    QVERIFY(label);
    // A child added to the layout of a visible parent is shown by a later event, so the test lets
    // the loop run until then.
    QTRY_VERIFY_WITH_TIMEOUT(own->isVisible(), 20000);
    // Forces pending layout work to finish; the geometries read below could otherwise be out of
    // date.
    bar->layout()->activate();
    for (QPushButton *button : {bar->actionButton(), own, bar->dismissButton()}) {
        QVERIFY(button->isVisible());
        QVERIFY2(label->geometry().right() < button->geometry().left(), qPrintable(button->text()));
        QVERIFY(button->geometry().right() <= bar->width());
    }
}

// These tests create widgets, so the main function has to set up a full QApplication.
QTEST_MAIN(ThemeTest)
#include "tst_theme.moc"
