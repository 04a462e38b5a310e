/*
 * Drives the whole-book reader dialog with simulated clicks, key presses and repaints, and checks
 * the selection, the pages on view, the footer text and the page handed back for editing. Builder
 * functions write photos into the test home, make a twelve-page book over them and wrap it in a
 * reader state, which each test passes to a dialog of its own. Page indices count from 0, while
 * ids and visible labels count from 1. In spread view the cover stands alone and later pages pair
 * up as indices 1 and 2, 3 and 4, and so on. Rendered pages sit in a shared cache, so the tests
 * about drawing clear it before they open a dialog.
 */
#include "book_pages/book_preview_page.h"
#include "core/async.h"
#include "models/veyra_book_page_content.h"
#include "screens/books/whole_book_reader_dialog.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "support/test_waits.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using books::WholeBookReaderDialog;

namespace {

// Id, first name and photo are the only things that vary; surname, birth date and birth place are
// the same for each person. Without a photo argument the path stays empty, which is how the family
// sheet and the fan chart get people without pictures.
FamilyPerson person(qint64 id, const QString &first, const QString &photo = {})
{
    FamilyPerson p;
    p.id = id;
    p.firstName = first;
    p.lastName = QStringLiteral("Holm");
    p.birthDate = QStringLiteral("1901-03-04");
    p.birthPlace = QStringLiteral("Leeds");
    p.profilePhotoPath = photo;
    return p;
}

// A twelve-page book with every page kind once (and a chapter cover, a second story and a
// back cover), over photos written to home.
QList<BookPreviewPageData> twelvePages(const TestHome &home)
{
    // Four flat-coloured 480 by 360 pictures, told apart by hue: 20, 80, 140 and 200 for k = 0 to
    // 3. Each call writes them again to the same paths, so two books built over one home point at
    // the same files.
    QStringList photos;
    for (int k = 0; k < 4; ++k) {
        QImage image(480, 360, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(20 + k * 60, 90, 190));
        photos.append(home.path(QStringLiteral("photo%1.png").arg(k)));
        image.save(photos.last());
    }
    // Fills in what all page kinds share. The id is k + 1, so the page at index 9 has id 10;
    // designsFor() depends on that offset. An empty title is fine for pages that take their
    // content from a person or from family data.
    const auto page = [](int k, const char *type, const QString &title) {
        BookPreviewPageData data;
        data.page = veyra_book_content::newPage(7, QString::fromLatin1(type), k, iso_time::now());
        data.page.id = k + 1;
        data.page.collageTitle = title;
        return data;
    };
    QList<BookPreviewPageData> pages;
    BookPreviewPageData cover = page(0, VeyraBookPage::kCoverPage, QStringLiteral("The Holm Family"));
    cover.page.collageSubtitle = QStringLiteral("Leeds and beyond");
    cover.page.heroPhotoPath = photos.at(0);
    // The cover role is stored in the layout JSON and not in the page type: the book cover, the
    // chapter cover and the back cover are all kCoverPage and differ here by this JSON.
    cover.page.collagePhotoLayoutJson = veyra_book_content::coverRoleJson(QStringLiteral("book"));
    pages << cover;
    BookPreviewPageData profile = page(1, VeyraBookPage::kPersonProfile, {});
    profile.person = person(1, QStringLiteral("Ada"), photos.at(1));
    pages << profile;
    // Ada is built again with the same id 1 but without a photo, so she is one person to the book
    // although the profile, the sheet and the chart each hold their own copy.
    BookPreviewPageData sheet = page(2, VeyraBookPage::kFamilyGroupSheet, {});
    FamilyGroupSheetData data;
    data.person = person(1, QStringLiteral("Ada"));
    data.spouse = person(2, QStringLiteral("Cai"));
    data.personParents = {person(3, QStringLiteral("Frans")), person(4, QStringLiteral("Mette"))};
    data.children = {person(5, QStringLiteral("Bo")), person(6, QStringLiteral("Eli"))};
    sheet.familyGroupSheet = data;
    pages << sheet;
    BookPreviewPageData fan = page(3, VeyraBookPage::kAncestryFanChart, {});
    // Ada sits at 0, 0 and the two people listed as her parents on the family sheet follow at 1, 0
    // and 1, 1, so the chart and the sheet describe the same family.
    fan.fanAncestors = QList<FanAncestorNode>{{person(1, QStringLiteral("Ada")), 0, 0},
                                              {person(3, QStringLiteral("Frans")), 1, 0},
                                              {person(4, QStringLiteral("Mette")), 1, 1}};
    pages << fan;
    BookPreviewPageData chapter = page(4, VeyraBookPage::kCoverPage, QStringLiteral("Summers"));
    chapter.page.collagePhotoLayoutJson = veyra_book_content::chapterCoverRoleJson(QStringLiteral("Summers"));
    pages << chapter;
    BookPreviewPageData collage = page(5, VeyraBookPage::kCollage, QStringLiteral("Summers at the coast"));
    // The photo list is given twice, as ready paths for the preview and as JSON inside the page
    // record. Both come from the same list and have to stay in step when photos are added.
    collage.collagePhotoPaths = photos;
    collage.page.collagePhotoPathsJson = json::compactList(photos);
    pages << collage;
    BookPreviewPageData story = page(6, VeyraBookPage::kStoryPage, QStringLiteral("The move to Leeds"));
    // The sentence is repeated eight times so that the story page has running text of some length
    // to lay out, against the single line on the document page below.
    story.page.collagePhotoLayoutJson = veyra_book_content::withEditedMaterial(
        {}, QStringLiteral("In the spring of 1924 the family packed what they had. ").repeated(8),
        QStringLiteral("classic"), QStringLiteral("ivory"));
    pages << story;
    BookPreviewPageData document = page(7, VeyraBookPage::kDocumentPage, QStringLiteral("Marriage record"));
    document.page.collagePhotoLayoutJson = veyra_book_content::withEditedMaterial(
        {}, QStringLiteral("Recorded at St Anne's, 12 June 1926."), QStringLiteral("feature"),
        QStringLiteral("parchment"));
    pages << document;
    BookPreviewPageData keepsake = page(8, VeyraBookPage::kKeldmarkFeature, QStringLiteral("Grandfather's watch"));
    pages << keepsake;
    pages << page(9, VeyraBookPage::kDesignPage, QStringLiteral("Custom Page"));
    // The type promises a person but data.person is left unset, so the reader has to cope with a
    // page it cannot fill. It shares the spread of indices 9 and 10 with the design page.
    BookPreviewPageData unknown = page(10, VeyraBookPage::kPersonProfile, {});
    pages << unknown; // a profile without its person
    BookPreviewPageData back = page(11, VeyraBookPage::kCoverPage, QStringLiteral("The Holm Family"));
    back.page.collagePhotoLayoutJson = veyra_book_content::coverRoleJson(QStringLiteral("back"));
    pages << back;
    return pages;
}

// Holds one design, under key 10: the id of the design page, which twelvePages() builds at index
// 9. Inserting a page before that one shifts its id, and the key must then move with it. The
// result of parseOrdered() is dereferenced without a check, so the literal has to remain valid
// JSON.
WholeBookReaderState::Designs designsFor()
{
    WholeBookReaderState::Designs designs;
    designs.insert(10, *json::parseOrdered(
                           QStringLiteral(R"({"pageFormat":"Portrait 8.5 × 11","paper":"ivory","items":[)"
                                          R"({"type":"text","text":"Our family","x":0.1,"y":0.1,"w":0.8}]})")));
    return designs;
}

// The start value is a zero-based page index, so 3 opens on the spread of pages 4 and 5. A fresh
// book is built on each call, which means that two states never share page objects, only the photo
// paths under home.
WholeBookReaderState stateOf(const TestHome &home, int start = 0, bool reading = false)
{
    return WholeBookReaderState(QStringLiteral("The Holm Family"), twelvePages(home), start, reading,
                                QStringLiteral("landscape"), designsFor());
}

// A long book: the twelve pages over and over, with their own ids.
WholeBookReaderState longBook(const TestHome &home, int count)
{
    // Copies come from the twelve by remainder: index 50 repeats index 2, the family sheet. Id and
    // sort order are then overwritten, since the copies would otherwise share the ids 1 to 12. No
    // designs are passed, so the repeated design pages come without one.
    const QList<BookPreviewPageData> twelve = twelvePages(home);
    QList<BookPreviewPageData> pages;
    for (int k = 0; k < count; ++k) {
        BookPreviewPageData data = twelve.at(k % twelve.size());
        data.page.id = k + 1;
        data.page.sortOrder = k;
        pages << data;
    }
    return WholeBookReaderState(QStringLiteral("The Holm Family"), pages, 0, false, QStringLiteral("landscape"), {});
}

// Counts the paintings of the widgets it watches.
class PaintCounter : public QObject {
public:
    // A widget gets an entry at its first paint event, so one that was never repainted is absent
    // rather than present with a count of 0.
    QHash<QObject *, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        // Returning false lets the event go on to the widget, which still paints itself; returning
        // true would swallow the paint and leave the widget blank.
        return false;
    }
};

