// The collage editor's state: what it opens with, the selection and its limits, the
// orders and shuffles, the style presets, framing, and the layout record it writes.

#include "book_pages/collage_editor_state.h"
#include "core/json.h"

#include <QTest>

using collage_editor::CollageEditorInputs;
using collage_editor::CollageEditorState;
using collage_layout::ManualCollageTransform;
using collage_layout::VeyraPhotoCrop;

// The tests drive the state through its public calls, without widgets. Each one starts from a
// fresh state, mostly made by newPage() and opened() below, so no test depends on another having
// run.
class TstCollageEditorState : public QObject {
    Q_OBJECT

private slots:
    void opening_data();
    void opening();
    void storedPageOpens();
    void exactCountText_data();
    void exactCountText();
    void eightPhotoCap();
    void reselectedPhotoKeepsItsPlace();
    void reorder_data();
    void reorder();
    void shuffleOfTwoSwaps();
    void shufflesOnTheCorkboard();
    void previewSwap_data();
    void previewSwap();
    void presets_data();
    void presets();
    void framing();
    void recordOrderAndPlacements();
    void result();
};

namespace {

// A shorter book is a prefix of a longer one: book(8) names the first eight photos of book(10),
// which the tests use to address photos by index. The files are never created; the paths serve as
// keys only.
QStringList book(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out.append(QStringLiteral("/book/p%1.jpg").arg(i));
    return out;
}

// Leaves the stored photos, layout key, seed and record unset, so the state has to fall back to
// its own defaults.
CollageEditorInputs newPage(int photos)
{
    CollageEditorInputs in;
    in.bookPhotoPaths = book(photos);
    in.initialTitle = QStringLiteral("Family Memories");
    return in;
}

// 2026-12-28 in microseconds, past 2^31 so that the low 31 bits differ from the clock.
constexpr qint64 kClock = 1798416000123456;

// Replaces the clock by a fixed value, which makes the seed of a new page predictable. The random
// source stays at its default, so tests that need a known one construct the state themselves.
CollageEditorState opened(const CollageEditorInputs &in)
{
    return CollageEditorState(in, [] { return kClock; });
}

} // namespace

void TstCollageEditorState::opening_data()
{
    QTest::addColumn<int>("bookPhotos");
    QTest::addColumn<int>("selected");
    // A new page starts with at most four photos, fewer than the limit of eight that can be
    // selected by hand.
    QTest::newRow("six photos: the first four") << 6 << 4;
    QTest::newRow("three photos: all of them") << 3 << 3;
    QTest::newRow("none") << 0 << 0;
}

void TstCollageEditorState::opening()
{
    QFETCH(int, bookPhotos);
    QFETCH(int, selected);
    const CollageEditorState state = opened(newPage(bookPhotos));
    QCOMPARE(state.orderedSelectedPaths(), book(bookPhotos).mid(0, selected));
    QCOMPARE(state.layoutKey(), QStringLiteral("balanced"));
    // The mask keeps the low 31 bits of the clock: 1798416000123456 becomes 1524138560.
    QCOMPARE(state.layoutSeed(), kClock & 2147483647);
    QCOMPARE(state.title(), QStringLiteral("Family Memories"));
    // The balanced layout needs at least two photos, so the row without photos opens in a state
    // that is not valid yet.
    QCOMPARE(state.selectionValid(), selected >= 2);
    QCOMPARE(state.backgroundKey(), QStringLiteral("ivory"));
    QCOMPARE(state.photoGap(), 10.0);
    QCOMPARE(state.pageMargin(), 28.0);
    QCOMPARE(state.fontKey(), QStringLiteral("serif"));
    QCOMPARE(state.captionFontSize(), 11.0);
    QCOMPARE(state.themeKey(), QStringLiteral("custom"));
}

