/*
 * Drives the photo date and photo location dialogs as live widgets, without the page that would
 * open them. The date tests start from a stored kind and text, switch the kind and read back the
 * value the dialog would hand over. The location test types key by key and reads the matches on
 * offer. One date test also saves a picture to the artifacts folder.
 */
#include "screens/locations/photo_quick_edit_dialogs.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

class TestPhotoQuickEditDialogs : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { applyApplicationTheme(); }

    void dateDialogFollowsTheKind_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("stored");
        QTest::newRow("exact") << "Exact"
                               << "1956.07.04" << true << "1950";
        QTest::newRow("year and month") << "Year + Month"
                                        << "1956.07" << true << "1950";
        QTest::newRow("approximate") << "Approximate"
                                     << "1956 or Summer 1948" << true << "c. 1950";
        QTest::newRow("decade") << "Decade"
                                << "1950s" << true << "1950s";
        QTest::newRow("unknown") << "Unknown"
                                 << "1956 or Summer 1948" << false << "Unknown";
    }
    // Only the kind changes, so the rows show one text, 1950, being rewritten: "c. 1950" as
    // approximate, "1950s" as a decade, and dropped for "Unknown". The approximate row selects the
    // kind that is already set, so it checks the state the constructor leaves.
    void dateDialogFollowsTheKind()
    {
        QFETCH(QString, kind);
        QFETCH(QString, hint);
        QFETCH(bool, enabled);
        QFETCH(QString, stored);
        PhotoQuickDateDialog dialog({QStringLiteral("Approximate"), QStringLiteral("1950")});
        QCOMPARE(dialog.kindBox()->count(), 6);
        dialog.kindBox()->setCurrentText(kind);
        QCOMPARE(dialog.field()->placeholderText(), hint);
        QCOMPARE(dialog.field()->isEnabled(), enabled);
        QCOMPARE(dialog.result(), stored);
    }

    void dateDialogLooksRight()
    {
        PhotoQuickDateDialog dialog({QStringLiteral("Exact"), QStringLiteral("1956.07.04")});
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Change Photo Date"));
        QCOMPARE(dialog.width(), 440);
        const QString folder = TestHome::artifactsFolder();
        // Saving a pixmap does not create folders, so the folder has to exist first.
        QDir().mkpath(folder);
        QVERIFY(dialog.grab().save(folder + QStringLiteral("/photo_quick_date_dialog.png")));
    }

    void locationDialogOffersSixMatches()
    {
        // Nine names share a beginning, three more than the dialog offers, so the limit of six
        // shows.
        QStringList suggestions;
        for (int i = 1; i <= 9; ++i)
            suggestions.append(QStringLiteral("Springfield %1").arg(i));
        suggestions.append(QStringLiteral("Mesa"));
        PhotoQuickLocationDialog dialog(QStringLiteral("Mesa"), suggestions);
        QCOMPARE(dialog.field()->placeholderText(), QStringLiteral("City, State or place"));
        // Whether the key replaces "Mesa" or is added to it, no suggestion contains the result.
        QTest::keyClicks(dialog.field(), QStringLiteral("x"));
        QVERIFY(dialog.offered().isEmpty());
        dialog.field()->clear();
        // Capitals against mixed-case names: matching ignores case and keeps the order of the
        // suggestions.
        QTest::keyClicks(dialog.field(), QStringLiteral("SPRING"));
        QCOMPARE(dialog.offered().size(), 6);
        QCOMPARE(dialog.offered().first(), QStringLiteral("Springfield 1"));
        // The starting text itself offers nothing.
        dialog.field()->clear();
        QTest::keyClicks(dialog.field(), QStringLiteral("mesa"));
        QVERIFY(dialog.offered().isEmpty());
    }
};

QTEST_MAIN(TestPhotoQuickEditDialogs)
#include "tst_photo_quick_edit_dialogs.moc"
