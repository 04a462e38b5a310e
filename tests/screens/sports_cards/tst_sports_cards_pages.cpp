/*
 * Drives the sports card page and its dialogs as real widgets, each test on a fresh home folder.
 * Data goes in through the database store or a fake HTTP server, and results are read back from
 * widget texts, clicks and the store. init() installs a message handler and a URL launcher that
 * record what they receive, and cleanup() removes them before the home is deleted. Loading is
 * asynchronous, so tests poll a state object or a widget before they read the rest.
 */
#include "checklist_fixtures.h"
#include "core/async.h"
#include "core/preferences.h"
#include "database/database_helper.h"
#include "database/person_link_store.h"
#include "database/sports_card_store.h"
#include "platform/plugin_registry.h"
#include "platform/url_launching.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "screens/keepsakes/family_connections_state.h"
#include "screens/sports_cards/add_card_set_dialog.h"
#include "screens/sports_cards/add_card_set_state.h"
#include "screens/sports_cards/card_detail_dialog.h"
#include "screens/sports_cards/card_set_manager_screen.h"
#include "screens/sports_cards/card_set_manager_state.h"
#include "screens/sports_cards/card_value_lookup_dialog.h"
#include "screens/sports_cards/sports_cards_screen.h"
#include "screens/sports_cards/sports_cards_state.h"
#include "services/card_checklist_source.h"
#include "support/fake_http_server.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "theme/quenmoor_icons.h"

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace {

// Upper bound in milliseconds for the polling checks. They go on as soon as their condition holds,
// so a large value costs time just when a test fails.
constexpr int kLimit = 15000;

// Records each address before it answers, so a refused launch is counted too. The test keeps a
// shared pointer to the registered object and can change the answer halfway through.
class RecordingLauncher : public UrlLaunching {
public:
    bool launchUrl(const QUrl &url) override
    {
        urls.append(url);
        return answer;
    }
    bool openFile(const QString &) override { return false; }
    QList<QUrl> urls;
    bool answer = true;
};

SportsCardSetInstall set(const QString &key, const QString &name, int cards)
{
    SportsCardSetInstall install{key, "Baseball", "2021", "Example Series", name, {}};
    for (int i = 1; i <= cards; ++i) {
        SportsCard card;
        card.cardNumber = QString::number(i);
        card.player = QStringLiteral("Player %1").arg(i);
        // Cards 3, 6, 9 and so on get an attribute, the others none. In a twelve-card set, table
        // row 2 is therefore the first one whose search text ends in RC.
        card.attributes = i % 3 == 0 ? QStringLiteral("RC") : QString();
        install.cards.append(card);
    }
    return install;
}

// isVisibleTo(root) asks whether a widget would be visible if the root were shown, so this also
// works on pages that were never shown. Labels come first, then push buttons; a QToolButton is not
// a QPushButton and is left out.
QStringList visibleTexts(QWidget *root)
{
    QStringList texts;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (label->isVisibleTo(root))
            texts.append(label->text());
    }
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->isVisibleTo(root))
            texts.append(button->text());
    }
    return texts;
}

} // namespace