void TstCollageEditorState::storedPageOpens()
{
    CollageEditorInputs in;
    in.bookPhotoPaths = book(5);
    // A path that is not in the book and a repeated one: p3, gone, p1, p3 comes down to p3, p1.
    in.initialPhotoPaths = {book(5)[3], QStringLiteral("/gone.jpg"), book(5)[1], book(5)[3]};
    in.initialLayoutKey = QStringLiteral("balanced_grid");
    // Zero counts as no stored seed, so the clock supplies one, as for a new page.
    in.initialLayoutSeed = 0;
    // Mixes values that get corrected with ones that are kept. Gap 40 and margin 2 are pulled to
    // their limits 24 and 8, and the unknown background becomes ivory.
    in.initialLayoutJson = QStringLiteral(
        R"({"pageStyle":{"background":"plum","gap":40,"margin":2,"font":"gothic","theme":"noir",)"
        R"("captions":{"/book/p3.jpg":"Aunt May","/book/p1.jpg":7}},"/book/p3.jpg":{"centerX":0.2}})");
    const CollageEditorState state = opened(in);
    QCOMPARE(state.orderedSelectedPaths(), (QStringList{book(5)[3], book(5)[1]}));
    // The selected photos lead in their stored order, then the remaining ones follow in book
    // order: p0, p2, p4.
    QCOMPARE(state.photoOrder(), (QStringList{book(5)[3], book(5)[1], book(5)[0], book(5)[2], book(5)[4]}));
    // The key "balanced_grid" is read as "balanced".
    QCOMPARE(state.layoutKey(), QStringLiteral("balanced"));
    QCOMPARE(state.layoutSeed(), kClock & 2147483647);
    QCOMPARE(state.backgroundKey(), QStringLiteral("ivory"));
    QCOMPARE(state.photoGap(), 24.0);
    QCOMPARE(state.pageMargin(), 8.0);
    // Typeface and preset outside the lists are carried through unchanged.
    QCOMPARE(state.fontKey(), QStringLiteral("gothic"));
    QCOMPARE(state.themeKey(), QStringLiteral("noir"));
    QCOMPARE(state.caption(book(5)[3]), QStringLiteral("Aunt May"));
    // The editor takes only text as a caption, so the number 7 gives none.
    // collage_layout::styleCaption differs here and turns a number into text.
    QVERIFY(!state.caption(book(5)[1]).size());
    // The record also has a "pageStyle" object, which must not turn up as the placement of a
    // photo.
    QCOMPARE(state.manualTransforms().keys(), QStringList{book(5)[3]});

    // A stored seed is kept.
    in.initialLayoutSeed = 99;
    QCOMPARE(opened(in).layoutSeed(), qint64(99));
}

void TstCollageEditorState::exactCountText_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("four with five") << "four" << 5
                                    << "Select exactly 4 photos for this layout. Your current selection is kept "
                                       "until you change it."
                                    << false;
    // The text changes to the singular "photo" for a layout of one.
    QTest::newRow("single with two") << "single" << 2
                                     << "Select exactly 1 photo for this layout. Your current selection is kept "
                                        "until you change it."
                                     << false;
    QTest::newRow("six with six") << "six" << 6 << "" << true;
    // Filmstrip has no fixed count, so there is no message, but one photo is still below the
    // minimum of two.
    QTest::newRow("filmstrip with one") << "filmstrip" << 1 << "" << false;
    QTest::newRow("corkboard with eight") << "corkboard" << 8 << "" << true;
}

void TstCollageEditorState::exactCountText()
{
    QFETCH(QString, layout);
    QFETCH(int, selected);
    QFETCH(QString, text);
    QFETCH(bool, valid);
    CollageEditorState state = opened(newPage(8));
    // Sets every photo explicitly, because the state opens with the first four selected. For five,
    // p4 is switched on and p5 to p7 stay off; for one, p1 to p3 are switched off.
    for (const QString &path : book(8))
        state.togglePhoto(path, book(8).indexOf(path) < selected);
    // Set after the selection, to show that changing to a layout with another count neither trims
    // nor fills what is selected.
    state.setLayoutKey(layout);
    QCOMPARE(state.selectedCount(), selected);
    QCOMPARE(state.exactCountText(), text);
    QCOMPARE(state.selectionValid(), valid);
    // This text names the general limits, even when the layout asks for an exact count.
    QCOMPARE(state.selectedCountText(), QStringLiteral("%1 selected \u2022 choose 2\u20138").arg(selected));
}

