/*
 * Drives the state behind the GEDCOM import page without any window, from picking a file through
 * preview and import to the texts shown at the end. Each state is built around picker(), whose
 * answer a test sets beforehand through m_pick and m_pickThrows. chooseFile() and run() return at
 * once with the state busy, so a test checks the stage first and calls settle() before it looks at
 * the outcome. Most imports go through to the database, where rows are counted, while two tests
 * hand in a scripted service with a gate that holds the run open.
 */
#include "database/database_helper.h"
#include "screens/gedcom_import/gedcom_import_state.h"
#include "scripted_gedcom_service.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QSignalSpy>
#include <QTest>

class TestGedcomImportState : public QObject {
    Q_OBJECT

private:
    // Rebuilt for every test function and data row. The states under test are locals of the test
    // functions, so they are gone before cleanup() resets this.
    std::unique_ptr<TestHome> m_home;
    // No value stands for a cancelled dialog, while a value holding an empty string stands for a
    // dialog that returned an empty path.
    std::optional<QString> m_pick;
    bool m_pickThrows = false;

    GedcomImportState::FilePicker picker()
    {
        // The lambda captures this rather than the current values, so a test can change m_pick or
        // m_pickThrows after building the state and the next chooseFile() sees the change.
        return [this]() -> std::optional<QString> {
            if (m_pickThrows)
                throw StateError(QStringLiteral("No file dialog here."));
            return m_pick;
        };
    }
    // Picks the small file and waits for its preview.
    void previewSmallFile(GedcomImportState &state)
    {
        m_pick = m_home->writeFile(QStringLiteral("small.ged"), kSmallGedcom);
        state.chooseFile();
        settle();
        QVERIFY(state.preview());
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_pick.reset();
        // A check that fails returns from its test early and could leave the flag set, so it is
        // cleared here rather than at the end of the test that raised it.
        m_pickThrows = false;
    }
    void cleanup() { m_home.reset(); }

    void previewAndFailedPicksKeepIt()
    {
        GedcomImportState state(picker());
        m_pick = m_home->writeFile(QStringLiteral("small.ged"), kSmallGedcom);
        state.chooseFile();
        QVERIFY(state.isBusy());
        QCOMPARE(state.stage(), QStringLiteral("Reading"));
        QCOMPARE(state.message(), QStringLiteral("Reading GEDCOM..."));
        // Reading has no known fraction, so progress() is empty here, which differs from the 0.0
        // an import reports when its step has just begun.
        QCOMPARE(state.progress(), std::nullopt);
        settle();
        QVERIFY(!state.isBusy());
        QCOMPARE(state.filePath(), m_pick);
        QCOMPARE(*state.preview(), (GedcomPreview{3, 1, 2, 1}));
        QCOMPARE(state.stage(), QString());
        // The loop below overwrites m_pick, so the path has to be copied now to serve as the
        // expected value later.
        const std::optional<QString> previewed = state.filePath();

        // A cancelled pick, an empty path and a failing picker keep the file shown.
        for (const std::optional<QString> &pick : {std::optional<QString>(), std::optional<QString>(QString())}) {
            m_pick = pick;
            state.chooseFile();
            // There is no settle() before this check because these picks end inside chooseFile()
            // itself and start no reading.
            QVERIFY(!state.isBusy());
            QCOMPARE(state.filePath(), previewed);
            QVERIFY(state.preview());
            QCOMPARE(state.error(), std::nullopt);
        }
        m_pickThrows = true;
        state.chooseFile();
        QVERIFY(!state.isBusy());
        // The StateError thrown by the picker does not escape chooseFile(); its text becomes the
        // error shown.
        QCOMPARE(state.error(), std::optional<QString>(QStringLiteral("No file dialog here.")));
        QCOMPARE(state.filePath(), previewed);

        // A file that fails its preview: the error, and still the earlier file.
        m_pickThrows = false;
        // The byte F6 is an o with umlaut in Latin-1 but can never occur in valid UTF-8. The
        // letter r after it is no hex digit, so the escape ends where it should.
        m_pick = m_home->writeFile(QStringLiteral("latin.ged"), "0 @I1@ INDI\n1 NAME J\xF6rg\n");
        state.chooseFile();
        settle();
        QVERIFY(!state.isBusy());
        // The error names the file that failed, while filePath() goes on naming the one whose
        // preview is still shown.
        QVERIFY(state.error()->contains(QStringLiteral("latin.ged")));
        QCOMPARE(state.filePath(), previewed);
        QCOMPARE(state.preview()->individuals, 3);
    }

