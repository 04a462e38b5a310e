/*
 * Drives the settings screen end to end with a fresh TestHome around the test: a stored value is
 * written first, the screen loads it, mouse clicks change the switches, and Save writes them back
 * to the database, where the test reads them. Loading and saving finish some time after they are
 * started, so the test polls the loading state and the closed signal instead of checking at once.
 */
#include "database/database_helper.h"
#include "screens/faces/photo_analysis_settings_screen.h"
#include "screens/faces/toggle_switch.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using Switch = photoAnalysis::Switch;

class TestPhotoAnalysisSettingsScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void showsTheSwitchesAndSaves()
    {
        // Written before the screen is built so that its load picks the value up; ManualOnly would
        // otherwise show its default, which is off.
        DatabaseHelper::instance().setSetting(QStringLiteral("photo_analysis_manual_only"), QStringLiteral("true"));
        PhotoAnalysisSettingsScreen screen;
        QVERIFY(!screen.saveButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!screen.state().loading(), 20000);
        QVERIFY(screen.saveButton()->isEnabled());

        QStringList texts;
        for (QLabel *label : screen.findChildren<QLabel *>())
            texts.append(label->text());
        for (const char *text : {"Choose how much Keldmark Veyra does for you", "When to analyze", "Photo organization",
                                 "Cloud & AI", "Detect faces", "Read text in photos (OCR)", "Allow cloud/AI analysis"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);

        QVERIFY(screen.switchFor(Switch::ManualOnly)->isChecked());
        QVERIFY(!screen.switchFor(Switch::AnalyzeNew)->isEnabled());
        QVERIFY(screen.switchFor(Switch::Faces)->isChecked());
        const QString shot = saveScreenshot(&screen, QStringLiteral("photo_analysis_settings"), 900, 1100);
        QVERIFY(!QImage(shot).isNull());

        // Shown on, but disabled while manual-only is on.
        QVERIFY(screen.switchFor(Switch::AnalyzeNew)->isChecked());
        // A ManualOnly value that was loaded leaves AnalyzeNew's own value alone, so AnalyzeNew is
        // still on when this click enables it.
        QTest::mouseClick(screen.switchFor(Switch::ManualOnly), Qt::LeftButton);
        QVERIFY(screen.switchFor(Switch::AnalyzeNew)->isEnabled());
        QVERIFY(screen.switchFor(Switch::AnalyzeNew)->isChecked());
        // AnalyzeNew goes from on to off and Ocr from off to on, so the save has a change in each
        // direction to store.
        QTest::mouseClick(screen.switchFor(Switch::AnalyzeNew), Qt::LeftButton);
        QTest::mouseClick(screen.switchFor(Switch::Ocr), Qt::LeftButton);

        // Attached before the click, so the signal is counted however soon the save finishes.
        QSignalSpy closed(&screen, &PhotoAnalysisSettingsScreen::closed);
        screen.saveButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(closed.size(), 1, 20000);
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("photo_analysis_manual_only")),
                 QStringLiteral("false"));
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("photo_analysis_ocr")), QStringLiteral("true"));
        QCOMPARE(DatabaseHelper::instance().getSetting(QStringLiteral("photo_analysis_analyze_new")),
                 QStringLiteral("false"));
    }
};

QTEST_MAIN(TestPhotoAnalysisSettingsScreen)
#include "tst_photo_analysis_settings_screen.moc"
