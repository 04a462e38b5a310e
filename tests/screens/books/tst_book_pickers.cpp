/*
 * Drives the book dialogs with simulated clicks, key presses and text changes, then checks what
 * they show and what they hand back. The pickers work on a fixed list of three people, so ids 1, 2
 * and 3 are known in advance. Rows are read and clicked through the list's current model, so a row
 * number means a position in what the last search left. The people picker fetches its rows through
 * a callback, and its tests settle or poll before reading them, while the tree picker is read
 * straight after typing.
 */
#include "screens/books/book_photo_group_dialog.h"
#include "screens/books/book_tree_picker_dialog.h"
#include "screens/books/family_people_picker_dialog.h"

#include "support/page_screenshot.h"
#include "support/settle.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSemaphore>
#include <QSlider>
#include <QTest>

namespace {

FamilyPerson person(qint64 id, const QString &first, const QString &last, const QString &birthDate = {})
{
    FamilyPerson p;
    p.id = id;
    p.firstName = first;
    p.lastName = last;
    p.birthDate = birthDate;
    return p;
}

// Only one surname is Berg, so a search for it leaves the single row with id 3, which is neither
// the first row nor the one clicked in the generation test.
QList<FamilyPerson> smallTree()
{
    return {person(1, "Ada", "Lind", "1900"), person(2, "Bo", "Lind", "1930"), person(3, "Cy", "Berg", "1960")};
}

// Reads the ids in row order from the model the view has now, so a comparison covers the active
// filter and the order as well as the membership.
QList<qint64> shownIds(QListView *list)
{
    QList<qint64> ids;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        ids.append(list->model()->index(row, 0).data(BookPersonListModel::PersonIdRole).toLongLong());
    return ids;
}

// The click goes to the viewport because visualRect answers in viewport coordinates. The row has
// to be in the model already: an index past the end is invalid and has an empty rectangle.
void clickRow(QListView *list, int row)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class TestBookPickers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    // A row's second line: the life span and the birth place, each only when there is one,
    // one bullet between them with a single blank on each side.
    void rowSubtitle_data()
    {
        QTest::addColumn<QString>("birthDate");
        QTest::addColumn<QString>("deathDate");
        QTest::addColumn<QString>("birthPlace");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("both years") << "1851"
                                    << "1921"
                                    << "Sankt Johann im Pongau"
                                    << QStringLiteral("1851 – 1921 • Sankt Johann im Pongau");
        // With a birth year alone the dash stays behind it: "1884" and an empty death date give
        // "1884 –", and the bullet and the place follow.
        QTest::newRow("no death year") << "1884"
                                       << ""
                                       << "Malmö" << QStringLiteral("1884 – • Malmö");
        QTest::newRow("no place") << "1884"
                                  << ""
                                  << "" << QStringLiteral("1884 –");
        QTest::newRow("no dates") << ""
                                  << ""
                                  << "Linz" << QStringLiteral("Linz");
    }
    void rowSubtitle()
    {
        QFETCH(QString, birthDate);
        QFETCH(QString, deathDate);
        QFETCH(QString, birthPlace);
        QFETCH(QString, subtitle);
        FamilyPerson one = person(1, "Helga", "Åberg", birthDate);
        one.deathDate = deathDate;
        one.birthPlace = birthPlace;
        // The subtitle is read from the model by its role, without a view, so the check concerns
        // the composed string and not its drawing.
        BookPersonListModel model;
        model.setPeople({one});
        QCOMPARE(model.index(0, 0).data(BookPersonListModel::SubtitleRole).toString(), subtitle);
    }

    // The filled button stays off until a row is tapped and stays on when a later search
    // hides the chosen person; the choice carries the direction and the count.
    void generationPicker()
    {
        BookTreePickerDialog dialog(BookTreePickerDialog::Kind::Generations, smallTree());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(shownIds(dialog.list()), (QList<qint64>{1, 2, 3}));
        QVERIFY(!dialog.useButton()->isEnabled());
        // Three generations are set from the start, and the sentence is there before anyone is
        // chosen.
        QCOMPARE(dialog.explanation(), QStringLiteral("Generation 1 + parents + grandparents."));

        // Row 1 of the unfiltered list is Bo, id 2. The choice must still carry that id after two
        // searches have hidden the row.
        clickRow(dialog.list(), 1);
        QVERIFY(dialog.useButton()->isEnabled());
        QTest::keyClicks(dialog.searchField(), QStringLiteral("berg"));
        QCOMPARE(shownIds(dialog.list()), (QList<qint64>{3}));
        QVERIFY(dialog.useButton()->isEnabled());
        // keyClicks adds to the text already typed, so the field now reads "bergxyz", which
        // matches nobody.
        QTest::keyClicks(dialog.searchField(), QStringLiteral("xyz"));
        QVERIFY(dialog.showsEmptyText());
        // The empty text is shown whole, not cut.
        auto *empty = dialog.findChild<QLabel *>(QStringLiteral("pickerEmpty"));
        QVERIFY(empty->width() >= empty->fontMetrics().horizontalAdvance(empty->text()));

        dialog.chooseDirection(int(BookGenerationDirection::Descendants));
        // Counting the chosen person as 1, the fifth generation downwards is children 2,
        // grandchildren 3, great-grandchildren 4, great-great-grandchildren 5.
        dialog.slider()->setValue(5);
        QCOMPARE(dialog.explanation(), QStringLiteral("Generation 1 through great-great-grandchildren."));
        dialog.searchField()->clear();
        saveScreenshot(&dialog, QStringLiteral("book_generation_picker"), 900, 760);
        dialog.useButton()->click();
        QVERIFY(dialog.choice());
        QCOMPARE(dialog.choice()->personId, 2);
        QCOMPARE(dialog.choice()->direction, int(BookGenerationDirection::Descendants));
        QCOMPARE(dialog.choice()->generations, 5);
    }

