/*
 * Qt Test cases that drive the quick-capture page and its card image dialog from outside: tiles
 * are found by a dynamic property, clicks are emitted as signals, and file choosing is replaced by
 * injected pickers. Outcomes show up in three places: the calls a Shell records, the texts a
 * page_messages handler collects, and the state of the widgets. init and cleanup give every test
 * its own TestHome. A test that installs a message handler clears it at its end, because the
 * handler captures that test's locals.
 */
#include "screens/common/clickable_frame.h"
#include "screens/common/page_messages.h"
#include "screens/quick_capture/quick_capture_page.h"
#include "screens/quick_capture/quick_capture_state.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPushButton>

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTest>

class TestQuickCapture : public QObject {
    Q_OBJECT

private:
    // Replaced before every test function and released after it, so no test inherits the home of
    // the one before.
    std::unique_ptr<TestHome> m_home;

    // What the shell's callbacks received.
    struct Shell {
        // Entries stand in call order, and the card callback adds its path after "card:". One list
        // comparison therefore checks which callback ran, how often and with what.
        QStringList calls;
        // The lambdas hold this Shell's address, so the Shell must outlive the page. The tests
        // declare it before the page, and locals are destroyed in reverse order.
        QuickCaptureCallbacks callbacks()
        {
            return {[this] { calls.append(QStringLiteral("photos")); },
                    [this](const QString &path) { calls.append(QStringLiteral("card:") + path); },
                    [this] { calls.append(QStringLiteral("coins")); },
                    [this] { calls.append(QStringLiteral("documents")); }};
        }
    };

    // Returns the first frame whose dynamic property, read as a string, equals the value, or null
    // if none does. A frame without the property reads as an empty string, so only non-empty
    // values identify a tile.
    static ClickableFrame *tile(QuickCapturePage &page, const QString &property, const QString &value)
    {
        for (auto *frame : page.findChildren<ClickableFrame *>()) {
            // The temporary from toUtf8() lives until the end of the full expression, long enough
            // for property() to read its pointer.
            if (frame->property(property.toUtf8().constData()).toString() == value)
                return frame;
        }
        return nullptr;
    }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup() { m_home.reset(); }

    void cardImageDialog()
    {
        SportsCardImageChoice choice;
        QVERIFY(!choice.canSelectMatchingCard());
        // An empty pick must leave matching disabled, just as before any pick.
        choice.pick({}); // cancelled
        QVERIFY(!choice.canSelectMatchingCard());
        choice.pick({QStringLiteral("C:\\scans\\front.png")});
        // Both separators count on whatever platform runs the test: the name follows the last
        // backslash here and the last slash in the next pick.
        QCOMPARE(choice.fileName(), QStringLiteral("front.png"));
        choice.pick({QStringLiteral("/scans/back.jpg")});
        QCOMPARE(choice.fileName(), QStringLiteral("back.jpg"));
        QVERIFY(choice.canSelectMatchingCard());
        // "Cancel" hands nothing over; a blank path neither.
        QCOMPARE(SportsCardImageChoice::handedOver(std::nullopt), std::nullopt);
        QCOMPARE(SportsCardImageChoice::handedOver(QStringLiteral("  ")), std::nullopt);
        QCOMPARE(SportsCardImageChoice::handedOver(choice.chosenPath()), choice.chosenPath());
    }

