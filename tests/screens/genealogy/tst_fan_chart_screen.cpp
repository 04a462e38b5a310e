/*
 * Shows a fan chart screen over a stored family of 31 people and checks how many ancestors it
 * loads, how the canvas is fitted and which person a click opens. The family is written once in
 * initTestCase() and then only read, so the data rows can share it. Each row builds its own
 * screen, switches generations and style through the state, and calls settle() so that loading is
 * done before anything is measured. A last test calls the text painter directly and looks at the
 * scale it returns.
 */
#include "core/async.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/genealogy/fan_chart_painter.h"
#include "screens/genealogy/fan_chart_screen.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

void settle()
{
    // Events handled in one round may start new background work, so waiting and processing are
    // repeated instead of done once.
    for (int i = 0; i < 6; ++i) {
        async::waitForIdle();
        QApplication::processEvents();
    }
}

} // namespace

class TestFanChartScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    // Kept with the id its insert returned, since the screen looks up the ancestors from this
    // person.
    FamilyPerson m_start;

private slots:
    // Five generations above the start: 2 + 4 + 8 + 16 ancestors with names and years.
    void initTestCase()
    {
        applyApplicationTheme();
        m_home = std::make_unique<TestHome>();
        FamilyTreeStore tree = DatabaseHelper::instance().familyTree();
        static const char *const firsts[] = {"Harald", "Ingrid",   "Magnus", "Solveig", "Torvald", "Astrid",
                                             "Leif",   "Ragnhild", "Bjorn",  "Sigrid",  "Erling",  "Gudrun"};
        int n = 0;
        const auto add = [&](int generation) {
            FamilyPerson person;
            person.firstName = QString::fromLatin1(firsts[n % 12]);
            person.lastName = n % 3 ? QStringLiteral("Amundsen") : QStringLiteral("Berg");
            person.sex = n % 2 ? QStringLiteral("Female") : QStringLiteral("Male");
            // Years fall by 28 per generation, and the remainder spreads them a little. The first
            // person of generation 4 has n = 15: born 1990 - 112 - 0 = 1878, died 2050 - 112 - 1 =
            // 1937.
            person.birthDate = QString::number(1990 - 28 * generation - n % 5);
            if (generation > 1)
                person.deathDate = QString::number(2050 - 28 * generation - n % 7);
            ++n;
            // The returned id is stored in the copy handed back, because the parent links below
            // are made from ids.
            person.id = tree.insertFamilyPerson(person);
            return person;
        };
        m_start = add(0);
        QList<FamilyPerson> row{m_start};
        for (int generation = 1; generation <= 4; ++generation) {
            QList<FamilyPerson> next;
            // Every person in the row gets two parents, who form the next row, so the rows hold 1,
            // 2, 4, 8 and 16 people.
            for (const FamilyPerson &child : row) {
                const FamilyPerson father = add(generation);
                const FamilyPerson mother = add(generation);
                tree.addFamilyParentChild(*child.id, *father.id, QStringLiteral("Father"));
                tree.addFamilyParentChild(*child.id, *mother.id, QStringLiteral("Mother"));
                next << father << mother;
            }
            row = next;
        }
    }
    void cleanupTestCase()
    {
        // Lets outstanding work finish before the home it may still be using is removed.
        settle();
        m_home.reset();
    }

    void generationsAndStyles_data()
    {
        QTest::addColumn<int>("generations");
        QTest::addColumn<bool>("keldmark");
        // The count includes the start person: 3 generations give 1 + 2 + 4 = 7, and 5 give 31.
        QTest::addColumn<int>("ancestors");
        QTest::newRow("3 classic") << 3 << false << 7;
        QTest::newRow("5 classic") << 5 << false << 31;
        QTest::newRow("3 keldmark") << 3 << true << 7;
        QTest::newRow("5 keldmark") << 5 << true << 31;
    }

    void generationsAndStyles()
    {
        QFETCH(int, generations);
        QFETCH(bool, keldmark);
        QFETCH(int, ancestors);
        QList<FamilyPerson> opened;
        // opened is declared before the screen, so the list outlives the callback that refers to
        // it.
        FanChartScreen screen(m_start, [&opened](const FamilyPerson &p) { opened.append(p); });
        screen.resize(1200, 900);
        screen.show();
        settle();
        screen.state().setGenerations(generations);
        screen.state().setStyle(keldmark ? fan_chart_geometry::Style::Keldmark : fan_chart_geometry::Style::Classic);
        settle();
        QCOMPARE(int(screen.state().ancestors().size()), ancestors);
        // The whole square is fitted into view, never enlarged.
        FanChartCanvas *canvas = screen.canvas();
        QVERIFY(canvas->zoom() <= 1.0);
        // The half pixel allows for rounding in the fitted zoom.
        QVERIFY(canvas->zoom() * canvas->side() <= canvas->height() + 0.5);
        // A tap on the father's card opens him.
        const double side = canvas->side();
        // Key "0" is the father. The centre is worked out in the canvas's own coordinates, around
        // the middle of its square, and toView() turns it into the widget position that the click
        // needs.
        const QPointF fatherCard = fan_chart_geometry::cardCentre(QStringLiteral("0"), QPointF(side / 2, side / 2),
                                                                  fan_chart_geometry::ringWidth(side, generations));
        QTest::mouseClick(canvas, Qt::LeftButton, {}, canvas->toView(fatherCard).toPoint());
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().id, screen.state().ancestor(QStringLiteral("0"))->id);
        saveScreenshot(&screen,
                       QStringLiteral("fan_chart_%1_%2").arg(keldmark ? "keldmark" : "classic").arg(generations), 1200,
                       900);
    }

    void namesShrinkToFitButNotBelow58Percent()
    {
        QImage image(400, 400, QImage::Format_ARGB32);
        // The painter needs a device to draw on, but the pixels are not examined; the checks use
        // the returned scale.
        QPainter painter(&image);
        QFont font;
        font.setPointSizeF(9);
        const double fits = fan_chart_painter::drawCurvedText(painter, QPointF(200, 200), QStringLiteral("Ann"), font,
                                                              Qt::white, -M_PI / 2, 1.0, 150);
        QCOMPARE(fits, 1.0);
        const double tooWide = fan_chart_painter::drawCurvedText(painter, QPointF(200, 200),
                                                                 QStringLiteral(
                                                                     "Bartholomew Alexander Fitzgerald-Montgomery"),
                                                                 font, Qt::white, -M_PI / 2, 0.2, 100);
        // The long name does not fit even at the smallest size, so the result is exactly the lower
        // limit of 0.58.
        QCOMPARE(tooWide, 0.58);
    }
};

// Widgets are shown here, so the test needs the full QApplication that this macro creates.
QTEST_MAIN(TestFanChartScreen)
#include "tst_fan_chart_screen.moc"
