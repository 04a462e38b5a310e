/*
 * Checks the path functions of win_path against tables of inputs and expected results: two normal
 * forms, two containment tests and the overlap test built on one of them. Each _data slot fills
 * the rows, and Qt Test then runs the slot of the same name once per row. QFETCH looks a column up
 * by name and type, so both must agree with the addColumn call. Paths are handled as plain text
 * here, so the rows need no such files or drives on the machine.
 */
#include "core/win_path.h"

#include <QTest>

class TestWinPath : public QObject {
    Q_OBJECT

private slots:
    void normalizedForm_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("slashes and trailing") << "C:/Photos//"
                                              << "c:\\photos";
        // Stripping the separator here too would leave "c:", which Windows reads as the current
        // directory of drive C, not its root.
        QTest::newRow("drive root keeps its separator") << "C:\\"
                                                        << "c:\\";
        QTest::newRow("blanks trimmed") << "  D:\\OneDrive\\  "
                                        << "d:\\onedrive";
        QTest::newRow("empty") << "   "
                               << "";
    }
    void normalizedForm()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(win_path::normalized(path), expected);
    }

    void settingsContainment_data()
    {
        QTest::addColumn<QString>("outer");
        QTest::addColumn<QString>("inner");
        QTest::addColumn<bool>("contains");
        QTest::newRow("same, other case and slashes") << "C:\\Users\\Ann\\OneDrive"
                                                      << "c:/users/ann/onedrive/" << true;
        QTest::newRow("child") << "C:\\Users\\Ann\\OneDrive"
                               << "C:\\Users\\Ann\\OneDrive\\Pictures" << true;
        // "C:\Photos" is a text prefix of "C:\Photos2", so a bare prefix test would answer true.
        // The match has to end at a separator.
        QTest::newRow("sibling with a longer name") << "C:\\Photos"
                                                    << "C:\\Photos2" << false;
        // The outer path already ends in a separator here. Appending another before comparing
        // would look for "c:\\" and lose the child.
        QTest::newRow("drive root") << "C:\\"
                                    << "C:\\Photos" << true;
        // An empty text is a prefix of every path, so it needs its own answer: a blank outer
        // contains nothing.
        QTest::newRow("blank outer") << ""
                                     << "C:\\Photos" << false;
        QTest::newRow("parent is not inside the child") << "C:\\Photos\\2020"
                                                        << "C:\\Photos" << false;
    }
    void settingsContainment()
    {
        QFETCH(QString, outer);
        QFETCH(QString, inner);
        QFETCH(bool, contains);
        QCOMPARE(win_path::sameOrContains(outer, inner), contains);
        // Overlap holds when either path contains the other, so the arguments are swapped on
        // purpose. For "C:\Photos\2020" and "C:\Photos" contains is false, yet the reverse holds
        // and overlaps must be true.
        QVERIFY(win_path::overlaps(inner, outer) == (contains || win_path::sameOrContains(inner, outer)));
    }

    void canonicalForm_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("trailing slash") << "c:/photos/"
                                        << "c:\\photos";
        QTest::newRow("dot segments") << "C:\\Photos\\.\\2020\\..\\a.jpg"
                                      << "c:\\photos\\a.jpg";
        // Nothing lies above the drive root, so both ".." are dropped.
        QTest::newRow("dot-dot stops at the drive") << "C:\\..\\..\\a.jpg"
                                                    << "c:\\a.jpg";
        QTest::newRow("doubled separators") << "C:\\\\Photos\\\\a.jpg"
                                            << "c:\\photos\\a.jpg";
        // Ä and É keep their case while the letters around them are folded. QString::toLower would
        // fold them as well and fail this row.
        QTest::newRow("only A to Z folded") << "C:\\ÄRCHIV\\Éte"
                                            << "c:\\Ärchiv\\Éte";
        QTest::newRow("unix style") << "/home/ann/Photos/../Pictures/"
                                    << "\\home\\ann\\pictures";
        QTest::newRow("share") << "\\\\NAS\\Photos\\"
                               << "\\\\nas\\photos";
        QTest::newRow("drive root") << "C:/"
                                    << "c:\\";
        QTest::newRow("blank") << "  "
                               << "";
        // Paths already in the form but for letter case take a shorter way to the same result.
        QTest::newRow("already clean, folded") << " C:\\Users\\Ann\\IMG.JPG "
                                               << "c:\\users\\ann\\img.jpg";
        QTest::newRow("clean share") << "\\\\NAS\\Family"
                                     << "\\\\nas\\family";
        // A run of leading separators shrinks to the two of a share, while a run further in
        // shrinks to one.
        QTest::newRow("three leading separators") << "\\\\\\NAS\\a"
                                                  << "\\\\nas\\a";
        QTest::newRow("dots inside names stay") << "C:\\a.b\\ .c\\d."
                                                << "c:\\a.b\\ .c\\d.";
        // Without a root after the drive there is nothing for ".." to cancel, so it stays.
        QTest::newRow("dot-dot after a drive") << "C:..\\x"
                                               << "c:..\\x";
        QTest::newRow("relative dot-dot") << "..\\A\\b"
                                          << "..\\a\\b";
        QTest::newRow("drive without a root") << "D:Photos"
                                              << "d:photos";
    }
    void canonicalForm()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(win_path::canonical(path), expected);
    }

    void segmentContainment_data()
    {
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("contains");
        QTest::newRow("root with slash matches") << "c:/photos/"
                                                 << "C:\\Photos\\a.jpg" << true;
        QTest::newRow("deeper file") << "C:\\Photos"
                                     << "C:\\Photos\\2020\\a.jpg" << true;
        QTest::newRow("longer sibling") << "C:\\Photos"
                                        << "C:\\Photos2\\a.jpg" << false;
        QTest::newRow("the root itself") << "C:\\Photos"
                                         << "c:\\photos\\" << true;
        // As text this path starts with "C:\Photos\", but it resolves to "C:\Other\a.jpg". Dot
        // segments must be resolved before the comparison.
        QTest::newRow("climbing out") << "C:\\Photos"
                                      << "C:\\Photos\\..\\Other\\a.jpg" << false;
        QTest::newRow("drive root") << "C:\\"
                                    << "C:\\Photos\\a.jpg" << true;
        QTest::newRow("blank root") << "  "
                                    << "C:\\Photos\\a.jpg" << false;
    }
    void segmentContainment()
    {
        QFETCH(QString, root);
        QFETCH(QString, path);
        QFETCH(bool, contains);
        QCOMPARE(win_path::containsBySegments(root, path), contains);
    }
};

QTEST_GUILESS_MAIN(TestWinPath)
#include "tst_win_path.moc"