    void actionsAreDimmedUntilACollectionIsChosen()
    {
        Shell shell;
        QuickCapturePage page(shell.callbacks());
        int picks = 0;
        // Only the number of calls matters here. It must stay 0, first because the actions are
        // dimmed and later because Coins needs no file.
        page.setImagePicker([&](QWidget *) {
            ++picks;
            return std::optional<QString>();
        });
        QStringList messages;
        page_messages::setHandler([&](QWidget *, const QString &text, int) { messages.append(text); });
        ClickableFrame *camera = tile(page, QStringLiteral("actionTitle"), QStringLiteral("Camera"));
        QVERIFY(camera);
        // The dimming is an opacity effect on the tile itself, and the cast relies on that type.
        // QCOMPARE compares doubles with a tolerance, so 0.46 need not match bit for bit.
        QCOMPARE(static_cast<QGraphicsOpacityEffect *>(camera->graphicsEffect())->opacity(), 0.46);
        // Emitting the signal directly bypasses mouse handling, so the page has to ignore the
        // action itself while nothing is selected.
        emit camera->clicked();
        emit tile(page, QStringLiteral("actionTitle"), QStringLiteral("Choose Files"))->clicked();
        QVERIFY(messages.isEmpty());
        QCOMPARE(picks, 0);

        emit tile(page, QStringLiteral("collection"), QStringLiteral("Coins"))->clicked();
        QCOMPARE(static_cast<QGraphicsOpacityEffect *>(camera->graphicsEffect())->opacity(), 1.0);
        emit camera->clicked();
        emit tile(page, QStringLiteral("actionTitle"), QStringLiteral("Camera Roll"))->clicked();
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages[0].startsWith(QStringLiteral("Camera capture")));
        QVERIFY(messages[1].startsWith(QStringLiteral("Camera Roll")));
        // Coins go straight to the coin series page, without a file dialog.
        emit tile(page, QStringLiteral("actionTitle"), QStringLiteral("Choose Files"))->clicked();
        QCOMPARE(shell.calls, QStringList{QStringLiteral("coins")});
        QCOMPARE(picks, 0);
        // The handler refers to the local messages list, so it is removed before that list goes
        // out of scope.
        page_messages::setHandler({});
    }

    void antiquesHandTheImageToTheEditor()
    {
        Shell shell;
        QuickCapturePage page(shell.callbacks());
        std::optional<QString> answer;
        // answer is captured by reference: while it is empty the picker reports a cancelled
        // dialog, and assigning a path below turns the same picker into a successful one.
        page.setImagePicker([&](QWidget *) { return answer; });
        QList<QStringList> opened;
        // Records the paths instead of opening an editor. There is one entry per call, so the
        // comparison below proves a single opening with a single path.
        page.setAntiqueEditorOpener([&](QWidget *, const QStringList &paths) { opened.append(paths); });
        page.state().select(QStringLiteral("Antiques"));
        page.chooseFiles(); // cancelled
        QVERIFY(opened.isEmpty());
        answer = QStringLiteral("/scans/clock.jpg");
        page.chooseFiles();
        QCOMPARE(opened, QList<QStringList>{QStringList{QStringLiteral("/scans/clock.jpg")}});

        // Without an editor the page says so and adds nothing.
        QStringList messages;
        page_messages::setHandler([&](QWidget *, const QString &text, int) { messages.append(text); });
        // Only the antique opener was set, and answer still holds the clock path. The page
        // therefore has a picked file but nowhere to send it, and names the file in its message.
        page.state().select(QStringLiteral("Valuables"));
        page.chooseFiles();
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().contains(QStringLiteral("clock.jpg")));
        QVERIFY(shell.calls.isEmpty());
        page_messages::setHandler({});
    }

    void sportsCardImageDialog()
    {
        Shell shell;
        QuickCapturePage page(shell.callbacks());
        page.setImagePicker([](QWidget *) { return std::optional<QString>(QStringLiteral("/scans/front.png")); });
        page.state().select(QStringLiteral("Sports Cards"));

        page.chooseFiles();
        // The dialog is looked up as soon as chooseFiles() returns, which works only because
        // opening it does not block.
        auto *dialog = page.findChild<SportsCardImageDialog *>(QStringLiteral("sportsCardImageDialog"));
        QVERIFY(dialog);
        auto *select = dialog->findChild<QPushButton *>(QStringLiteral("selectMatchingCard"));
        QVERIFY(!select->isEnabled());
        dialog->findChild<QPushButton *>(QStringLiteral("chooseCardImage"))->click();
        QVERIFY(select->isEnabled());
        dialog->reject(); // "Cancel" after choosing hands nothing over
        // A rejected dialog can stay a child of the page until the event loop runs. Waiting for it
        // to go keeps the next findChild from returning the old dialog.
        QTRY_VERIFY_WITH_TIMEOUT(!page.findChild<SportsCardImageDialog *>(), 20000);
        QVERIFY(shell.calls.isEmpty());

        page.chooseFiles();
        dialog = page.findChild<SportsCardImageDialog *>(QStringLiteral("sportsCardImageDialog"));
        dialog->findChild<QPushButton *>(QStringLiteral("chooseCardImage"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("selectMatchingCard"))->click();
        // A single entry means the cancelled round added nothing and the accepted one called back
        // once, with the path as the picker gave it.
        QCOMPARE(shell.calls, QStringList{QStringLiteral("card:/scans/front.png")});
    }

    // After a pick with a long file name (here one that looks like markup) the dialog keeps
    // its width, shows the name as plain text, and every button label fits; Cancel comes
    // before the primary action.
    void cardImageDialogAfterAPick()
    {
        Shell shell;
        QuickCapturePage page(shell.callbacks());
        // The tags come first because Qt's automatic format detection looks at the start of a
        // text; a label left on that setting could render this as a heading.
        const QString name = QStringLiteral(
            "<h1><font color=red>BIG scan of the 1952 Topps Mickey Mantle card, front side with both corners.jpg");
        page.setImagePicker([&](QWidget *) { return std::optional<QString>(QStringLiteral("/scans/") + name); });
        page.state().select(QStringLiteral("Sports Cards"));
        page.chooseFiles();
        auto *dialog = page.findChild<SportsCardImageDialog *>(QStringLiteral("sportsCardImageDialog"));
        QVERIFY(dialog);
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        dialog->findChild<QPushButton *>(QStringLiteral("chooseCardImage"))->click();
        // The new label text reaches the layout through posted events, which have to run before
        // the sizes below are read.
        QApplication::processEvents();
        QCOMPARE(dialog->width(), 520);
        QLabel *chosen = nullptr;
        for (QLabel *l : dialog->findChildren<QLabel *>()) {
            if (l->text().startsWith(QStringLiteral("✓")))
                chosen = l;
        }
        QVERIFY(chosen);
        QCOMPARE(chosen->textFormat(), Qt::PlainText);
        QVERIFY(chosen->text().contains(QStringLiteral("<h1>")));
        QVERIFY(chosen->geometry().right() <= dialog->width());
        auto *cancel = dialog->findChild<QPushButton *>(QStringLiteral("cancelCardImage"));
        auto *select = dialog->findChild<QPushButton *>(QStringLiteral("selectMatchingCard"));
        for (QPushButton *b : {cancel, select, dialog->findChild<QPushButton *>(QStringLiteral("chooseCardImage"))})
            QVERIFY2(b->width() >= b->sizeHint().width(), qPrintable(b->text()));
        // geometry() is relative to the parent widget, so this comparison of edges holds only
        // while both buttons share one.
        QVERIFY(cancel->geometry().right() < select->geometry().left());
        const QString path = QDir(TestHome::artifactsFolder())
                                 .filePath(QStringLiteral("card_image_dialog_after_pick.png"));
        QVERIFY(dialog->grab().save(path));
        dialog->reject();
    }

    void screenshots()
    {
        Shell shell;
        // The test keeps ownership: the same page is captured twice, then deleted while shell is
        // still alive.
        auto *page = new QuickCapturePage(shell.callbacks());
        QVERIFY(QFile::exists(saveScreenshot(page, QStringLiteral("quick_capture"), 1150, 1000)));
        page->state().select(QStringLiteral("Antiques"));
        QVERIFY(QFile::exists(saveScreenshot(page, QStringLiteral("quick_capture_selected"), 900, 1100)));
        delete page;
    }
};

QTEST_MAIN(TestQuickCapture)
#include "tst_quick_capture.moc"
