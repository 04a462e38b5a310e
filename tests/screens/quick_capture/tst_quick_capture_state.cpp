// The quick-capture page's state without widgets: the chosen collection, its handoff, the
// layout of the collection tiles and the messages of the mobile actions.

#include "screens/quick_capture/quick_capture_state.h"

#include <QSignalSpy>
#include <QTest>

using Handoff = QuickCaptureState::Handoff;
// Test data columns go through Qt's meta-type system, so the enum is declared there before
// addColumn and QFETCH use it.
Q_DECLARE_METATYPE(QuickCaptureState::Handoff)

class TestQuickCaptureState : public QObject {
    Q_OBJECT

private slots:
    // Before the first selection the actions are off and choosing files has an explicit Nothing as
    // its target.
    void startsWithoutSelection()
    {
        QuickCaptureState state;
        QVERIFY(!state.actionsEnabled());
        QCOMPARE(state.chooseFilesHandoff(), Handoff::Nothing);
        QCOMPARE(state.selectionLine(), QStringLiteral("Select a collection to continue."));
    }

    // Each row pairs a collection with the place its chosen files go. handoffs() runs once per row
    // with a fresh state, so no selection carries over.
    void handoffs_data()
    {
        QTest::addColumn<QString>("collection");
        QTest::addColumn<Handoff>("handoff");
        QTest::newRow("photos") << QStringLiteral("Photos") << Handoff::PhotosPage;
        QTest::newRow("antiques") << QStringLiteral("Antiques") << Handoff::AntiqueEditor;
        QTest::newRow("valuables") << QStringLiteral("Valuables") << Handoff::ValuableEditor;
        QTest::newRow("coins") << QStringLiteral("Coins") << Handoff::CoinsPage;
        QTest::newRow("sports cards") << QStringLiteral("Sports Cards") << Handoff::SportsCardDialog;
        QTest::newRow("documents") << QStringLiteral("Documents") << Handoff::DocumentsPage;
    }

    void handoffs()
    {
        QFETCH(QString, collection);
        QFETCH(Handoff, handoff);
        QuickCaptureState state;
        state.select(collection);
        QVERIFY(state.actionsEnabled());
        QCOMPARE(state.chooseFilesHandoff(), handoff);
        QCOMPARE(state.selectionLine(), QStringLiteral("Adding to: ") + collection);
    }

    // changed() may fire only for a real move. Of the three calls, the first goes from nothing to
    // Coins, the second repeats it and the third names an unknown collection, so one signal
    // remains and Coins stays selected.
    void selectionOnlyMovesToAnotherCollection()
    {
        QuickCaptureState state;
        QSignalSpy spy(&state, &QuickCaptureState::changed);
        state.select(QStringLiteral("Coins"));
        state.select(QStringLiteral("Coins"));
        state.select(QStringLiteral("Stamps")); // not offered
        QCOMPARE(spy.size(), 1);
        QCOMPARE(state.selectedCollection(), std::optional<QString>(QStringLiteral("Coins")));
    }

    void layout_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<double>("tileWidth");
        // The rows sit on both sides of the breakpoints 680 and 1050. Columns are 12 apart and
        // share the rest equally: (680 - 12) / 2 = 334, (1049 - 12) / 2 = 518.5 and (1050 - 24) /
        // 3 = 342.
        QTest::newRow("679") << 679.0 << 1 << 679.0;
        QTest::newRow("680") << 680.0 << 2 << 334.0;
        QTest::newRow("1049") << 1049.0 << 2 << 518.5;
        QTest::newRow("1050") << 1050.0 << 3 << 342.0;
    }

    void layout()
    {
        QFETCH(double, width);
        QFETCH(int, columns);
        QFETCH(double, tileWidth);
        QCOMPARE(QuickCaptureState::collectionColumns(width), columns);
        QCOMPARE(QuickCaptureState::collectionTileWidth(width), tileWidth);
    }

    // No pick and a path of only spaces both give an empty list. Any other path is kept exactly,
    // leading space included, since trimming it would name a different file.
    void pickedImages()
    {
        QCOMPARE(QuickCaptureState::pickedImages(std::nullopt), QStringList{});
        QCOMPARE(QuickCaptureState::pickedImages(QStringLiteral("   ")), QStringList{});
        QCOMPARE(QuickCaptureState::pickedImages(QStringLiteral(" /a/b.png")),
                 QStringList{QStringLiteral(" /a/b.png")});
    }

    // The argument becomes the subject of the sentence, so callers pass a phrase that reads well
    // before "is reserved".
    void mobileMessages()
    {
        QCOMPARE(
            QuickCaptureState::mobileMessage(QStringLiteral("Camera capture")),
            QStringLiteral(
                "Camera capture is reserved for the mobile capture pass. Choose Files is working on desktop now."));
    }
};

QTEST_MAIN(TestQuickCaptureState)
#include "tst_quick_capture_state.moc"
