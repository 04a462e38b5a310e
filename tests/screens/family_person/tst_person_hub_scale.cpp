// The person hub and its choosers at the size of real family trees: the relationship
// picker over 20,000 persons, the Known Person chooser over 5,000 names and a hub with
// 1,000 children open, filter at each keystroke and rebuild with the right rows: the rows
// they show are the first matches in order, painted rather than made of widgets; the hub
// keeps its scroll position across its rebuilds; the picker's empty text shows whole.
// How long each step holds the event loop is measured by bench_person_hub_loop.

#include "family_person_fixture.h"
#include "screens/family_person/family_connection_dialogs.h"
#include "screens/family_person/family_person_screen.h"
#include "screens/family_person/family_relationship_picker_screen.h"
#include "screens/family_person/person_choice_list.h"
#include "screens/family_person/relative_list.h"
#include "screens/family_person/timeline_list.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"
#include "support/test_waits.h"
#include "theme/route_stack.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <memory>

using namespace family_person_fixture;
using family_person_connections::KnownPersonRow;

namespace {

// Runs step, then lets the event loop take the events it posted (a zero-length timer posted
// before the step fires once they are done).
void runStep(const std::function<void()> &step)
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    step();
    QElapsedTimer wait;
    wait.start();
    while (!fired && wait.elapsed() < test_waits::limitMs())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// Turns the event loop until until() holds; whether it did within the wait limit.
bool runUntil(const std::function<bool()> &until)
{
    QElapsedTimer clock;
    clock.start();
    // Never waits for the workers here: that would hold the loop itself.
    while (!until() && clock.elapsed() < test_waits::limitMs()) {
        QCoreApplication::processEvents();
        QThread::usleep(200);
    }
    return until();
}

const QStringList kFirst{"Anna", "Bjorn", "Carl",   "Dagny", "Erik", "Freya", "Gustav", "Hanna",  "Ivar", "Johanna",
                         "Karl", "Liv",   "Magnus", "Nora",  "Olaf", "Petra", "Rolf",   "Sigrid", "Tor",  "Ulla"};
const QStringList kLast{"Amundsen", "Berg",    "Dahl", "Eklund", "Falk",  "Granlund", "Hagen",
                        "Holm",     "Lund",    "Moen", "Nilsen", "Olsen", "Quist",    "Ruud",
                        "Strand",   "Thorsen", "Vik",  "Wold",   "Aasen", "Bakke"};
const QStringList kPlaces{"Bergen", "Oslo", "Tromso", "Stavanger", "Boston", "Minneapolis", "Duluth", "Fargo"};

// count persons written in one transaction; the first is the hub's person.
QList<qint64> manyPersons(int count)
{
    QList<FamilyPerson> people;
    people.reserve(count);
    for (int i = 0; i < count; ++i) {
        FamilyPerson p;
        p.firstName = kFirst[i % kFirst.size()];
        p.middleName = i % 3 ? QString() : kFirst[(i / 7) % kFirst.size()];
        p.lastName = kLast[(i / kFirst.size()) % kLast.size()] + (i % 11 ? QString() : QStringLiteral("-Wold"));
        p.birthDate = QString::number(1800 + i % 200);
        p.birthPlace = kPlaces[i % kPlaces.size()];
        people.append(p);
    }
    QList<qint64> ids;
    db().transaction([&](SqlExecutor &txn) { FamilyTreeStore(txn).insertFamilyPeople(people, ids); });
    return ids;
}

QStringList shownTitles(const person_choice_list::View *view, int count)
{
    QStringList titles;
    const QAbstractItemModel *model = view->model();
    for (int row = 0; row < std::min(count, model->rowCount()); ++row)
        titles.append(model->index(row, 0).data().toString());
    return titles;
}

// The display names of every relative row on the page, section after section.
QStringList relativeTitles(const QWidget *hub)
{
    QStringList titles;
    for (const relative_list::View *list : hub->findChildren<relative_list::View *>())
        for (int row = 0; row < list->model()->rowCount(); ++row)
            titles.append(list->model()->index(row, 0).data().toString());
    return titles;
}

QStringList timelineTitles(const QWidget *hub)
{
    QStringList titles;
    for (const timeline_list::View *list : hub->findChildren<timeline_list::View *>())
        for (int row = 0; row < list->model()->rowCount(); ++row)
            titles.append(list->model()->index(row, 0).data().toString());
    return titles;
}

} // namespace