void TstCollageEditorState::eightPhotoCap()
{
    CollageEditorState state = opened(newPage(10));
    // The first four are selected already; switching them on again succeeds and does not count
    // them twice.
    for (const QString &path : book(8))
        QVERIFY(state.togglePhoto(path, true));
    QCOMPARE(state.selectedCount(), 8);
    QVERIFY(!state.canSelect(book(10)[8]));
    QVERIFY(!state.togglePhoto(book(10)[8], true));
    // At the limit a selected photo still reports true, while one outside the selection reports
    // false. Taking one off then makes room for the ninth.
    QVERIFY(state.canSelect(book(10)[0]));
    QVERIFY(state.togglePhoto(book(10)[0], false));
    QCOMPARE(state.selectedCount(), 7);
    QVERIFY(state.canSelect(book(10)[8]));
}

void TstCollageEditorState::reselectedPhotoKeepsItsPlace()
{
    CollageEditorState state = opened(newPage(4));
    // Deselecting leaves the photo's place in photoOrder alone, so it returns between p0 and p2
    // instead of at the end.
    state.togglePhoto(book(4)[1], false);
    QCOMPARE(state.orderedSelectedPaths(), (QStringList{book(4)[0], book(4)[2], book(4)[3]}));
    state.togglePhoto(book(4)[1], true);
    QCOMPARE(state.orderedSelectedPaths(), book(4));
}

void TstCollageEditorState::reorder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<QList<int>>("order");
    // The target is a gap between photos, counted before the dragged one is taken out. Moving 0 to
    // gap 3 therefore ends at index 2, and moving 1 to gap 2 changes nothing.
    QTest::newRow("first to the end") << 0 << 3 << QList<int>{1, 2, 0, 4, 5};
    QTest::newRow("last to the front") << 2 << 0 << QList<int>{2, 0, 1, 4, 5};
    QTest::newRow("onto its own place") << 1 << 2 << QList<int>{0, 1, 2, 4, 5};
}

void TstCollageEditorState::reorder()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(QList<int>, order);
    CollageEditorState state = opened(newPage(6));
    // Leaves an unselected photo in fourth place, so the test can see that a reorder within the
    // selection does not disturb the rest.
    state.togglePhoto(book(6)[3], false); // selected: 0, 1, 2
    state.reorderPhotos(from, to);
    QStringList expected;
    // The order column omits photo 3, which is put back at index 3 afterwards. The first row thus
    // expects 1, 2, 0, 3, 4, 5.
    for (const int i : order)
        expected.append(book(6)[i]);
    // The selection in its new order, then the others in their previous order.
    expected.insert(3, book(6)[3]);
    QCOMPARE(state.photoOrder(), expected);
}

void TstCollageEditorState::shuffleOfTwoSwaps()
{
    // A plain shuffle of two photos would leave them as they are about half the time. Trying 40
    // seeds shows that a shuffle always gives a visible change.
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        CollageEditorState state(
            newPage(2), [] { return kClock; }, [seed] { return seed; });
        state.shufflePhotos();
        QCOMPARE(state.orderedSelectedPaths(), (QStringList{book(2)[1], book(2)[0]}));
        QCOMPARE(state.layoutSeed(), kClock & 2147483647); // not on the corkboard
    }
}