class TestSportsCardsPages : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    QStringList m_messages;
    std::shared_ptr<RecordingLauncher> m_launcher;

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
        NativePluginRegistry::instance().resetForTesting();
        m_launcher = std::make_shared<RecordingLauncher>();
        NativePluginRegistry::instance().add(m_launcher);
    }
    // Pending work is waited for first, because the database and the home folder it may still use
    // are taken away below. The message handler captures this object and is cleared as well.
    void cleanup()
    {
        async::waitForIdle();
        settle();
        NativePluginRegistry::instance().resetForTesting();
        page_messages::setHandler({});
        DatabaseHelper::instance().resetForTesting();
        m_home.reset();
    }

    void emptyPageOffersTheChecklists()
    {
        SportsCardsScreen page;
        QTRY_VERIFY_WITH_TIMEOUT(!page.state().loading(), kLimit);
        settle();
        const QStringList texts = visibleTexts(&page);
        QVERIFY(texts.contains(QStringLiteral("Build Your Sports Card Collection")));
        QVERIFY(!texts.contains(QStringLiteral("Remove Set")));
        saveScreenshot(&page, QStringLiteral("sports_cards_empty"), 1100, 700);
    }

    void pageShowsTheChosenSet()
    {
        SportsCardStore store = DatabaseHelper::instance().sportsCards();
        store.importSportsCardSet(set("a", "Base", 12));
        store.importSportsCardSet(set("b", "Chrome", 3));
        // Index 1 is card 2, which the table shows in row 1. Row 0 keeps no value, so the two
        // value buttons can be compared: a price on one, "Lookup" on the other.
        SportsCard owned = store.getSportsCards("a").at(1).withStatus("Owned");
        owned.value = 12.5;
        owned.valueSource = QStringLiteral("SportsCardsPro");
        store.updateSportsCard(owned);

        SportsCardsScreen page(QStringLiteral("/captures/missing.jpg"));
        page.show();
        QTRY_COMPARE_WITH_TIMEOUT(page.table()->rowCount(), 12, kLimit);
        // value(0) gives an empty string while no message has arrived, so it can be polled;
        // first() or at(0) would assert on the empty list.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.value(0),
                                  QStringLiteral("Quick Capture image ready. Select the matching card to attach it."),
                                  kLimit);
        QTableWidget *table = page.table();
        QStringList headers;
        for (int c = 0; c < table->columnCount(); ++c)
            headers.append(table->horizontalHeaderItem(c)->text());
        QCOMPARE(headers,
                 QStringList({"Card #", "Player", "Attributes", "Status", "Quick update", "Market Research", "Value"}));
        auto *value = qobject_cast<QPushButton *>(table->cellWidget(1, 6));
        QCOMPARE(value->text(), QStringLiteral("$12.50"));
        QCOMPARE(value->toolTip(), QStringLiteral("SportsCardsPro \u2022 click to refresh"));
        QCOMPARE(qobject_cast<QPushButton *>(table->cellWidget(0, 6))->text(), QStringLiteral("Lookup"));
        QVERIFY(visibleTexts(&page).contains(QStringLiteral("Baseball \u2022 2021 \u2022 Example Series \u2022 Base")));
        // Untracked cards do not count towards completion: one card is Owned and none is Need, so
        // 1 of 1 gives 100%. Once card 1 becomes Need below, it is 1 of 2, or 50%.
        QVERIFY(visibleTexts(&page).contains(QStringLiteral("100%")));
        saveScreenshot(&page, QStringLiteral("sports_cards_page"), 1200, 760);

        // The quick update control writes the status at once.
        auto *need = table->cellWidget(0, 4)->findChild<QPushButton *>(QStringLiteral("quickNeed"));
        need->click();
        QTRY_COMPARE_WITH_TIMEOUT(page.state().cards().first().status, QStringLiteral("Need"), kLimit);
        QTRY_VERIFY_WITH_TIMEOUT(visibleTexts(&page).contains(QStringLiteral("50%")), kLimit);

        // eBay opens through the URL launcher; a refusal shows the message.
        qobject_cast<QPushButton *>(table->cellWidget(2, 5))->click();
        QCOMPARE(m_launcher->urls.size(), 1);
        // Row 2 is card 3 with RC. The number sign must arrive as %23, since a bare # would start
        // the fragment and cut off the rest of the search.
        QVERIFY(m_launcher->urls.first().toString(QUrl::FullyEncoded).contains(QStringLiteral("%233%20RC")));
        m_launcher->answer = false;
        qobject_cast<QPushButton *>(table->cellWidget(2, 5))->click();
        QCOMPARE(m_messages.last(), QStringLiteral("Could not open the eBay search."));
    }

    void cardDetailDialog()
    {
        SportsCard card;
        card.id = 3;
        card.sport = "Baseball";
        card.year = "2021";
        card.brand = "Example Series";
        card.setName = "Base";
        card.cardNumber = "12";
        card.player = "Ada Ace";
        card.attributes = "RC";
        card.status = "Owned";
        card.quantityOwned = 2;
        card.value = 12.5;
        // This file is never written. The dialog then offers "Choose Front" without a remove
        // button, but must still hand the stored path back on save.
        card.imagePath = m_home->path("gone.jpg");
        card.notes = "Signed\r\nBack image: " + m_home->path("back.png");
        QImage back(120, 170, QImage::Format_RGB32);
        back.fill(QColor(0x2f, 0x6f, 0x9f));
        // The back image has to exist before the dialog is built, because the dialog's buttons
        // depend on whether the file is there.
        back.save(m_home->path("back.png"));
        int searches = 0;
        CardDetailDialog dialog(card, [&] { ++searches; });
        const QStringList texts = visibleTexts(&dialog);
        QVERIFY(texts.contains(QStringLiteral("No front image yet")));
        QVERIFY(texts.contains(QStringLiteral("Choose Front")));
        QVERIFY(texts.contains(QStringLiteral("Change Back")));
        QVERIFY(!texts.contains(QStringLiteral("Remove Front")));
        QVERIFY(texts.contains(QStringLiteral("Remove Back")));
        saveScreenshot(&dialog, QStringLiteral("sports_card_detail"), 980, 720);
        dialog.findChild<QPushButton *>(QStringLiteral("researchEbay"))->click();
        QCOMPARE(searches, 1);
        const SportsCard saved = dialog.updatedCard();
        QCOMPARE(saved.imagePath, card.imagePath); // a missing file keeps its path
        // The CRLF comes back as a plain line feed, and the marker line with the back image's path
        // is still the last line of the notes.
        QCOMPARE(saved.notes, "Signed\nBack image: " + m_home->path("back.png"));
        QCOMPARE(saved.value, std::optional<double>(12.5));
        QCOMPARE(saved.quantityOwned, 2);
    }

    void cardDetailSavesTheChangedFamilyLinksBeforeClosing()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        db.sportsCards().importSportsCardSet(set("a", "Base", 1));
        const SportsCard card = db.sportsCards().getSportsCards("a").first();
        const QString key = QString::number(*card.id);
        const qint64 al = db.rawInsert(QStringLiteral("INSERT INTO family_people (first_name) VALUES ('Al')"));
        const qint64 bo = db.rawInsert(QStringLiteral("INSERT INTO family_people (first_name) VALUES ('Bo')"));
        db.personLinks().linkFamilyPersonToItem(al, QStringLiteral("sports_card"), key);

        {
            // Changes the selection from Al to Bo and then rejects, which must leave the stored
            // link alone. The scope destroys this dialog before the second one opens.
            CardDetailDialog cancelled(card, {});
            QTRY_VERIFY_WITH_TIMEOUT(cancelled.family().linksKnown(), kLimit);
            cancelled.family().setSelection({bo});
            cancelled.reject();
        }
        settle();
        // The count alone cannot tell Al from Bo. The selection that the next dialog loads settles
        // it: it must still be Al.
        QCOMPARE(db.personLinks().getFamilyPeopleForItem(QStringLiteral("sports_card"), key).size(), 1);

        CardDetailDialog dialog(card, {});
        QTRY_VERIFY_WITH_TIMEOUT(dialog.family().linksKnown(), kLimit);
        QCOMPARE(dialog.family().selection(), QList<qint64>{al});
        dialog.family().setSelection({bo});
        dialog.save();
        // save() finishes later. The result appears once the links are written, so waiting for it
        // makes the database read on the next line meaningful.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.result().has_value(), kLimit);
        const QList<FamilyPerson> linked = db.personLinks().getFamilyPeopleForItem(QStringLiteral("sports_card"), key);
        QCOMPARE(linked.size(), 1);
        QCOMPARE(linked.first().id, std::optional<qint64>(bo));
    }

    void addSetDialogAgainstTheFakeService()
    {
        FakeHttpServer server;
        const QByteArray base = server.baseUrl().toUtf8();
        // The order of the tests matters: the year listing is matched by its ending, then any
        // single year gets the same one-file listing, and whatever is left, such as the download,
        // gets the checklist. The base address is captured by value.
        server.setHandler([base](const FakeHttpServer::Request &request) -> FakeHttpServer::Answer {
            const QString path = request.url.path();
            if (path.endsWith(QLatin1String("/contents/baseball")))
                return {200, "[" + dir("2019") + "," + dir("2021") + "]"};
            if (path.contains(QLatin1String("/contents/baseball/")))
                return {200, "[" + file(base, "2021-example-series-one.json") + "]"};
            return {200, kChecklist};
        });
        // Must be set before the dialog is built, because the dialog starts loading by itself. A
        // selected set marks the end of the chain from years to files to sets.
        PreferencesStore::instance().setString(QString::fromLatin1(CardChecklistSource::kBaseUrlKey), server.baseUrl());
        AddCardSetDialog dialog;
        QTRY_VERIFY_WITH_TIMEOUT(dialog.state().selectedSet() >= 0, kLimit);
        auto *add = dialog.findChild<QPushButton *>(QStringLiteral("addSetButton"));
        QCOMPARE(add->text(), QStringLiteral("Add 2 Cards"));
        QVERIFY(add->isEnabled());
        QVERIFY(visibleTexts(&dialog).contains(QStringLiteral("2 cards available to import")));
        saveScreenshot(&dialog, QStringLiteral("sports_card_add_set"), 620, 520);
        add->click();
        QVERIFY(dialog.result());
        QCOMPARE(dialog.result()->cards.size(), 2);
    }

    void valueLookupDialogHidesTheToken()
    {
        SportsCard card;
        card.year = "2021";
        card.brand = "Brand";
        card.player = "Ada Ace";
        card.cardNumber = "12";
        // Declared before the dialog, so it is destroyed after it.
        SportsCardsProPriceProvider provider;
        CardValueLookupDialog dialog(card, provider, QStringLiteral("tok"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Look Up Value \u2014 Ada Ace"));
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("tokenField"))->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.findChild<QLineEdit *>(QStringLiteral("queryField"))->text(),
                 QStringLiteral("2021 Brand Ada Ace #12"));
        saveScreenshot(&dialog, QStringLiteral("sports_card_value_lookup"), 660, 600);
    }

    void setManagerListsAndCleans()
    {
        // The three odd characters are the UTF-8 bytes of an em dash read as Windows-1252. The
        // page must list the set with a real dash although nobody has pressed "Clean Text".
        SportsCardSetInstall broken = set("a", QString::fromUtf16(u"Two\u00E2\u20AC\u201DWords"), 2);
        DatabaseHelper::instance().sportsCards().importSportsCardSet(broken);
        CardSetManagerScreen page;
        QTRY_VERIFY_WITH_TIMEOUT(!page.state().loading(), kLimit);
        QVERIFY(visibleTexts(&page).contains(QString::fromUtf16(u"2021 Example Series Two\u2014Words")));
        saveScreenshot(&page, QStringLiteral("sports_card_sets_manager"), 1000, 600);

        // "Clean Text" has a cleaning icon of its own, not the bin of the delete buttons; the
        // confirmation's "Delete Set" carries the bin.
        const auto picture = [](const QIcon &icon) { return icon.pixmap(20, 20).toImage(); };
        // Icons are compared as rendered images, so colour counts. The confirm button uses cream;
        // the check on "Clean Text" below draws the bin in ivory, the colour of that button, so
        // that a difference must come from the shape.
        const QIcon bin = pageIcon(PageIcon::Delete, page_style::role(quenmoor::kCream));
        auto *clean = page.findChild<QPushButton *>(QStringLiteral("cleanText"));
        QCOMPARE(picture(clean->icon()),
                 picture(quenmoorIcons::icon(QStringLiteral("cleaning"), page_style::role(quenmoor::kIvory))));
        QVERIFY(picture(clean->icon()) != picture(pageIcon(PageIcon::Delete, page_style::role(quenmoor::kIvory))));
        page.show();
        page.findChild<QToolButton *>(QStringLiteral("deleteSet"))->click();
        QDialog *ask = nullptr;
        // The inner parentheses mark the assignment as intended. Polling works because the click
        // returns while the dialog is open; a dialog that blocked inside click() would hang the
        // test here.
        QTRY_VERIFY((ask = page.findChild<QDialog *>(QStringLiteral("deleteCardSetDialog"))));
        auto *confirm = ask->findChild<QPushButton *>(QStringLiteral("deleteSetConfirm"));
        QCOMPARE(confirm->text(), QStringLiteral("Delete Set"));
        QCOMPARE(picture(confirm->icon()), picture(bin));
        // Closes the question without confirming, so the set is not deleted.
        ask->reject();
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc include must follow because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestSportsCardsPages)
#include "tst_sports_cards_pages.moc"
