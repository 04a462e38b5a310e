// The dialogs of a new page: "Add a Book Page", "Edit Book Page", "Add Document Page" and
// "Build Starter Book", as a user fills them in.

#include "screens/books/add_page_dialog.h"
#include "screens/books/book_starter_dialog.h"
#include "screens/books/material_page_dialogs.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/page_messages.h"
#include "support/test_waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Chips of one group share an object name, so the text picks one out; the match is exact. Returns
// nullptr when no chip has that text.
QPushButton *chipNamed(QDialog &dialog, const QString &objectName, const QString &text)
{
    for (QPushButton *button : dialog.findChildren<QPushButton *>(objectName))
        if (button->text() == text)
            return button;
    return nullptr;
}

// Puts four bytes at path that are no picture, so a draft accepted for such a file rests on its
// name and existence, not on decoding it. The file is closed as it goes out of scope.
bool write(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write("scan") == 4;
}

} // namespace

// The fields are found by object name and worked through setText() and click(), which need neither
// exec() nor a visible dialog. The outcome is read from an optional (result, draft or chosen) that
// is empty until the dialog is accepted.
class TestBookAddPageDialogs : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test and each data row, so a message from one row cannot
    // count in the next. The handler gathers the texts in m_messages, where the tests compare
    // them.
    void init()
    {
        m_messages.clear();
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }

    void editKeepsAnUnknownKeyUntilAChipIsClicked()
    {
        MaterialPageEditDialog dialog(QStringLiteral("Letters"), {}, {}, QStringLiteral("poster"),
                                      QStringLiteral("parchment"));
        // No design chip stands for the key "poster", so none may appear checked, while
        // "parchment" is known and its chip is.
        for (QPushButton *chip : dialog.findChildren<QPushButton *>(QStringLiteral("designChip")))
            QVERIFY2(!chip->isChecked(), qPrintable(chip->text()));
        QVERIFY(chipNamed(dialog, QStringLiteral("paperChip"), QStringLiteral("Parchment"))->isChecked());
        // A title of spaces is trimmed to nothing and still saved. The key "poster" comes back
        // unchanged, so saving does not replace it with a default.
        dialog.findChild<QLineEdit *>(QStringLiteral("materialPageTitle"))->setText(QStringLiteral("   "));
        dialog.findChild<QPushButton *>(QStringLiteral("materialPageSave"))->click();
        // This result() is the dialog's own optional with the edited values, not the int code of
        // QDialog.
        QVERIFY(dialog.result());
        QCOMPARE(*dialog.result(),
                 (MaterialPageEditResult{{}, {}, {}, QStringLiteral("poster"), QStringLiteral("parchment")}));

        // The same unknown key, but now a chip is clicked and its key replaces "poster". The
        // spaces around the two other texts are trimmed: " 1921 " becomes "1921".
        MaterialPageEditDialog again(QStringLiteral("Letters"), QStringLiteral(" 1921 "), QStringLiteral(" Dear Anna "),
                                     QStringLiteral("poster"), QStringLiteral("ivory"));
        QPushButton *narrative = chipNamed(again, QStringLiteral("designChip"), QStringLiteral("Narrative"));
        narrative->click();
        narrative->click(); // clicking the selected chip keeps it selected
        QVERIFY(narrative->isChecked());
        again.findChild<QPushButton *>(QStringLiteral("materialPageSave"))->click();
        QCOMPARE(*again.result(),
                 (MaterialPageEditResult{QStringLiteral("Letters"), QStringLiteral("1921"), QStringLiteral("Dear Anna"),
                                         QStringLiteral("narrative"), QStringLiteral("ivory")}));
    }

    // A path must name an existing file and also have an image's extension: deed.pdf and deed are
    // refused although they are there, gone.jpg although its extension would do.
    void documentPathsThatAreRefused_data()
    {
        QTest::addColumn<QString>("name"); // created in a temporary folder; empty: nothing typed
        QTest::addColumn<bool>("exists");
        QTest::newRow("nothing typed") << "" << false;
        QTest::newRow("a PDF") << "deed.pdf" << true;
        QTest::newRow("no extension") << "deed" << true;
        QTest::newRow("missing image") << "gone.jpg" << false;
    }
    void documentPathsThatAreRefused()
    {
        QFETCH(QString, name);
        QFETCH(bool, exists);
        QTemporaryDir dir;
        // filePath() with an empty name returns the folder itself, so the row with nothing typed
        // needs an empty path of its own.
        const QString path = name.isEmpty() ? QString() : dir.filePath(name);
        if (exists)
            QVERIFY(write(path));
        DocumentPageCreateDialog dialog({});
        dialog.findChild<QLineEdit *>(QStringLiteral("documentPath"))->setText(path);
        dialog.findChild<QLineEdit *>(QStringLiteral("documentTitle"))->setText(QStringLiteral("Deed"));
        dialog.findChild<QPushButton *>(QStringLiteral("documentPageAdd"))->click();
        QVERIFY(!dialog.draft());
        QCOMPARE(m_messages, QStringList{DocumentPageCreateDialog::refusalMessage()});
        // The fields stay as typed.
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("documentTitle"))->text(), QStringLiteral("Deed"));
    }

    void documentDraftFromATrimmedImagePath()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Deed of 1921.JPG"));
        QVERIFY(write(path));
        DocumentPageCreateDialog dialog({});
        // The file is found only if the path is trimmed before the existence check. The title is
        // left untyped, so the draft takes the file name, extension included; the inner spaces
        // stay.
        dialog.findChild<QLineEdit *>(QStringLiteral("documentPath"))->setText(QStringLiteral("  ") + path + "  ");
        dialog.findChild<QLineEdit *>(QStringLiteral("documentSubtitle"))->setText(QStringLiteral(" County records "));
        dialog.findChild<QPlainTextEdit *>(QStringLiteral("documentBody"))->setPlainText(QStringLiteral(" Sold to "));
        dialog.findChild<QCheckBox *>(QStringLiteral("documentWithStory"))->setChecked(false);
        dialog.findChild<QPushButton *>(QStringLiteral("documentPageAdd"))->click();
        QVERIFY(dialog.draft());
        QCOMPARE(*dialog.draft(),
                 (DocumentPageDraft{path, QStringLiteral("Deed of 1921.JPG"), QStringLiteral("County records"),
                                    QStringLiteral("Sold to"), false}));
        QVERIFY(m_messages.isEmpty());
    }

    void savedDocumentFillsThePathAndABlankTitle()
    {
        const QList<BookGatherItem> documents{
            {QStringLiteral("document"),
             QStringLiteral("/archive/census.png"),
             QStringLiteral("census.png"),
             {},
             {},
             {}},
            {QStringLiteral("document"), QStringLiteral("/archive/deed.jpg"), QStringLiteral("deed.jpg"), {}, {}, {}}};
        DocumentPageCreateDialog dialog(documents);
        auto *saved = dialog.findChild<QComboBox *>(QStringLiteral("savedDocument"));
        // Nothing is selected at first, so picking index 0 is a change. A QComboBox sends no
        // change signal when it is set to the index it already has.
        QCOMPARE(saved->currentIndex(), -1);
        saved->setCurrentIndex(0);
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("documentPath"))->text(),
                 QStringLiteral("/archive/census.png"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("documentTitle"))->text(), QStringLiteral("census.png"));
        // A title that is not blank stays when another document is picked, while the path follows
        // the choice.
        dialog.findChild<QLineEdit *>(QStringLiteral("documentTitle"))->setText(QStringLiteral("The 1910 census"));
        saved->setCurrentIndex(1);
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("documentPath"))->text(),
                 QStringLiteral("/archive/deed.jpg"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("documentTitle"))->text(),
                 QStringLiteral("The 1910 census"));
    }

    void addPageDialogTakesOnlyAvailableTemplates()
    {
        AddPageTypeDialog dialog;
        // The tiles of the three templates that come later are there and can be clicked, but the
        // click chooses nothing.
        QCOMPARE(dialog.findChildren<QWidget *>(QStringLiteral("comingLater")).size(), 3);
        for (const char *later : {"photo_story", "timeline", "keldmark_spotlight"}) {
            auto *tile = dialog.findChild<ClickableFrame *>(QStringLiteral("pageTemplate_") + later);
            QVERIFY(tile);
            QTest::mouseClick(tile, Qt::LeftButton);
            QCoreApplication::processEvents(); // a click is announced once its event is done
            QVERIFY(!dialog.chosen());
        }
        QTest::mouseClick(dialog.findChild<ClickableFrame *>(QStringLiteral("pageTemplate_document_page")),
                          Qt::LeftButton);
        // The choice arrives after the click's event, so it is polled up to the limit; value_or
        // keeps the comparison valid while nothing is chosen. Further down, result() is QDialog's
        // own code.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.chosen().value_or(QString()), QStringLiteral("document_page"),
                                  test_waits::limitMs());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        AddPageTypeDialog closed;
        closed.findChild<QToolButton *>(QStringLiteral("addPageClose"))->click();
        QVERIFY(!closed.chosen());
    }

    void starterDialogTicksAndCounts()
    {
        book_starter::Suggestion fan;
        fan.kind = book_starter::Kind::fanChart;
        fan.key = QStringLiteral("ancestry_fan_chart:1");
        fan.title = QStringLiteral("Ancestry of Anna");
        fan.recommended = false;
        // cover leaves recommended at its default, which must tick it at the start, while fan
        // turns it off. So one of the two is selected and the button counts "1 Page", in the
        // singular.
        book_starter::Suggestion cover;
        cover.key = QStringLiteral("cover_page:starter");
        cover.title = QStringLiteral("The Linds");
        BookStarterDialog dialog({fan, cover});
        auto *add = dialog.findChild<QPushButton *>(QStringLiteral("starterAdd"));
        QCOMPARE(dialog.selectedIds(), QSet<QString>{cover.key}); // the recommended one
        QCOMPARE(add->text(), QStringLiteral("Add 1 Page"));
        QCOMPARE(dialog.findChildren<QWidget *>(QStringLiteral("recommendedChip")).size(), 1);
        dialog.findChild<QPushButton *>(QStringLiteral("starterClear"))->click();
        QCOMPARE(add->text(), QStringLiteral("Add 0 Pages"));
        QVERIFY(!add->isEnabled());
        dialog.findChild<QPushButton *>(QStringLiteral("starterSelectAll"))->click();
        QCOMPARE(add->text(), QStringLiteral("Add 2 Pages"));
        // The rows keep the order passed in, so the first box is the fan chart; unticking it
        // leaves the cover alone.
        dialog.findChildren<QCheckBox *>(QStringLiteral("starterCheck")).first()->setChecked(false);
        add->click();
        QCOMPARE(dialog.chosen().value_or(QSet<QString>()), QSet<QString>{cover.key});

        BookStarterDialog empty({});
        QVERIFY(empty.findChild<QWidget *>(QStringLiteral("starterEmpty")));
        QVERIFY(!empty.findChild<QPushButton *>(QStringLiteral("starterSelectAll"))->isEnabled());
        QVERIFY(!empty.findChild<QPushButton *>(QStringLiteral("starterAdd"))->isEnabled());
    }

    // A person row's name keeps the accent or ring over its capital: the label it sits in
    // clips what it paints, so the glyphs' ink must lie within it.
    void starterNamesKeepTheirAccents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("diaeresis") << QStringLiteral("Ülla Ölund");
        QTest::newRow("ring") << QStringLiteral("Åsa Ångström");
        QTest::newRow("acute on a capital") << QStringLiteral("Élodie Ørsted");
    }
    void starterNamesKeepTheirAccents()
    {
        QFETCH(QString, name);
        book_starter::Suggestion profile;
        profile.kind = book_starter::Kind::profile;
        profile.key = QStringLiteral("person_profile:1");
        profile.title = name;
        profile.subtitle = QStringLiteral("Person Profile");
        profile.description = QStringLiteral("1901 – 1980 • profile page");
        BookStarterDialog dialog({profile});
        // The label gets its size from a layout pass, so the dialog is shown and its events are
        // run before anything is measured.
        dialog.resize(640, 520);
        dialog.show();
        QCoreApplication::processEvents();
        QLabel *title = nullptr;
        for (QLabel *label : dialog.findChildren<QLabel *>(QStringLiteral("starterTitle")))
            if (label->text() == name)
                title = label;
        QVERIFY(title);
        const QFontMetricsF metrics(title->font());
        // tightBoundingRect() is measured from the baseline with y growing downwards, so ink above
        // the baseline has a negative top.
        const QRectF ink = metrics.tightBoundingRect(name);
        const QRect box = title->contentsRect();
        // Where the baseline falls when the text is centred vertically. With a box of height 20 at
        // top 0, a font height of 16 and an ascent of 12 it is 0 + 2 + 12 = 14. Ink with a top of
        // -13 then begins at 1, inside the label; with a top of -16 it would begin at -2 and be
        // clipped. The checks allow half a pixel for rounding.
        const qreal baseline = box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent();
        QVERIFY2(baseline + ink.top() >= -0.5,
                 qPrintable(QStringLiteral("ink top %1 above the label's top").arg(baseline + ink.top())));
        QVERIFY2(baseline + ink.bottom() <= title->height() + 0.5,
                 qPrintable(
                     QStringLiteral("ink bottom %1 below %2").arg(baseline + ink.bottom()).arg(title->height())));
    }

private:
    QStringList m_messages;
};

// Widgets need the QApplication that this main creates.
QTEST_MAIN(TestBookAddPageDialogs)
#include "tst_book_add_page_dialogs.moc"