void TstCollageEditorState::shufflesOnTheCorkboard()
{
    CollageEditorInputs in = newPage(4);
    in.initialLayoutKey = QStringLiteral("corkboard");
    in.initialLayoutSeed = 5;
    // Starts with one placement made by hand, so that the shuffle has something to discard.
    in.initialLayoutJson = QStringLiteral(R"({"/book/p0.jpg":{"centerX":0.2,"zIndex":3}})");
    std::uint64_t next = 1000;
    // The source counts up, so repeated draws differ. It refers to next, which is declared first
    // and therefore outlives the state.
    CollageEditorState state(in, {}, [&next] { return next++; });
    QCOMPARE(state.manualTransforms().size(), 1);
    state.shuffleCorkboard();
    QVERIFY(state.layoutSeed() != 5);
    QVERIFY(state.layoutSeed() >= 0 && state.layoutSeed() < 2147483647);
    // Placements made by hand would override the new arrangement, so a shuffle drops them along
    // with the old seed.
    QVERIFY(state.manualTransforms().isEmpty());

    const qint64 before = state.layoutSeed();
    // Puts a placement back; without it the last check would pass even if shufflePhotos left
    // placements alone.
    state.updateManualTransforms({{book(4)[1], ManualCollageTransform{}}});
    const QStringList order = state.orderedSelectedPaths();
    // On the corkboard this changes the photo order and the seed together, while on the balanced
    // layout above the seed stayed as it was.
    state.shufflePhotos();
    QVERIFY(state.orderedSelectedPaths() != order);
    QVERIFY(state.layoutSeed() != before);
    QVERIFY(state.manualTransforms().isEmpty());
}

void TstCollageEditorState::previewSwap_data()
{
    QTest::addColumn<QString>("dragged");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<int>>("order");
    // An exchange, not a move: p1 between the two keeps its place, whereas reorderPhotos would
    // shift it.
    QTest::newRow("two photos swap") << "/book/p0.jpg"
                                     << "/book/p2.jpg" << QList<int>{2, 1, 0, 3, 4};
    QTest::newRow("onto itself") << "/book/p1.jpg"
                                 << "/book/p1.jpg" << QList<int>{0, 1, 2, 3, 4};
    // Five photos open with four selected, so p4 is in the order but not on the page, and the call
    // leaves the order unchanged.
    QTest::newRow("a photo not on the page") << "/book/p4.jpg"
                                             << "/book/p0.jpg" << QList<int>{0, 1, 2, 3, 4};
}

void TstCollageEditorState::previewSwap()
{
    QFETCH(QString, dragged);
    QFETCH(QString, target);
    QFETCH(QList<int>, order);
    CollageEditorState state = opened(newPage(5));
    state.swapPreviewPhotos(dragged, target);
    QStringList expected;
    for (const int i : order)
        expected.append(book(5)[i]);
    QCOMPARE(state.photoOrder(), expected);
}

void TstCollageEditorState::presets_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("background");
    QTest::addColumn<QString>("font");
    QTest::newRow("wedding") << "wedding"
                             << "cream"
                             << "script";
    QTest::newRow("military") << "military"
                              << "sage"
                              << "typewriter";
    QTest::newRow("quenmoor") << "quenmoor"
                              << "sand"
                              << "serif";
    QTest::newRow("modern") << "modern"
                            << "white"
                            << "modern";
}

void TstCollageEditorState::presets()
{
    QFETCH(QString, theme);
    QFETCH(QString, background);
    QFETCH(QString, font);
    CollageEditorState state = opened(newPage(3));
    // A preset writes the background and the font as well as its own key. The state opened with
    // ivory and serif, so for "quenmoor" only the background shows the change.
    state.setThemeKey(theme);
    QCOMPARE(state.themeKey(), theme);
    QCOMPARE(state.backgroundKey(), background);
    QCOMPARE(state.fontKey(), font);
    // "custom" afterwards leaves both; a background of its own keeps the preset key.
    state.setThemeKey(QStringLiteral("custom"));
    QCOMPARE(state.backgroundKey(), background);
    QCOMPARE(state.fontKey(), font);
    state.setThemeKey(theme);
    state.setBackgroundKey(QStringLiteral("ivory"));
    QCOMPARE(state.themeKey(), theme);
}