    void runNeedsAPreviewedFile()
    {
        GedcomImportState state(picker());
        QSignalSpy changed(&state, &GedcomImportState::changed);
        state.run(GedcomImportMode::fullImport);
        // Without a preview run() does nothing at all: not even a change signal goes out.
        QCOMPARE(changed.count(), 0);
        QVERIFY(!state.isBusy());
    }

    void completedImportReportsItsResultAndStaysBusy()
    {
        GedcomImportState state(picker());
        previewSmallFile(state);
        QSignalSpy imported(&state, &GedcomImportState::imported);
        state.run(GedcomImportMode::fullImport);
        QVERIFY(state.isBusy());
        QCOMPARE(state.stage(), QStringLiteral("Starting"));
        QCOMPARE(state.message(), QStringLiteral("Preparing GEDCOM..."));
        // One operation at a time.
        state.chooseFile();
        // m_pick still names a readable file, so a pick that was let through would have changed
        // the stage to "Reading".
        QCOMPARE(state.stage(), QStringLiteral("Starting"));
        settle();
        QCOMPARE(imported.count(), 1);
        QCOMPARE(imported.at(0).at(0).value<GedcomImportMode>(), GedcomImportMode::fullImport);
        // In the order used by resultText(): 3 people created, 0 matched, 3 linked, 2 parent/child
        // links, 1 spouse link and 0 unresolved.
        QCOMPARE(imported.at(0).at(1).value<GedcomImportResult>(), (GedcomImportResult{3, 0, 3, 2, 1, 0}));
        // Success does not clear the busy flag, unlike a failed import, so the last stage, message
        // and progress stay readable below.
        QVERIFY(state.isBusy());
        // The last report was the write step: 0 of 1.
        QCOMPARE(state.stage(), QStringLiteral("Writing"));
        QCOMPARE(state.message(), QStringLiteral("Writing relationships in batches..."));
        QCOMPARE(state.progress(), std::optional<double>(0.0));
        QCOMPARE(DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM family_people")).integer(), 3);
    }

    void progressFractions_data()
    {
        QTest::addColumn<qint64>("done");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<double>("fraction");
        // 250 of 1000 gives 250 / 1000 = 0.25.
        QTest::newRow("part way") << qint64(250) << qint64(1000) << 0.25;
        // A total of 0 leaves nothing to divide by, so the fraction has to be a plain 0.0, neither
        // infinite nor missing.
        QTest::newRow("no total") << qint64(7) << qint64(0) << 0.0;
    }

    void progressFractions()
    {
        QFETCH(qint64, done);
        QFETCH(qint64, total);
        QFETCH(double, fraction);
        auto service = std::make_shared<ScriptedGedcomService>();
        service->reports = {{done, total, QStringLiteral("People"), QStringLiteral("Resolving people")}};
        service->failure = QStringLiteral("stop");
        // The semaphore starts without permits and is released after the checks below, so the
        // scripted failure cannot end the run before its progress has been seen.
        service->gate = std::make_shared<QSemaphore>();
        GedcomImportState state(picker(), service);
        // The preview completes although the gate is still closed, so it is just the run that
        // waits there.
        previewSmallFile(state);
        state.run(GedcomImportMode::repairRelationships);
        // The run is still held at this point, so the test polls for the reported stage instead of
        // waiting for the work to finish.
        QTRY_COMPARE_WITH_TIMEOUT(state.stage(), QStringLiteral("People"), 20000);
        QCOMPARE(state.progress(), std::optional<double>(fraction));
        QVERIFY(state.isBusy());
        service->gate->release();
        settle();
        QCOMPARE(state.error(), std::optional<QString>(QStringLiteral("stop")));
    }

    void failedImportShowsTheErrorAndFreesTheButtons()
    {
        // RAISE(ABORT) undoes the refused insert alone, so the rows written by earlier statements
        // remain, which the count of 2 below relies on.
        DatabaseHelper::instance().execute(
            QStringLiteral("CREATE TRIGGER refuse_cy BEFORE INSERT ON family_people "
                           "WHEN NEW.first_name = 'Cy' BEGIN SELECT RAISE(ABORT, 'disk is full'); END"));
        GedcomImportState state(picker());
        previewSmallFile(state);
        QSignalSpy imported(&state, &GedcomImportState::imported);
        state.run(GedcomImportMode::fullImport);
        settle();
        QCOMPARE(imported.count(), 0);
        QVERIFY(!state.isBusy());
        QVERIFY2(state.error()->contains(QStringLiteral("disk is full")), qPrintable(*state.error()));
        // The preview survives the failure, so the same file can be run again without a new pick.
        QVERIFY(state.preview());
        // Ann and Bo were created before the failure and stay; no import was recorded.
        QCOMPARE(DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM family_people")).integer(), 2);
        QCOMPARE(DatabaseHelper::instance().scalar(QStringLiteral("SELECT COUNT(*) FROM gedcom_imports")).integer(), 0);
    }

    void resultsOfALeftPageAreDropped()
    {
        auto service = std::make_shared<ScriptedGedcomService>();
        service->reports = {{1, 2, QStringLiteral("People"), QString()}};
        service->gate = std::make_shared<QSemaphore>();
        // Created with new because the state must be destroyed in the middle of the test, while
        // its import is still held at the gate.
        auto *state = new GedcomImportState(picker(), service);
        previewSmallFile(*state);
        QSignalSpy imported(state, &GedcomImportState::imported);
        state->run(GedcomImportMode::fullImport);
        delete state;
        // Released after the delete, so the import finishes with no state left to report to. The
        // test keeps its own reference to the service, which makes this call valid.
        service->gate->release();
        settle();
        QCOMPARE(imported.count(), 0);
    }

    void resultDialogTexts()
    {
        QCOMPARE(GedcomImportState::resultTitle(GedcomImportMode::repairRelationships),
                 QStringLiteral("Relationships Repaired"));
        QCOMPARE(GedcomImportState::resultTitle(GedcomImportMode::fullImport), QStringLiteral("GEDCOM Imported"));
        // Six different numbers, so two counts swapped in the text would show.
        QCOMPARE(GedcomImportState::resultText({1, 2, 3, 4, 5, 6}),
                 QStringLiteral("People created: 1\nExisting people matched: 2\nGEDCOM people linked: 3\n"
                                "Parent/child links written: 4\nSpouse links written: 5\nUnresolved people: 6"));
    }

    // A cut-off file, references to people not in the file and skipped relations add their
    // lines after the six counts.
    void resultAndPreviewWarnings_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<qint64>("missing");
        QTest::addColumn<qint64>("skipped");
        QTest::addColumn<QString>("tail"); // what follows "Unresolved people: 6"
        QTest::newRow("whole file") << false << qint64(0) << qint64(0) << QString();
        QTest::newRow("cut off") << true << qint64(0) << qint64(0)
                                 << QStringLiteral("\n\nThe file ends before its last record.");
        QTest::newRow("one missing") << false << qint64(1) << qint64(0)
                                     << QStringLiteral("\n\n1 reference points to a person not in the file.");
        // The skipped links follow the counts after a single line break, while the warnings about
        // the file come after a blank line. Seven references also check the plural wording.
        QTest::newRow("everything") << true << qint64(7) << qint64(2)
                                    << QStringLiteral("\nLinks of a person to themself skipped: 2\n\n"
                                                      "The file ends before its last record.\n"
                                                      "7 references point to people not in the file.");
    }

    void resultAndPreviewWarnings()
    {
        QFETCH(bool, cut);
        QFETCH(qint64, missing);
        QFETCH(qint64, skipped);
        QFETCH(QString, tail);
        GedcomImportResult result{1, 2, 3, 4, 5, 6};
        result.endsBeforeLastRecord = cut;
        result.missingPersonReferences = missing;
        result.selfRelationsSkipped = skipped;
        // section() with index 1 returns what follows the first separator, so the six count lines
        // are cut off and the tail is compared alone.
        QCOMPARE(GedcomImportState::resultText(result).section(QStringLiteral("Unresolved people: 6"), 1), tail);
        // fileWarnings() covers just the part after the blank line. In the "everything" row the
        // line about skipped links is therefore dropped from the expected text.
        QCOMPARE(GedcomImportState::fileWarnings(cut, missing).join(QLatin1Char('\n')),
                 tail.section(QStringLiteral("\n\n"), 1));
    }
};

QTEST_GUILESS_MAIN(TestGedcomImportState)
#include "tst_gedcom_import_state.moc"
