#include "database/coin_store.h"
#include "database/database_helper.h"
#include "screens/coins/coin_detail_state.h"
#include "screens/coins/coin_import_state.h"
#include "screens/coins/coin_pages_state.h"
#include "screens/coins/coin_rules.h"
#include "screens/coins/coin_series_explorer_state.h"
#include "screens/coins/coins_list_state.h"
#include "support/settle.h"
#include "support/test_home.h"
#include "support/xlsx_writer.h"

#include <QSignalSpy>
#include <QTest>

namespace {

ImportedCoin coin(const QString &series, const QString &status, const QString &year = {},
                  const QString &storage = {}, const QString &notes = {})
{
    ImportedCoin c;
    c.category = QStringLiteral("Dollar");
    c.series = series;
    c.year = year;
    c.status = status;
    c.storageLocation = storage;
    c.notes = notes;
    return c;
}

QString mainListWorkbook(const TestHome &home, int rows)
{
    XlsxTestSheet main;
    main.name = QStringLiteral("Main List");
    main.row({"Denomination", "Series", "Year", "Mint", "Status"});
    for (int i = 0; i < rows; ++i)
        main.row({"Dollar", "Morgan", QString::number(1878 + i), i % 2 ? "S" : "", i % 3 ? "Owned" : "Need"});
    const QString path = home.path(QStringLiteral("coins %1.xlsx").arg(rows));
    writeXlsxFile(path, {main});
    return path;
}

QStringList yearsOf(const QList<ImportedCoin> &coins)
{
    QStringList years;
    for (const ImportedCoin &c : coins)
        years.append(c.year);
    return years;
}

} // namespace

class TestCoinsState : public QObject {
    Q_OBJECT

private slots:
    void importPreview()
    {
        TestHome home;
        std::optional<QString> answer = mainListWorkbook(home, 250);
        CoinImportState state([&] { return answer; });
        state.chooseWorkbook();
        QVERIFY(state.isBusy());
        settle();
        QVERIFY(!state.isBusy());
        QVERIFY(state.preview());
        QCOMPARE(state.summaryLine(),
                 QStringLiteral("250 coin entries ready to import • Owned: 166 • Needed: 84 • Untracked: 0"));
        QCOMPARE(state.previewRows().size(), 100);
        QCOMPARE(state.previewRows()[0].title, QStringLiteral("Morgan Dollars"));
        QCOMPARE(state.previewRows()[0].subtitle, QStringLiteral("1878 • Need"));
        QCOMPARE(state.previewRows()[1].subtitle, QStringLiteral("1879 S • Owned"));
        QVERIFY(state.confirmation(true).text.contains(QStringLiteral("with 250 entries from coins 250.xlsx.")));

        QString title;
        QString message;
        state.runImport(false, [&](const QString &t, const QString &m) {
            title = t;
            message = m;
        });
        settle();
        QCOMPARE(title, QStringLiteral("Coin Collection Merged"));
        QCOMPARE(message, QStringLiteral("Saved 250 coin entries.\nNew workbook entries added: 250\nExisting matching "
                                         "entries preserved: 0\n\nExisting storage locations were left unchanged."));
        QVERIFY(state.preview()); // the preview stays

        answer.reset(); // the dialog closed without a choice: the preview goes
        state.chooseWorkbook();
        QVERIFY(!state.preview());
        QVERIFY(!state.isBusy());
    }

    void importErrorsAndEmptyWorkbook()
    {
        TestHome home;
        XlsxTestSheet headless;
        headless.name = QStringLiteral("Main List");
        headless.row({"Series", "Year"}).row({"Morgan", "1921"});
        const QString bad = home.path(QStringLiteral("bad.xlsx"));
        QVERIFY(writeXlsxFile(bad, {headless}));
        std::optional<QString> answer = bad;
        CoinImportState state([&] { return answer; });
        state.chooseWorkbook();
        settle();
        QVERIFY(!state.preview());
        QCOMPARE(state.error(), QStringLiteral("Exception: Could not find the Main List column headers."));

        answer = mainListWorkbook(home, 0);
        state.chooseWorkbook();
        QVERIFY(state.error().isEmpty());
        settle();
        QVERIFY(state.preview());
        QVERIFY(state.summaryLine().startsWith(QStringLiteral("0 coin entries ready to import")));
        QVERIFY(!state.canImport());
        bool called = false;
        state.runImport(true, [&](const QString &, const QString &) { called = true; });
        settle();
        QVERIFY(!called);
    }
};

QTEST_GUILESS_MAIN(TestCoinsState)
#include "tst_coins_state.moc"