void TstCollageEditorState::framing()
{
    CollageEditorState state = opened(newPage(3));
    const QString path = book(3)[0];
    const VeyraPhotoCrop crop{2, 0.5, -0.5, 1, true};
    // Applying a crop also sets the fit mode to "fill", since a crop has no meaning for a photo
    // shown whole.
    state.applyCrop(path, crop);
    QCOMPARE(state.photoFitModes().value(path), QStringLiteral("fill"));
    QCOMPARE(state.cropOf(path), crop);
    // Filling the frame again keeps the crop, while fitting the entire photo removes it.
    state.fillFrame(path);
    QCOMPARE(state.cropOf(path), crop);
    state.fitEntirePhoto(path);
    QCOMPARE(state.photoFitModes().value(path), QStringLiteral("fit"));
    // Looked up in the map itself, because cropOf returns a default crop for a missing entry too
    // and could not tell the two apart.
    QVERIFY(!state.photoCrops().contains(path));
    QCOMPARE(state.cropOf(path), VeyraPhotoCrop{});
}

void TstCollageEditorState::recordOrderAndPlacements()
{
    CollageEditorState state = opened(newPage(3));
    const QString off = book(3)[2];
    // Caption and crop are set before the photo is taken off the page, so the checks below can
    // tell whether deselecting loses them.
    state.setCaption(off, QStringLiteral("Grandpa"));
    state.applyCrop(off, {1.5, 0, 0, 0, false});
    state.togglePhoto(off, false);
    state.setLayoutKey(QStringLiteral("corkboard"));
    state.updateManualTransforms({{book(3)[0], ManualCollageTransform{}}});

    // Parsed with the order of the members kept, as the test compares the sequence of keys: four
    // fixed ones first, then one placement per photo path.
    const std::optional<OrderedJson> cork = json::parseOrdered(state.encodePhotoLayout());
    QVERIFY(cork && cork->is_object());
    QStringList keys;
    for (auto it = cork->begin(); it != cork->end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    QCOMPARE(keys, (QStringList{"crops", "cropsPortrait", "photoFitModes", "pageStyle", book(3)[0]}));
    // What belongs to a photo taken off the page is still written.
    QVERIFY((*cork)["crops"].contains(off.toStdString()));
    QCOMPARE(QString::fromStdString((*cork)["pageStyle"]["captions"][off.toStdString()].get<std::string>()),
             QStringLiteral("Grandpa"));
    // The gap of 10 has to be written as 10.0, so that it is read back as a real number and not as
    // an integer.
    QVERIFY((*cork)["pageStyle"]["gap"].is_number_float());

    // Switching to balanced leaves no placements in the record, but keeps them for a switch back.
    state.setLayoutKey(QStringLiteral("balanced"));
    const std::optional<OrderedJson> balanced = json::parseOrdered(state.encodePhotoLayout());
    // Just the four fixed members are left: crops, cropsPortrait, photoFitModes and pageStyle.
    QCOMPARE(balanced->size(), size_t(4));
    QVERIFY(!balanced->contains(book(3)[0].toStdString()));
    state.setLayoutKey(QStringLiteral("corkboard"));
    QVERIFY(json::parseOrdered(state.encodePhotoLayout())->contains(book(3)[0].toStdString()));
}

void TstCollageEditorState::result()
{
    CollageEditorState state = opened(newPage(4));
    // Title and subtitle are trimmed only in the result. A title of blanks becomes empty there and
    // does not fall back to "Family Memories".
    state.setTitle(QStringLiteral("   "));
    state.setSubtitle(QStringLiteral("  Summer 1962 "));
    // Moves the last photo to the front, so the result must give the order of the editor and not
    // that of the book.
    state.reorderPhotos(3, 0);
    const collage_editor::CollagePageResult out = state.result();
    QCOMPARE(out.photoPaths, (QStringList{book(4)[3], book(4)[0], book(4)[1], book(4)[2]}));
    QCOMPARE(out.layoutKey, QStringLiteral("balanced"));
    QCOMPARE(out.layoutSeed, kClock & 2147483647);
    QCOMPARE(out.title, QString());
    QCOMPARE(out.subtitle, QStringLiteral("Summer 1962"));
    QCOMPARE(out.layoutJson, state.encodePhotoLayout());
}

QTEST_GUILESS_MAIN(TstCollageEditorState)
#include "tst_collage_editor_state.moc"