class TestPersonHubScale : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init() { m_home = std::make_unique<TestHome>(); }
    void cleanup()
    {
        async::waitForIdle();
        QCoreApplication::processEvents();
        m_home.reset();
    }

    void relationshipPickerStaysFree_data()
    {
        QTest::addColumn<QStringList>("keystrokes");
        // Each entry is typed as the field's whole text, one keystroke after another.
        QTest::newRow("typing a name") << QStringList{"b", "be", "ber", "berg"};
        QTest::newRow("two words, case ignored") << QStringList{"AN", "ANN", "ANNA", "ANNA ", "ANNA b", "ANNA bo"};
        QTest::newRow("backspace to empty") << QStringList{"ol", "o", ""};
        QTest::newRow("nothing matches") << QStringList{"zq", "zqx"};
    }
    void relationshipPickerStaysFree()
    {
        QFETCH(QStringList, keystrokes);
        const QList<qint64> ids = manyPersons(20001);
        const FamilyPerson hub = byId(ids.first());
        QCoreApplication::sendPostedEvents();
        std::unique_ptr<FamilyRelationshipPickerScreen> picker;
        runStep([&] {
            picker = std::make_unique<FamilyRelationshipPickerScreen>(hub, QStringLiteral("Father"));
            picker->resize(900, 800);
            picker->show();
        });
        QVERIFY(runUntil([&] { return picker->state().isComplete(); }));
        QCOMPARE(picker->state().matchCount(), 20000);

        for (const QString &text : keystrokes) {
            runStep([&] { picker->searchField()->setText(text); });
            // The first rows are the catalog's first matches, in its order, without the hub person.
            QStringList expected;
            for (const FamilyPerson &p : db().familyTree().getFamilyPeople(text)) {
                if (p.id == hub.id)
                    continue;
                expected.append(p.displayName());
                if (expected.size() == 30)
                    break;
            }
            QCOMPARE(shownTitles(picker->listView(), 30), expected);
            QCOMPARE(picker->emptyLabel()->isVisible(), expected.isEmpty());
        }
        // Rows are painted, not made: no widget per person.
        QVERIFY(picker->listView()->findChildren<QLabel *>().isEmpty());
        if (QTest::currentDataTag() == QByteArray("typing a name"))
            saveScreenshot(picker.get(), QStringLiteral("relationship_picker_20000"), 900, 800);
    }

    void knownPersonChooserStaysFree_data()
    {
        QTest::addColumn<QStringList>("keystrokes");
        QTest::newRow("typing") << QStringList{"a", "an", "ann", "anna"};
        QTest::newRow("backspace") << QStringList{"gran", "gra", "gr", "g", ""};
        QTest::newRow("spaces list every name") << QStringList{" ", "  "};
        QTest::newRow("non-ASCII, case ignored") << QStringList{"Ø", "øy"};
    }
    void knownPersonChooserStaysFree()
    {
        QFETCH(QStringList, keystrokes);
        QList<KnownPersonRow> rows;
        for (int i = 0; i < 5000; ++i) {
            KnownPersonRow row;
            row.name = QStringLiteral("%1 %2%3 %4")
                           .arg(i % 4 ? QStringLiteral("Aunt") : QStringLiteral("Grandpa"), kFirst[i % kFirst.size()],
                                i % 9 ? QString() : QStringLiteral(" Øyvind"))
                           .arg(i);
            row.link = i % 5 == 0 ? KnownPersonRow::Link::OtherPerson : KnownPersonRow::Link::None;
            rows.append(row);
        }
        std::unique_ptr<KnownPersonDialog> dialog;
        runStep([&] {
            dialog = std::make_unique<KnownPersonDialog>(rows);
            dialog->show();
        });
        for (const QString &text : keystrokes) {
            runStep([&] { dialog->searchField()->setText(text); });
            QStringList expected;
            const QString needle = text.trimmed().toLower();
            for (const KnownPersonRow &row : rows)
                if (needle.isEmpty() || row.name.toLower().contains(needle))
                    expected.append(row.name);
            QCOMPARE(dialog->shownRows().size(), expected.size());
            QCOMPARE(shownTitles(dialog->listView(), 30), expected.mid(0, 30));
            QCOMPARE(dialog->emptyLabel()->isVisible(), expected.isEmpty());
        }
        // A name tied to another tree person is listed but cannot be chosen.
        dialog->searchField()->clear();
        const QModelIndex locked = dialog->listView()->model()->index(0, 0);
        QVERIFY(!(locked.flags() & Qt::ItemIsEnabled));
        QVERIFY(!dialog->choose(rows.first().name));
        QVERIFY(dialog->listView()->findChildren<QLabel *>().isEmpty());
        if (QTest::currentDataTag() == QByteArray("typing")) {
            dialog->searchField()->setText(QStringLiteral("grandpa"));
            saveScreenshot(dialog.get(), QStringLiteral("link_known_person_5000"), 700, 680);
        }
    }

    void pickerEmptyTextShowsWhole()
    {
        const qint64 id = person(QStringLiteral("Only"), QStringLiteral("One"));
        QCoreApplication::sendPostedEvents();
        FamilyRelationshipPickerScreen picker(byId(id), QStringLiteral("Spouse"));
        picker.resize(900, 700);
        picker.show();
        QTRY_VERIFY_WITH_TIMEOUT(!picker.state().isLoading(), test_waits::limitMs());
        QCoreApplication::processEvents();
        QLabel *empty = nullptr;
        for (QLabel *label : picker.findChildren<QLabel *>())
            if (label->text() == QStringLiteral("No matching people found."))
                empty = label;
        QVERIFY(empty);
        QVERIFY(empty->isVisible());
        // Whole: as wide as its text and tall enough for the lines it needs at that width.
        QVERIFY2(empty->width() >= empty->fontMetrics().horizontalAdvance(empty->text()),
                 qPrintable(QStringLiteral("%1 < %2")
                                .arg(empty->width())
                                .arg(empty->fontMetrics().horizontalAdvance(empty->text()))));
        QVERIFY(empty->height()
                >= (empty->wordWrap() ? empty->heightForWidth(empty->width()) : empty->fontMetrics().height()));
        saveScreenshot(&picker, QStringLiteral("relationship_picker_empty"), 900, 400);
    }

    void hubWithManyChildrenStaysFree()
    {
        const QList<qint64> ids = manyPersons(1001);
        const qint64 parent = ids.first();
        db().transaction([&](SqlExecutor &txn) {
            FamilyTreeStore tree(txn);
            for (int i = 1; i < ids.size(); ++i)
                tree.addFamilyParentChild(ids[i], parent, QStringLiteral("Father"));
        });
        QCoreApplication::sendPostedEvents();
        RouteStack routes;
        // Making the page (its loading state) costs the same for any family; what grows with
        // the family is the load's arrival and the sections, measured from here.
        auto *hub = new FamilyPersonScreen(byId(parent));
        routes.setHome(hub);
        routes.resize(1200, 1000);
        routes.show();
        QVERIFY(runUntil([&] { return !hub->state().isLoading(); }));
        QStringList expectedChildren;
        for (const FamilyPerson &child : hub->state().data().children)
            expectedChildren.append(child.displayName());
        QCOMPARE(expectedChildren.size(), 1000);
        QCOMPARE(relativeTitles(hub), expectedChildren);
        QCOMPARE(timelineTitles(hub).size(), 1001); // the birth and the children's births

        // A rebuild (All Events) comes back with the same rows, in the children's order.
        runStep([&] { hub->state().setTimelineHighlightsOnly(false); });
        QCOMPARE(relativeTitles(hub), expectedChildren);
        // Rows are painted, not made: no widget per child or per timeline item.
        for (const QWidget *list : hub->findChildren<relative_list::View *>())
            QVERIFY(list->findChildren<QLabel *>().isEmpty());
        for (const QWidget *list : hub->findChildren<timeline_list::View *>())
            QVERIFY(list->findChildren<QLabel *>().isEmpty());
        QScrollBar *bar = hub->scrollArea()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 60000, test_waits::limitMs()); // the page holds every row's height
        bar->setValue(hub->findChild<QWidget *>(QStringLiteral("relationshipsCard"))->y());
        QCoreApplication::processEvents();
        // The wheel over the long list scrolls the page (the list has no scrolling of its own).
        relative_list::View *children = nullptr;
        for (auto *list : hub->findChildren<relative_list::View *>())
            if (list->model()->rowCount() == 1000)
                children = list;
        QVERIFY(children);
        const int before = bar->value();
        const QPointF at(children->viewport()->width() / 2.0, 40);
        QWheelEvent wheel(at, children->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(children->viewport(), &wheel);
        QVERIFY2(bar->value() > before, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(bar->value())));
        bar->setValue(before);
        QCoreApplication::processEvents();
        routes.grab().save(QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("person_hub_1000_children.png")));
    }

    void hubKeepsItsScrollPosition_data()
    {
        QTest::addColumn<QString>("rebuild");
        QTest::newRow("life event saved") << "event";
        QTest::newRow("All Events") << "all events";
        QTest::newRow("Highlights again") << "highlights";
        QTest::newRow("back from a relative's hub") << "relative";
        QTest::newRow("reload") << "reload";
    }
    void hubKeepsItsScrollPosition()
    {
        QFETCH(QString, rebuild);
        const QList<qint64> ids = manyPersons(80);
        const qint64 parent = ids.first();
        db().transaction([&](SqlExecutor &txn) {
            FamilyTreeStore tree(txn);
            for (int i = 1; i < ids.size(); ++i)
                tree.addFamilyParentChild(ids[i], parent, QStringLiteral("Mother"));
        });
        QCoreApplication::sendPostedEvents();
        RouteStack routes;
        auto *hub = new FamilyPersonScreen(byId(parent));
        routes.setHome(hub);
        routes.resize(1200, 900);
        routes.show();
        QTRY_VERIFY_WITH_TIMEOUT(!hub->state().isLoading(), test_waits::limitMs());
        if (rebuild == QStringLiteral("highlights")) {
            hub->state().setTimelineHighlightsOnly(false);
        }
        QScrollBar *bar = hub->scrollArea()->verticalScrollBar();
        QTRY_VERIFY_WITH_TIMEOUT(bar->maximum() > 3000, test_waits::limitMs());
        const int kept = bar->maximum() - 700;
        bar->setValue(kept);

        if (rebuild == QStringLiteral("event")) {
            FamilyLifeEventValues values;
            values.eventType = QStringLiteral("Residence");
            values.title = QStringLiteral("Moved to Bergen");
            values.eventDate = QStringLiteral("1900");
            values.importance = QStringLiteral("major");
            values.showOnTimeline = true;
            bool saved = false;
            hub->state().saveLifeEvent(std::nullopt, values, [&](bool ok) { saved = ok; });
            QTRY_VERIFY_WITH_TIMEOUT(saved, test_waits::limitMs());
        } else if (rebuild == QStringLiteral("all events")) {
            hub->state().setTimelineHighlightsOnly(false);
        } else if (rebuild == QStringLiteral("highlights")) {
            hub->state().setTimelineHighlightsOnly(true);
        } else if (rebuild == QStringLiteral("relative")) {
            hub->openRelative(byId(ids[5]));
            QCOMPARE(routes.depth(), 1);
            settleAll();
            QVERIFY(routes.pop());
        } else {
            hub->state().loadAll();
        }
        settleAll();
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), kept);
    }
};

QTEST_MAIN(TestPersonHubScale)
#include "tst_person_hub_scale.moc"
