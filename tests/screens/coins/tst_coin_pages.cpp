#include "database/coin_store.h"
#include "database/database_helper.h"
#include "screens/coins/coin_import_screen.h"
#include "screens/common/page_messages.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "support/xlsx_writer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace {

QString workbook(const TestHome &home, int rows)
{
    XlsxTestSheet main;
    main.name = QStringLiteral("Main List");
    main.row({"Denomination", "Series", "Year", "Mint", "Variety", "Status", "Storage"});
    const char *series[] = {"Morgan", "Peace", "Mercury Dime", "Buffalo", "Walking Liberty"};
    for (int i = 0; i < rows; ++i)
        main.row({"Dollar", series[i % 5], QString::number(1878 + i), i % 2 ? "S" : "CC", i % 4 ? "" : "VAM 3",
                  i % 3 ? "Owned" : "Need", "Album 1"});
    const QString path = home.path(QStringLiteral("Family Coins.xlsx"));
    writeXlsxFile(path, {main});
    return path;
}

} // namespace

class TestCoinPages : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QStringList m_messages;

private slots:
    void initTestCase()
    {
        applyApplicationTheme();
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
    }
    void cleanup() { m_home.reset(); }

    void importPreview()
    {
        const QString path = workbook(*m_home, 30);
        CoinCollectionImportScreen page([path] { return std::optional<QString>(path); });
        page.resize(900, 760);
        page.findChild<QPushButton *>(QStringLiteral("chooseWorkbookButton"))->click();
        settle();
        QCoreApplication::processEvents();
        auto *summary = page.findChild<QLabel *>(QStringLiteral("previewSummary"));
        QVERIFY(summary);
        QCOMPARE(summary->text(),
                 QStringLiteral("30 coin entries ready to import • Owned: 20 • Needed: 10 • Untracked: 0"));
        QCOMPARE(page.findChild<QLabel *>(QStringLiteral("previewFileName"))->text(),
                 QStringLiteral("Family Coins.xlsx"));
        auto *list = page.findChild<QScrollArea *>(QStringLiteral("previewList"));
        QVERIFY(list->maximumHeight() <= 360);
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("mergeButton"))->isEnabled());
        saveScreenshot(&page, QStringLiteral("coin_import_preview"), 900, 760);
    }
};

QTEST_MAIN(TestCoinPages)
#include "tst_coin_pages.moc"
