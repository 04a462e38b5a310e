// Clickable rows open dialogs whose work may rebuild the page around them: the row that
// was clicked can be gone when its handler returns.

#include "screens/common/clickable_frame.h"

#include <QEventLoop>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestClickableFrame : public QObject {
    Q_OBJECT

private slots:
    void aHandlerMayDeleteTheFrameItWasClickedOn_data()
    {
        QTest::addColumn<bool>("byKey");
        QTest::newRow("mouse") << false;
        QTest::newRow("keyboard") << true;
    }
    void aHandlerMayDeleteTheFrameItWasClickedOn()
    {
        QFETCH(bool, byKey);
        QWidget page;
        page.resize(200, 100);
        QPointer<ClickableFrame> row = new ClickableFrame(&page);
        row->setGeometry(0, 0, 200, 40);
        page.show();
        int clicks = 0;
        connect(row, &ClickableFrame::clicked, this, [&] {
            ++clicks;
            // A dialog's own event loop, during which a keystroke rebuilds the page.
            QEventLoop dialog;
            QTimer::singleShot(0, &dialog, [&] {
                delete row.data();
                dialog.quit();
            });
            dialog.exec();
        });
        if (byKey) {
            row->setFocus();
            QTest::keyClick(row, Qt::Key_Return);
        } else {
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(10, 10));
        }
        QTRY_COMPARE_WITH_TIMEOUT(clicks, 1, 10000);
        QVERIFY(!row);
        // Further input goes to the page as usual.
        QTest::mouseClick(&page, Qt::LeftButton, {}, QPoint(10, 60));
        QCOMPARE(clicks, 1);
    }

    void aClickOutsideTheFrameIsNoClick()
    {
        ClickableFrame row;
        row.resize(100, 40);
        row.show();
        QSignalSpy clicked(&row, &ClickableFrame::clicked);
        QTest::mousePress(&row, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseRelease(&row, Qt::LeftButton, {}, QPoint(150, 10)); // released outside
        QCoreApplication::processEvents();
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(10, 10));
        QTRY_COMPARE_WITH_TIMEOUT(clicked.count(), 1, 10000);
    }
};

QTEST_MAIN(TestClickableFrame)
#include "tst_clickable_frame.moc"
