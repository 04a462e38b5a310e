// The wheel over a value control inside a scrolling panel scrolls the panel unless the
// control has keyboard focus; with focus the control takes the wheel as before. A list
// scrolls its rows until it is at its end, then the panel scrolls.

#include "screens/common/page_kit.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <functional>

namespace {

struct Panel {
    QScrollArea area;
    QComboBox *combo = nullptr;
    QSlider *slider = nullptr;
    QSpinBox *spin = nullptr;
    QListWidget *list = nullptr;

    Panel()
    {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("Ivory"), QStringLiteral("Sage"), QStringLiteral("Slate")});
        combo->setCurrentIndex(1);
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(50);
        spin = new QSpinBox;
        spin->setRange(0, 100);
        spin->setValue(50);
        list = new QListWidget;
        for (int i = 0; i < 60; ++i)
            list->addItem(QStringLiteral("Row %1").arg(i));
        list->setFixedHeight(120);
        for (QWidget *control : std::initializer_list<QWidget *>{combo, slider, spin, list})
            column->addWidget(control);
        column->addSpacing(3000);
        area.setWidget(content);
        area.setWidgetResizable(true);
        area.resize(300, 400);
    }
};

// One notch down over the widget, as the window system would deliver it.
void wheelDown(QWidget *target)
{
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestWheelRule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { page_kit::installWheelRule(); }

    void wheelOverControl_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<bool>("listAtEnd");
        for (const char *control : {"combo", "slider", "spin box", "list"}) {
            QTest::addRow("%s without focus", control) << QString::fromLatin1(control) << false << false;
            QTest::addRow("%s with focus", control) << QString::fromLatin1(control) << true << false;
        }
        QTest::addRow("list at its end without focus") << QStringLiteral("list") << false << true;
    }

    void wheelOverControl()
    {
        QFETCH(QString, control);
        QFETCH(bool, focused);
        QFETCH(bool, listAtEnd);
        Panel panel;
        panel.area.show();
        QApplication::setActiveWindow(&panel.area);
        QVERIFY(QTest::qWaitForWindowActive(&panel.area));

        QWidget *widget = nullptr;
        QWidget *target = nullptr;
        std::function<int()> value;
        if (control == QLatin1String("combo")) {
            widget = target = panel.combo;
            value = [&] { return panel.combo->currentIndex(); };
        } else if (control == QLatin1String("slider")) {
            widget = target = panel.slider;
            value = [&] { return panel.slider->value(); };
        } else if (control == QLatin1String("spin box")) {
            widget = panel.spin;
            // The editor is the part under the pointer; a test's event does not travel on from
            // it to the spin box as the window system's does, so the focused case aims at the box.
            target = focused ? static_cast<QWidget *>(panel.spin) : panel.spin->findChild<QLineEdit *>();
            value = [&] { return panel.spin->value(); };
        } else {
            widget = panel.list;
            target = panel.list->viewport();
            value = [&] { return panel.list->verticalScrollBar()->value(); };
        }
        QVERIFY(target);
        // A wheel never hands a control in a panel the focus.
        QVERIFY((widget->focusPolicy() & Qt::WheelFocus) != Qt::WheelFocus);
        if (focused) {
            widget->setFocus();
            QVERIFY(widget->hasFocus() || widget->isAncestorOf(QApplication::focusWidget()));
        } else {
            panel.area.setFocus();
        }
        if (listAtEnd)
            panel.list->verticalScrollBar()->setValue(panel.list->verticalScrollBar()->maximum());
        const int before = value();
        QScrollBar *panelBar = panel.area.verticalScrollBar();
        QCOMPARE(panelBar->value(), 0);

        wheelDown(target);

        // A list scrolls its own rows (no choice changes) until it is at its end; only then
        // does the panel move.
        if (focused || (widget == panel.list && !listAtEnd)) {
            QVERIFY2(value() != before, "the control takes the wheel");
            QCOMPARE(panelBar->value(), 0);
        } else {
            QCOMPARE(value(), before);
            QVERIFY2(panelBar->value() > 0, "the panel scrolls");
        }
    }

    // Outside any scroll area the controls keep their usual wheel.
    void controlOutsideAScrollArea()
    {
        QWidget window;
        auto *combo = new QComboBox(&window);
        combo->addItems({QStringLiteral("Ivory"), QStringLiteral("Sage")});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(page_kit::wheelControl(combo), combo);
        wheelDown(combo);
        QCOMPARE(combo->currentIndex(), 1);
    }
};

QTEST_MAIN(TestWheelRule)
#include "tst_wheel_rule.moc"