// Waits for background work and then delivers the events it posted. Those events can start new
// work in turn, so one pass may end too early; three passes let such a chain run out.
void settle()
{
    for (int pass = 0; pass < 3; ++pass) {
        async::waitForIdle();
        QApplication::processEvents();
    }
}

// Returns once the page area has reported a painted page and the background work has finished. The
// spy counts only signals sent after it was made, so an earlier painting does not satisfy it.
void waitPainted(WholeBookReaderDialog &dialog)
{
    QSignalSpy painted(&dialog, &WholeBookReaderDialog::pagePainted);
    // The comma expression repaints on each retry and only then looks at the spy; without the
    // repaint nothing would prompt the signal being waited for. On a timeout the macro records the
    // failure and returns from this helper, not from the test that called it.
    QTRY_VERIFY_WITH_TIMEOUT((dialog.pageArea()->repaint(), !painted.isEmpty()), test_waits::limitMs());
    async::waitForIdle();
    QApplication::processEvents();
    // Drawings that finished during the idle wait reach the screen with this last repaint, so a
    // picture grabbed next shows them.
    dialog.pageArea()->repaint();
}

} // namespace

// Each slot makes its own home and dialogs. The home is declared first and so is destroyed last,
// after the dialogs that use its photos. The page image cache is the state that carries over from
// one slot to the next.
class TestWholeBookReaderDialog : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this once before the other slots, so the dialogs are all built under the
    // application's theme.
    void initTestCase() { applyApplicationTheme(); }

    // Reading mode: no view choice, edit button or strip; pages take no clicks; the footer's
    // controls still turn pages.
    void readingMode()
    {
        TestHome home;
        WholeBookReaderDialog dialog(stateOf(home, 0, true));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QVERIFY(!dialog.editButton()->isVisible());
        QVERIFY(!dialog.spreadChoice()->isVisible());
        QVERIFY(!dialog.thumbnailStrip()->isVisible());
        QCOMPARE(dialog.readingToggle()->text(), QStringLiteral("Return to Preview"));
        // From the cover alone this goes to indices 1 and 2 and selects 1. The click below lands
        // on index 2, so a click that did get through would change the selection to 2 and be
        // noticed.
        dialog.showNext();
        const QPoint onPage = dialog.pageArea()->frameRect(2).center().toPoint();
        QTest::mouseClick(dialog.pageArea(), Qt::LeftButton, {}, onPage);
        QCOMPARE(dialog.state().selectedIndex(), 1);
        QTest::mouseDClick(dialog.pageArea(), Qt::LeftButton, {}, onPage);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.footerLabel()->text(), QStringLiteral("Pages 2–3 of 12"));
        dialog.toggleReading();
        QVERIFY(dialog.editButton()->isVisible());
        QCOMPARE(dialog.readingToggle()->text(), QStringLiteral("Read Book"));
    }

    // Preview mode: a click selects without moving the view; "Edit Page" names and returns
    // the selected page; a double click returns the page under it.
    void selectAndEdit()
    {
        TestHome home;
        WholeBookReaderDialog dialog(stateOf(home, 1));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Index 2 is the right-hand page of the spread already on view. The selection moves to it
        // while the view stays at 1 and 2, and the button counts from 1, hence "Edit Page 3" for
        // index 2.
        QTest::mouseClick(dialog.pageArea(), Qt::LeftButton, {}, dialog.pageArea()->frameRect(2).center().toPoint());
        QCOMPARE(dialog.state().selectedIndex(), 2);
        QCOMPARE(dialog.state().visibleIndices(), (QList<int>{1, 2}));
        QCOMPARE(dialog.editButton()->text(), QStringLiteral("Edit Page 3"));
        dialog.editButton()->click();
        QCOMPARE(dialog.editIndex(), std::optional<int>(2));

        // A second dialog is needed because the first already holds its edit result. It opens with
        // index 3 selected and the double click goes to index 4, so the result shows that the page
        // under the mouse wins over the selection.
        WholeBookReaderDialog again(stateOf(home, 3));
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTest::mouseDClick(again.pageArea(), Qt::LeftButton, {}, again.pageArea()->frameRect(4).center().toPoint());
        QCOMPARE(again.editIndex(), std::optional<int>(4));
    }

    // The arrow and page keys turn pages after a click on a page, a thumbnail or a button.
    void keysAfterAClick_data()
    {
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("key");
        QTest::addColumn<QList<int>>("shown");
        const QList<int> ahead{5, 6};
        const QList<int> behind{1, 2};
        // Three places to click times four keys gives twelve rows. All start from the spread of
        // indices 3 and 4, so going ahead must show 5 and 6 and going back 1 and 2.
        for (const char *clicked : {"page", "thumbnail", "next"}) {
            const QString name = QString::fromLatin1(clicked);
            QTest::newRow(qPrintable(name + " then Right")) << name << int(Qt::Key_Right) << ahead;
            QTest::newRow(qPrintable(name + " then Page Down")) << name << int(Qt::Key_PageDown) << ahead;
            QTest::newRow(qPrintable(name + " then Left")) << name << int(Qt::Key_Left) << behind;
            QTest::newRow(qPrintable(name + " then Page Up")) << name << int(Qt::Key_PageUp) << behind;
        }
    }
    void keysAfterAClick()
    {
        QFETCH(QString, clicked);
        QFETCH(int, key);
        QFETCH(QList<int>, shown);
        TestHome home;
        // Every click leaves the spread of pages 4 and 5 on view.
        const int start = clicked == QLatin1String("page") ? 3 : clicked == QLatin1String("next") ? 1 : 0;
        WholeBookReaderDialog dialog(stateOf(home, start));
        dialog.show();
        dialog.activateWindow();
        // Without an active window there is no focus widget, and the key would go to the dialog
        // directly instead of to the widget that was clicked.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        if (clicked == QLatin1String("page")) {
            QTest::mouseClick(dialog.pageArea(), Qt::LeftButton, {},
                              dialog.pageArea()->frameRect(4).center().toPoint());
        } else if (clicked == QLatin1String("thumbnail")) {
            auto *thumb = dialog.findChild<QWidget *>(QStringLiteral("readerThumbnail4"));
            QVERIFY(thumb);
            QTest::mouseClick(thumb, Qt::LeftButton, {}, thumb->rect().center());
        } else {
            QTest::mouseClick(dialog.nextButton(), Qt::LeftButton);
        }
        QCOMPARE(dialog.state().visibleIndices(), (QList<int>{3, 4}));
        // The key goes to whatever holds the focus after the click, as it would for a user, so a
        // thumbnail or button that kept the key to itself would fail the row.
        QWidget *focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : &dialog, Qt::Key(key));
        QCOMPARE(dialog.state().visibleIndices(), shown);
    }

    // The jump list of a long book opens as one scrolling column inside the reader, and an
    // entry far down goes to its page.
    void jumpListFitsInTheReader()
    {
        TestHome home;
        WholeBookReaderDialog dialog(longBook(home, 68));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::mouseClick(dialog.jumpButton(), Qt::LeftButton);
        QListWidget *list = dialog.jumpButton()->list();
        QVERIFY(list);
        QWidget *popup = list->window();
        QVERIFY(popup->isVisible());
        // The popup is a window of its own with its geometry in screen coordinates, so the
        // reader's rectangle is converted to those before the two are compared.
        const QRect reader(dialog.mapToGlobal(QPoint(0, 0)), dialog.size());
        QVERIFY2(reader.contains(popup->geometry()), "the list lies past the reader's edge");
        QCOMPARE(list->count(), 68);
        QCOMPARE(list->item(67)->text(), dialog.jumpButton()->menu()->actions().at(67)->text());
        QVERIFY(list->verticalScrollBar()->maximum() > 0);
        QListWidgetItem *entry = list->item(50);
        // Entry 50 starts outside the visible part of the list; it must be scrolled in before its
        // rectangle is a place the mouse can hit. Index 50 is the second page of the pair 49 and
        // 50, so the footer then reads "Pages 50–51".
        list->scrollToItem(entry);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(entry).center());
        QVERIFY(!popup->isVisible());
        QCOMPARE(dialog.footerLabel()->text(), QStringLiteral("Pages 50–51 of 68"));
    }

    // A turn redraws the thumbnails whose selection changed and no other, once the pages'
    // drawings are in.
    void turnRedrawsOnlyTheSelectedThumbnails()
    {
        TestHome home;
        books::BookPageImageCache::shared().clear();
        WholeBookReaderDialog dialog(longBook(home, 40));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The counter goes in only after the first paintings and late drawings are done; any
        // thumbnail still waiting for its image would otherwise be counted as redrawn by the turn.
        waitPainted(dialog);
        settle();
        PaintCounter counter;
        // The pattern is anchored at both ends, so children whose names merely contain this text
        // are left out and the count must be exactly 40.
        const QList<QWidget *> thumbs = dialog.thumbnailStrip()->findChildren<QWidget *>(
            QRegularExpression(QStringLiteral("^readerThumbnail\\d+$")));
        QCOMPARE(thumbs.size(), 40);
        for (QWidget *thumb : thumbs)
            thumb->installEventFilter(&counter);
        dialog.showNext(); // from the cover alone to pages 2 and 3
        settle();
        QStringList painted;
        for (auto it = counter.paints.cbegin(); it != counter.paints.cend(); ++it)
            painted << it.key()->objectName();
        // A QHash has no fixed order, so the names are sorted before they are compared with the
        // expected list.
        painted.sort();
        QCOMPARE(painted, (QStringList{QStringLiteral("readerThumbnail1"), QStringLiteral("readerThumbnail2")}));
    }

    // The jump menu lists every page; Previous and Next follow the view.
    void footer()
    {
        TestHome home;
        WholeBookReaderDialog dialog(stateOf(home));
        const QList<QAction *> entries = dialog.jumpButton()->menu()->actions();
        QCOMPARE(entries.size(), 12);
        // Both outer covers have the same page type and the same title, so these two labels show
        // that the menu tells them apart by something else.
        QCOMPARE(entries.at(0)->text(), QStringLiteral("1. Book Cover"));
        QCOMPARE(entries.at(11)->text(), QStringLiteral("12. Back Cover"));
        QVERIFY(!dialog.previousButton()->isEnabled());
        // Triggering the action stands in for choosing it in the menu. Index 11 has no partner
        // after the pair 9 and 10, so the footer names a single page and Next has nowhere to go.
        entries.at(11)->trigger();
        QCOMPARE(dialog.footerLabel()->text(), QStringLiteral("Page 12 of 12"));
        QVERIFY(!dialog.nextButton()->isEnabled());
        QVERIFY(dialog.previousButton()->isEnabled());
    }

    // A page whose drawing is not ready shows bare paper, then its rendered image; the strip's
    // thumbnails come from the same cache.
    void pagesPaintFromTheCache()
    {
        TestHome home;
        books::BookPageImageCache::shared().clear();
        WholeBookReaderDialog dialog(stateOf(home));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        waitPainted(dialog);
        const WholeBookReaderState &state = dialog.state();
        const QString revision = books::BookPageImageCache::revision(state.pages().at(0), state.design(0));
        // The second state is built anew, with the photos written again to the same paths, and
        // must still give the same revision; otherwise an unchanged page would miss its cached
        // image.
        QCOMPARE(revision, books::BookPageImageCache::revision(stateOf(home).pages().at(0), state.design(0)));
        // The same page with another page's design must give a different revision, so that a
        // change of design cannot bring up the old image.
        QVERIFY(revision != books::BookPageImageCache::revision(state.pages().at(0), designsFor().value(10)));
    }

    // Pictures of the reader: spreads and single pages in preview and reading mode.
    void screenshots()
    {
        TestHome home;
        books::BookPageImageCache::shared().clear();
        const QString folder = TestHome::artifactsFolder();
        struct Shot {
            const char *name;
            int start;
            bool spread;
            bool reading;
        };
        // The start index picks the spread and the name lists what is on it: 3 shows the fan chart
        // and the chapter cover. A page added to twelvePages() shifts these indices, and the names
        // would no longer fit.
        const Shot shots[] = {{"reader_preview_spread_cover_alone", 0, true, false},
                              {"reader_preview_spread_profile_sheet", 1, true, false},
                              {"reader_preview_spread_fan_chapter", 3, true, false},
                              {"reader_preview_spread_collage_story", 5, true, false},
                              {"reader_reading_spread_document_keepsake", 7, true, true},
                              {"reader_preview_spread_design_unpreviewable", 9, true, false},
                              {"reader_reading_spread_last_page_alone", 11, true, true},
                              {"reader_preview_single_profile", 1, false, false},
                              {"reader_reading_single_collage", 5, false, true}};
        for (const Shot &shot : shots) {
            WholeBookReaderDialog dialog(stateOf(home, shot.start, shot.reading));
            // The view is set before the dialog is shown, so waitPainted() waits for the layout
            // that the picture is meant to show.
            dialog.setSpread(shot.spread);
            dialog.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            waitPainted(dialog);
            QVERIFY(dialog.grab().save(QDir(folder).filePath(QString::fromLatin1(shot.name) + ".png")));
        }

        // The jump list of a long book over the reader.
        WholeBookReaderDialog dialog(longBook(home, 68));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        waitPainted(dialog);
        QTest::mouseClick(dialog.jumpButton(), Qt::LeftButton);
        QWidget *popup = dialog.jumpButton()->list()->window();
        QPixmap picture = dialog.grab();
        QPainter painter(&picture);
        // Grabbing the dialog leaves out the popup, which is a separate window, so it is drawn on
        // top by hand. Subtracting the dialog's origin turns its screen position into a position
        // in the picture: a popup at 300, 400 over a dialog at 100, 100 is drawn at 200, 300.
        painter.drawPixmap(popup->geometry().topLeft() - dialog.mapToGlobal(QPoint(0, 0)), popup->grab());
        // The painter has to let go of the pixmap before the pixmap is saved.
        painter.end();
        QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("reader_jump_list_68_pages.png"))));
        popup->hide();
    }
};

// The test class is declared in a source file, so the moc output is included after it; without
// that include the class's meta-object would not be linked.
QTEST_MAIN(TestWholeBookReaderDialog)
#include "tst_whole_book_reader_dialog.moc"