    // A row is clicked before the cancel, so the test shows that a selection alone never becomes a
    // choice.
    void branchPickerGivesNothingOnClose()
    {
        BookTreePickerDialog dialog(BookTreePickerDialog::Kind::Branch, smallTree());
        dialog.show();
        clickRow(dialog.list(), 0);
        QCOMPARE(dialog.explanation(), QStringLiteral("Follow 3 generations from the starting person."));
        dialog.findChild<QPushButton *>(QStringLiteral("pickerCancel"))->click();
        QVERIFY(!dialog.choice());
    }

    // Ticks outlive searches; the count line and the button follow the ticks.
    void directPickerKeepsTicksAcrossSearches()
    {
        const QList<FamilyPerson> tree = smallTree();
        // The dialog asks this callback for its rows. Every name contains the empty text, so an
        // empty search field brings back all three people.
        FamilyPeoplePickerDialog dialog({}, nullptr, [tree](const QString &text) {
            QList<FamilyPerson> found;
            for (const FamilyPerson &p : tree)
                if (p.displayName().contains(text, Qt::CaseInsensitive))
                    found.append(p);
            return found;
        });
        dialog.show();
        settle();
        QCOMPARE(dialog.saveButton()->text(), QStringLiteral("Save Selection"));
        QCOMPARE(dialog.countLine()->text(), QStringLiteral("0 people selected"));
        dialog.searchField()->setText(QStringLiteral("ada"));
        settle();
        QCOMPARE(shownIds(dialog.list()), (QList<qint64>{1}));
        clickRow(dialog.list(), 0);
        QCOMPARE(dialog.countLine()->text(), QStringLiteral("1 person selected"));
        dialog.searchField()->setText(QStringLiteral("berg"));
        settle();
        // Row 0 is now Cy, id 3, because the search left only that row. The ticks are therefore 1
        // and 3.
        clickRow(dialog.list(), 0);
        dialog.searchField()->setText(QStringLiteral("nobody"));
        settle();
        QVERIFY(dialog.showsEmptyText());
        // The button counts ticks and not rows: both ticked people are hidden here and it still
        // says 2.
        QCOMPARE(dialog.saveButton()->text(), QStringLiteral("Add 2 to Book"));
        dialog.searchField()->clear();
        settle();
        saveScreenshot(&dialog, QStringLiteral("book_people_picker"), 780, 780);
        dialog.saveButton()->click();
        QCOMPARE(dialog.result(), (std::optional<QList<qint64>>(QList<qint64>{1, 3})));
    }

    // Enter closes with the trimmed name; Cancel with none; the field takes 60 characters.
    void photoGroupDialog()
    {
        BookPhotoGroupDialog dialog;
        dialog.show();
        // Two blanks in front and one behind make sure that the name is trimmed at both ends.
        QTest::keyClicks(dialog.field(), QStringLiteral("  Weddings "));
        QTest::keyClick(dialog.field(), Qt::Key_Return);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.name(), QStringLiteral("Weddings"));

        BookPhotoGroupDialog cancelled;
        // The limit holds for text set from code as well as for typed text: of 80 characters 60
        // remain.
        cancelled.field()->setText(QString(80, QLatin1Char('x')));
        QCOMPARE(cancelled.field()->text().size(), 60);
        cancelled.findChild<QPushButton *>(QStringLiteral("photoGroupCancel"))->click();
        QCOMPARE(cancelled.name(), QString());
    }

    // A slow earlier search that finishes after a later one does not replace its rows.
    void directPickerNewestSearchWins()
    {
        // Declared before the dialog, so it is destroyed after it; the search callback refers to
        // it.
        QSemaphore firstMayFinish;
        const QList<FamilyPerson> tree = smallTree();
        // Person 2 is ticked from the start. The "slow" search waits for a release that comes
        // later from the test's own thread, so it must not run on the UI thread, or the test would
        // stand still.
        FamilyPeoplePickerDialog dialog({2}, nullptr, [&, tree](const QString &text) {
            if (text == QLatin1String("slow"))
                firstMayFinish.acquire();
            return text == QLatin1String("slow") ? tree : QList<FamilyPerson>{tree.at(2)};
        });
        settle();
        dialog.searchField()->setText(QStringLiteral("slow"));
        dialog.searchField()->setText(QStringLiteral("fast"));
        // The row of "fast" has to arrive while "slow" is still held back. After the release, the
        // three rows of "slow" must not take its place.
        QTRY_COMPARE_WITH_TIMEOUT(shownIds(dialog.list()), (QList<qint64>{3}), 20000);
        firstMayFinish.release();
        settle();
        QCOMPARE(shownIds(dialog.list()), (QList<qint64>{3}));
        // The one person counted is id 2 from the constructor, who is not among the rows shown.
        QCOMPARE(dialog.countLine()->text(), QStringLiteral("1 person selected"));
        dialog.reject();
        QVERIFY(!dialog.result());
    }
};

QTEST_MAIN(TestBookPickers)
#include "tst_book_pickers.moc"
