/*
 * Checks the private_folder functions against real files, links, modes and owners inside a
 * temporary directory. The tests share one pattern: put something at a path, call the function,
 * then look at the path without following links and at whatever a link there points to. ensure and
 * writeFile must leave the user alone with access (0700 for the folder, 0600 for the file), while
 * removeOwnFolder and restrictFile report through their result whether they did their work. A
 * refusal must leave things as they stood. The rows with a foreign owner need root and are skipped
 * otherwise.
 */
#include "core/errors.h"
#include "core/private_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The permission bits of the entry itself (a link is not followed); -1 when it is missing.
int modeOf(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // The mask drops the file type but keeps the setuid, setgid and sticky bits, so a folder that
    // compares equal to 0700 has none of those set either.
    return int(info.st_mode & 07777);
}

bool isLink(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The marker tells a file that cannot be opened from an empty one. Unlike modeOf, this follows
// links, so a test that must know what stands at the name itself also asks isLink.
QByteArray contentsOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The mode comes from the process umask, so tests that depend on a mode set it afterwards. The
// file is closed, and so flushed, when the helper returns.
void writePlain(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TestPrivateFolder : public QObject {
    Q_OBJECT

private slots:
    // What stands at the folder's path before it is asked for, and what comes of it: taken
    // (and then 0700 with its contents kept), or refused with nothing in it or about it
    // changed.
    void ensureTakesOnlyTheUsersOwnFolder_data()
    {
        // Either a word for a special case or an octal mode, which the test parses and applies to
        // a folder it has made.
        QTest::addColumn<QString>("standing");
        QTest::addColumn<QString>("refusal"); // '' when the folder is taken
        QTest::newRow("nothing, nor its parent") << "missing"
                                                 << "";
        QTest::newRow("own folder, private") << "0700"
                                             << "";
        QTest::newRow("own folder others can read") << "0755"
                                                    << "";
        QTest::newRow("own folder the group can write") << "0770"
                                                        << "other users can write to it";
        QTest::newRow("own folder anyone can write") << "0777"
                                                     << "other users can write to it";
        QTest::newRow("link to an own private folder") << "link"
                                                       << "it is a symbolic link";
        QTest::newRow("file") << "file"
                              << "it is not a folder";
        QTest::newRow("another user's folder") << "nobody"
                                               << "it belongs to another user";
    }
    void ensureTakesOnlyTheUsersOwnFolder()
    {
        QFETCH(QString, standing);
        QFETCH(QString, refusal);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // For the missing row two parent folders are absent as well, so ensure has to create the
        // whole chain.
        const QString path = root.filePath(standing == QLatin1String("missing") ? "a/b/previews" : "previews");
        const QString inside = QDir(path).filePath(QStringLiteral("kept.pdf"));
        const QString aside = root.filePath(QStringLiteral("aside"));
        if (standing == QLatin1String("link")) {
            QVERIFY(QDir().mkdir(aside));
            // The target is a folder that would be accepted by itself, which leaves the link as
            // the only ground for refusal.
            QVERIFY(QFile::setPermissions(aside, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            // The first argument is what the link points to, the second the name it gets.
            QVERIFY(QFile::link(aside, path));
        } else if (standing == QLatin1String("file")) {
            writePlain(path, "not a folder");
        } else if (standing != QLatin1String("missing")) {
            QVERIFY(QDir().mkdir(path));
            writePlain(inside, "preview");
            const bool nobody = standing == QLatin1String("nobody");
            if (nobody && ::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            if (nobody)
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            // mkdir's mode is cut by the umask, chmod's is not, so the row's mode holds exactly:
            // "0770" read in base 8 is 0770. The foreign folder gets 0700, so that its owner alone
            // is what makes it unacceptable.
            QCOMPARE(::chmod(QFile::encodeName(path).constData(), nobody ? 0700 : standing.toUInt(nullptr, 8)), 0);
        }
        // For the link row this is the mode of the link itself, since modeOf does not follow it.
        const int modeBefore = modeOf(path);

        QString error;
        try {
            QCOMPARE(private_folder::ensure(path), QDir::cleanPath(path));
        } catch (const StateError &e) {
            error = errorText(e);
        }
        if (refusal.isEmpty()) {
            QCOMPARE(error, QString());
            QCOMPARE(modeOf(path), 0700);
            QVERIFY(QFileInfo(path).isDir());
            if (standing != QLatin1String("missing"))
                QCOMPARE(contentsOf(inside), QByteArray("preview"));
            return;
        }
        // A call that was wrongly accepted fails here too, because error is then still empty and
        // cannot contain the reason.
        QVERIFY2(error.contains(refusal), qPrintable(error));
        QVERIFY2(error.contains(path), qPrintable(error));
        QCOMPARE(modeOf(path), modeBefore);
        if (standing == QLatin1String("link")) {
            QVERIFY(isLink(path));
            // Nothing may have been created in the folder behind the link either.
            QVERIFY(QDir(aside).isEmpty());
        } else if (standing != QLatin1String("file")) {
            QCOMPARE(contentsOf(inside), QByteArray("preview"));
        }
    }

    // What stands at the file's name: the new bytes always land in a regular file of mode
    // 0600 at that name, a link there is replaced and its target never written, and no
    // temporary file stays behind.
    void writeFileNeverWritesThroughALink_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::newRow("nothing") << "missing";
        QTest::newRow("a file others can read") << "file";
        QTest::newRow("a link to another file") << "link";
        QTest::newRow("a link to nothing yet") << "dangling";
    }
    void writeFileNeverWritesThroughALink()
    {
        QFETCH(QString, standing);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString folder = private_folder::ensure(root.filePath(QStringLiteral("profile")));
        const QString path = QDir(folder).filePath(QStringLiteral("settings.xcu"));
        const QString target = root.filePath(QStringLiteral("victim.txt"));
        if (standing == QLatin1String("file")) {
            writePlain(path, "old settings");
            // This is mode 0604. The new file must end at 0600, so the old mode may not be carried
            // over.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        } else if (standing == QLatin1String("link")) {
            writePlain(target, "someone else's file");
            QVERIFY(QFile::link(target, path));
        } else if (standing == QLatin1String("dangling")) {
            // Nothing exists at the target yet, so a write that followed the link would create it;
            // reading the target below must still give the missing marker.
            QVERIFY(QFile::link(target, path));
        }

        private_folder::writeFile(path, "macros off");
        QCOMPARE(contentsOf(path), QByteArray("macros off"));
        // The contents read the same through a link, so only this check shows that the name now
        // holds the file itself.
        QVERIFY(!isLink(path));
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(contentsOf(target),
                 standing == QLatin1String("link") ? QByteArray("someone else's file") : QByteArray("<missing>"));
        // Hidden and System add dot files and broken links to the listing, so a leftover temporary
        // file under such a name would show as well.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("settings.xcu")});
    }

    // Folders an older version left in the shared temporary folder: only the user's own,
    // closed to other writers, is removed, and a link inside it is not followed.
    void removeOwnFolderTakesOnlyTheUsersOwn_data()
    {
        QTest::addColumn<QString>("standing");
        QTest::addColumn<bool>("removed");
        QTest::newRow("own folder others can read") << "0755" << true;
        QTest::newRow("own folder anyone can write") << "0777" << false;
        QTest::newRow("link to an own folder") << "link" << false;
        QTest::newRow("another user's folder") << "nobody" << false;
    }
    void removeOwnFolderTakesOnlyTheUsersOwn()
    {
        QFETCH(QString, standing);
        QFETCH(bool, removed);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString path = root.filePath(QStringLiteral("keldmark_previews"));
        const QString aside = root.filePath(QStringLiteral("aside"));
        QVERIFY(QDir().mkdir(aside));
        writePlain(QDir(aside).filePath(QStringLiteral("letter.pdf")), "kept");
        if (standing == QLatin1String("link")) {
            QVERIFY(QFile::link(aside, path));
        } else {
            QVERIFY(QDir().mkpath(QDir(path).filePath(QStringLiteral("user"))));
            writePlain(QDir(path).filePath(QStringLiteral("user/word_1.pdf")), "preview");
            // The link sits one level down, where a recursive removal meets it: the link has to go
            // while the letter in the folder behind it stays.
            QVERIFY(QFile::link(aside, QDir(path).filePath(QStringLiteral("user/elsewhere"))));
            if (standing == QLatin1String("nobody")) {
                if (::geteuid() != 0)
                    QSKIP("only root can give a folder to another user");
                QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
            } else {
                QCOMPARE(::chmod(QFile::encodeName(path).constData(), standing.toUInt(nullptr, 8)), 0);
            }
        }
        QCOMPARE(private_folder::removeOwnFolder(path), removed);
        // modeOf gives -1 once nothing stands at the path, so a refused folder or link must still
        // be there and a removed one must be gone.
        QCOMPARE(modeOf(path) < 0, removed);
        QCOMPARE(contentsOf(QDir(aside).filePath(QStringLiteral("letter.pdf"))), QByteArray("kept"));
        // A folder that does not exist counts as success, so a caller need not check for it first.
        QVERIFY(private_folder::removeOwnFolder(root.filePath(QStringLiteral("never made"))));
    }

    // The link is tried first, while the file is still 0644, so a call that changed the target
    // would show in its mode. A link and a missing file both give false; only the regular file is
    // closed to 0600.
    void restrictFileClosesTheFileNotALinksTarget()
    {
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString file = root.filePath(QStringLiteral("preview.pdf"));
        const QString link = root.filePath(QStringLiteral("link.pdf"));
        writePlain(file, "%PDF");
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0644), 0);
        QVERIFY(QFile::link(file, link));
        QVERIFY(!private_folder::restrictFile(link));
        QCOMPARE(modeOf(file), 0644);
        QVERIFY(private_folder::restrictFile(file));
        QCOMPARE(modeOf(file), 0600);
        QVERIFY(!private_folder::restrictFile(root.filePath(QStringLiteral("gone.pdf"))));
    }
};

QTEST_MAIN(TestPrivateFolder)
#include "tst_private_folder.moc"
