/*
 * Exercises the stories page from catalog rows up to converted Word previews. Each test gets a
 * fresh home and repository; stories are written through the catalog and read back through the
 * repository. The preview tests mostly swap the office for a shell script whose traces on disk (a
 * child process id, a list of finished runs) show what happened outside the test process. Those
 * traces lie beside the office profile, so the helpers that read them fit only converters whose
 * profile is office/profile below the home. Background work has to end before the repository and
 * the home are dropped.
 */
#include "catalog_edits/story_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "platform/plugin_registry.h"
#include "platform/qt/qt_plugins.h"
#include "screens/stories/stories_state.h"
#include "services/story_repository.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <unistd.h>

using namespace stories;

namespace {

// Sets only the three texts; the attachment path stays empty, so a test that needs one assigns it
// afterwards or passes paths to save().
QuenmoorStory story(const QString &title, const QString &text = {}, const QString &notes = {})
{
    QuenmoorStory s;
    s.title = title;
    s.storyText = text;
    s.notes = notes;
    return s;
}

// Returns the value of the insert, which the tests put into the set of people linked to a story.
qint64 addPerson(const QString &first)
{
    FamilyPerson p;
    p.firstName = first;
    return DatabaseHelper::instance().familyTree().insertFamilyPerson(p);
}

// A stand-in for soffice with its argument interface: writes <outdir>/<stem>.pdf after an
// optional pause, and refuses to run unless the profile keeps macros off. Like the real
// launcher script it starts a program of its own that runs as long (its id in child.pid
// beside the profile).
QString writeConverter(const TestHome &home, int sleepSeconds)
{
    const QStringList lines = {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("profile=\"\""),
        QStringLiteral("out=\"\""),
        QStringLiteral("src=\"\""),
        QStringLiteral("while [ $# -gt 0 ]; do"),
        QStringLiteral("  case \"$1\" in"),
        QStringLiteral("    -env:UserInstallation=file://*) profile=\"${1#-env:UserInstallation=file://}\" ;;"),
        QStringLiteral("    --outdir) shift; out=\"$1\" ;;"),
        QStringLiteral("    --*) ;;"),
        QStringLiteral("    *) src=\"$1\" ;;"),
        QStringLiteral("  esac"),
        QStringLiteral("  shift"),
        QStringLiteral("done"),
        QStringLiteral("grep -q 'DisableMacrosExecution' \"$profile/user/registrymodifications.xcu\" || exit 3"),
        QStringLiteral("sleep %1 &"),
        QStringLiteral("echo $! > \"$profile/../child.pid\""),
        QStringLiteral("sleep %1"),
        QStringLiteral("name=$(basename \"$src\"); stem=\"${name%.*}\""),
        QStringLiteral("printf '%%PDF-1.4 stand-in' > \"$out/$stem.pdf\""),
        QStringLiteral("echo \"$src\" >> \"$profile/../runs.txt\""),
    };
    // One arg() call fills both sleep lines, because QString::arg replaces every occurrence of the
    // lowest marker. The other percent signs survive it, as no digit follows them: "${name%.*}"
    // strips the extension in the shell, and printf turns "%%PDF-1.4" into "%PDF-1.4". With 30 the
    // script itself and its child each sleep 30 seconds; with 0 both end at once.
    const QString script = home.writeFile(
        QStringLiteral("bin/soffice"), (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).arg(sleepSeconds).toUtf8());
    // The script needs the execute bit to be started as a program; setPermissions replaces the
    // whole mode, so read and write are listed again.
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

// The id the stand-in's own child wrote, 0 before it did.
qint64 childId(const TestHome &home)
{
    // The script writes to "$profile/../child.pid", which is office/child.pid only when the
    // profile is office/profile.
    QFile file(home.path(QStringLiteral("office/child.pid")));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // The shell creates the file before echo fills it. An empty read converts to 0, so a caller
    // that polls for a value above 0 simply goes on waiting.
    return file.readAll().trimmed().toLongLong();
}

// Whether the process has ended (gone, or a zombie waiting for its parent).
bool processEnded(qint64 id)
{
    // Reads Linux's /proc, where the folder of a process disappears once it has ended and been
    // reaped; failing to open the file therefore counts as ended.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(id));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or a ')', so the search
    // runs from the end. In "123 (sleep) S 1" the last ')' is at 10 and the state letter at 12,
    // hence close + 2. Text without a ')' also counts as ended.
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

// Whether anyone but the owner may use the file or folder.
bool openToOthers(const QString &path)
{
    // Keeps only the group and other bits and asks whether one is left: 0600 leaves none and gives
    // false, 0640 leaves ReadGroup and gives true. The owner's bits play no part.
    return (QFile::permissions(path)
            & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
               | QFileDevice::WriteOther | QFileDevice::ExeOther))
           != QFileDevice::Permissions();
}

// Lists the working folders of conversions in progress. A cache folder that does not exist gives
// an empty list too, so an empty result alone does not show that a conversion ever began; the
// tests check that separately.
QStringList conversionFolders(const QString &cache)
{
    return QDir(cache).entryList({QStringLiteral("convert-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
}

// A converter that fails, each run waiting until it is let go.
class HeldConverter : public DocumentConverter {
public:
    bool available() const override { return true; }
    bool convertToPdf(const QString &, const QString &, int) override
    {
        std::unique_lock lock(m_mutex);
        // Counted under the mutex, but the wait below gives the mutex up, so a second call could
        // enter while the first is held. Two such calls would raise m_maxRunning to 2, which is
        // how the test would notice conversions running side by side.
        ++m_running;
        m_maxRunning = std::max(m_maxRunning, m_running);
        // The predicate covers spurious wake-ups and a release() that came before the wait: since
        // m_released never returns to false, later calls pass straight through.
        m_changed.wait(lock, [&] { return m_released; });
        --m_running;
        // Reports failure without writing a file, so the requests made with this converter deliver
        // an empty result.
        return false;
    }
    // Lets go the calls now waiting as well as those still to come; notify_all is needed because
    // more than one could be waiting.
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    int maxRunning()
    {
        std::lock_guard lock(m_mutex);
        return m_maxRunning;
    }

private:
    // Guards m_released, m_running and m_maxRunning, which conversion threads and the test thread
    // both touch.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    int m_running = 0;
    int m_maxRunning = 0;
};

} // namespace

// Holds the fixture and the tests. Qt Test runs init() and cleanup() around each data row, not
// just around each test function, so rows of a table never see one another's stories or files.
class TestStoriesState : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // Declared after m_home so that it is destroyed first even without cleanup(), which resets the
    // two in the same order.
    std::unique_ptr<StoryRepository> m_repo;

    // Writes through catalog_edits and not through the repository, so the repository's reads are
    // checked against rows made by the editing code. The result serves the tests as the story's
    // id; an empty cover names no particular attachment.
    qint64 save(const QuenmoorStory &s, const QStringList &paths, const QString &cover, const QSet<qint64> &people)
    {
        return catalog_edits::saveStory(m_repo->catalog(), s, paths, cover, people);
    }

private slots:
    // Registered once for the whole run; the test with the real office counts PDF pages through
    // this plugin.
    void initTestCase() { NativePluginRegistry::instance().add(std::make_shared<QtPdfRendering>()); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_repo = std::make_unique<StoryRepository>(DatabaseHelper::instance());
    }
    void cleanup()
    {
        // Work still running in the background is waited for first. Only then do the repository
        // and after it the home go, the reverse of the order in init().
        async::waitForIdle();
        settle();
        m_repo.reset();
        m_home.reset();
    }

    void searchUsesLikePattern_data()
    {
        // The expected titles are listed in sorted order, because the test sorts what it finds
        // before comparing.
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("titles");
        // Spaces alone count as no search, so all three stories come back.
        QTest::newRow("blank") << "   " << QStringList{"Lake Days", "The axb story", "Winter"};
        // The search text reaches LIKE with its wildcards alive: the underscore in "a_b" matches
        // the x of "axb".
        QTest::newRow("underscore is any one character") << "a_b" << QStringList{"The axb story"};
        // "Lake Days" matches by its title, "Winter" only by its notes, "by the LAKE".
        QTest::newRow("case ignored") << "lake" << QStringList{"Lake Days", "Winter"};
        // "Lake Days" is saved with the attachment /x/cover.jpg, yet searching for that name finds
        // nothing.
        QTest::newRow("attachment not searched") << "cover.jpg" << QStringList{};
    }
    void searchUsesLikePattern()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, titles);
        save(story(QStringLiteral("Lake Days")), {QStringLiteral("/x/cover.jpg")}, {}, {});
        save(story(QStringLiteral("The axb story")), {}, {}, {});
        save(story(QStringLiteral("Winter"), {}, QStringLiteral("by the LAKE")), {}, {}, {});
        QStringList found;
        for (const QuenmoorStory &s : m_repo->getStories(search))
            found.append(s.title);
        found.sort();
        QCOMPARE(found, titles);
    }

    void backfillRunsOnceAndSkipsStoriesWithRows()
    {
        DatabaseHelper &db = DatabaseHelper::instance();
        // The raw INSERT below needs the table to be there. It fills only the attachment_path
        // column, which leaves a story without a row in the attachments table: the case the
        // backfill is for.
        m_repo->ensureReady();
        db.execute(
            QStringLiteral("INSERT INTO quenmoor_stories (title, attachment_path) VALUES ('Old', '  /p/old.jpg  ')"));
        const qint64 withRows = save(story(QStringLiteral("Has rows")), {QStringLiteral("/p/a.jpg")}, {}, {});
        // Makes the column disagree with the attachment row this story already has. A backfill
        // that failed to skip it would add /p/elsewhere.jpg as a second row.
        db.execute(QStringLiteral("UPDATE quenmoor_stories SET attachment_path = '/p/elsewhere.jpg' WHERE id = ?"),
                   {withRows});
        // A second repository on the same database has not been used yet, so its first listing is
        // where the backfill shows.
        StoryRepository fresh(db);
        QCOMPARE(fresh.getStories().size(), 2);
        const qint64 old = db.scalar(QStringLiteral("SELECT id FROM quenmoor_stories WHERE title = 'Old'")).integer();
        const QList<StoryAttachment> rows = fresh.getAttachments(old);
        QCOMPARE(rows.size(), 1);
        // The spaces around the stored path are trimmed, and the single row made from it becomes
        // the cover.
        QCOMPARE(rows.first().path, QStringLiteral("/p/old.jpg"));
        QVERIFY(rows.first().isCover);
        QCOMPARE(fresh.getAttachments(withRows).size(), 1);
        // Listing again must add nothing: the total stays at 2, one backfilled row and one saved
        // with its story.
        fresh.getStories();
        QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM quenmoor_story_attachments")).integer(), 2);
    }

    void listingReadsCoversAndPeopleForAll()
    {
        const qint64 anna = addPerson(QStringLiteral("Anna"));
        // The second attachment is named as the cover, so a listing that just took the first one
        // would give /a.jpg and fail.
        const qint64 a = save(story(QStringLiteral("A")), {QStringLiteral("/a.jpg"), QStringLiteral("/b.pdf")},
                              QStringLiteral("/b.pdf"), {anna});
        const qint64 b = save(story(QStringLiteral("B")), {}, {}, {});
        const StoryRepository::Listing listing = m_repo->loadListing({});
        QCOMPARE(listing.stories.size(), 2);
        QCOMPARE(listing.covers.value(a).path, QStringLiteral("/b.pdf"));
        // A story without attachments or people has no entry in the maps at all. Readers must use
        // contains() or accept the default that value() returns.
        QVERIFY(!listing.covers.contains(b));
        QCOMPARE(listing.people.value(a).size(), 1);
        QVERIFY(!listing.people.contains(b));
    }

    void coverPreviewTable_data()
    {
        QTest::addColumn<QString>("file"); // created below the home unless it starts with "missing"
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("footer");
        // The extension .jpg would make this a photo; that the file is missing decides first, for
        // the kind and the caption alike.
        QTest::newRow("missing image") << "missing/photo.jpg" << int(CoverPreview::Kind::Placeholder)
                                       << "SOURCE FILE MISSING"
                                       << "SOURCE FILE";
        QTest::newRow("no cover") << "" << int(CoverPreview::Kind::Placeholder) << "FAMILY STORY"
                                  << "";
        // The file exists but is not shown as a photo. Its caption equals that of a story with no
        // cover, and only the footer tells the two apart.
        QTest::newRow("heic") << "scan.heic" << int(CoverPreview::Kind::Placeholder) << "FAMILY STORY"
                              << "SOURCE FILE";
        QTest::newRow("tif is a photo") << "scan.tif" << int(CoverPreview::Kind::Photo) << "SCANNED IMAGE"
                                        << "PHOTO";
        QTest::newRow("pdf") << "letter.pdf" << int(CoverPreview::Kind::Pdf) << "PDF DOCUMENT"
                             << "SOURCE FILE";
        QTest::newRow("word") << "memoir.docx" << int(CoverPreview::Kind::Word) << "WORD DOCUMENT"
                              << "SOURCE FILE";
        QTest::newRow("text") << "notes.txt" << int(CoverPreview::Kind::Placeholder) << "TEXT DOCUMENT"
                              << "SOURCE FILE";
    }
    void coverPreviewTable()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(QString, caption);
        QFETCH(QString, footer);
        QuenmoorStory s = story(QStringLiteral("S"));
        // Only the path is set here and no file is written, which is what makes the cover a
        // missing one.
        if (file.startsWith(QLatin1String("missing")))
            s.attachmentPath = m_home->path(file);
        else if (!file.isEmpty())
            s.attachmentPath = m_home->writeFile(file, "x");
        // The files hold just "x", so the expected kinds can come only from the extension and from
        // whether the file exists. The second argument is empty, which leaves the story's own
        // attachmentPath as the source.
        const CoverPreview cover = coverPreview(s, {});
        QCOMPARE(int(cover.kind), kind);
        QCOMPARE(placeholderFor(cover.extension, cover.exists).caption, caption);
        QCOMPARE(cover.footerLabel(), footer);
    }

    void wordPreviewsAreCachedByModificationTime()
    {
        auto converter = std::make_shared<LibreOfficeConverter>(writeConverter(*m_home, 0),
                                                                m_home->path(QStringLiteral("office/profile")));
        WordPreviews previews(converter, m_home->path(QStringLiteral("cache")));
        // Spaces, an apostrophe and curly quotes have to reach the converter unharmed as one
        // argument, and the result must still be found under the same stem.
        const QString word = m_home->writeFile(QStringLiteral("s/Grandma's “memoir”.docx"), "word");
        const std::optional<QString> first = previews.previewPdf(word);
        QVERIFY(first);
        QVERIFY(QFileInfo(*first).size() > 0);
        QVERIFY(QFileInfo(*first).fileName().startsWith(QLatin1String("word_")));
        // The same file with the same time gives the same path, and the count of 1 shows that no
        // second conversion ran.
        QCOMPARE(previews.previewPdf(word), first);
        QCOMPARE(previews.conversions(), 1);
        QFile touched(word);
        QVERIFY(touched.open(QIODevice::ReadWrite));
        // A minute ahead is a different time even on a file system that stores whole seconds. The
        // content stays as it was, so the time alone calls for the new conversion.
        touched.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
        touched.close();
        const std::optional<QString> second = previews.previewPdf(word);
        QVERIFY(second);
        QVERIFY(*second != *first);
        QCOMPARE(previews.conversions(), 2);
        QVERIFY(!QFileInfo::exists(*first)); // the earlier version's preview is of no further use
        QVERIFY(LibreOfficeConverter::macroSecuritySettings().contains("<value>true</value>"));
        // A source that does not exist gives an empty result.
        QVERIFY(!previews.previewPdf(m_home->path(QStringLiteral("gone.docx"))));
    }

    // Previews of family letters are the user's alone while they are shown, and go when the
    // program closes.
    void previewsArePrivateAndGoWithTheSession()
    {
        auto converter = std::make_shared<LibreOfficeConverter>(writeConverter(*m_home, 0),
                                                                m_home->path(QStringLiteral("office/profile")));
        const QString cache = m_home->path(QStringLiteral("cache/previews"));
        WordPreviews previews(converter, cache);
        const QString letter = m_home->writeFile(QStringLiteral("s/letter.docx"), "word");
        const QString memoir = m_home->writeFile(QStringLiteral("s/memoir.doc"), "word");
        const std::optional<QString> first = previews.previewPdf(letter);
        const std::optional<QString> second = previews.previewPdf(memoir);
        QVERIFY(first && second);
        for (const QString &path : {cache, *first, *second, m_home->path(QStringLiteral("office/profile")),
                                    m_home->path(QStringLiteral("office/profile/user/registrymodifications.xcu"))})
            QVERIFY2(!openToOthers(path), qPrintable(path));
        previews.shutdown();
        // Hidden entries are listed as well, so a leftover dot file would also fail the check.
        QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        // The program's own folders lie in the user's cache, not in the shared temporary folder.
        QCOMPARE(LibreOfficeConverter(writeConverter(*m_home, 0)).profileFolder(),
                 QDir(StandardFolders::cache()).filePath(QStringLiteral("office_profile")));
    }

    // What stands in the office profile before a conversion. A profile folder that is not
    // the user's own is refused before the office starts; a link planted for the settings
    // file is replaced, and the file it pointed to keeps its bytes.
    void officeProfileIsTheUsersOwn_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("converts");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("settings file linked elsewhere") << "settings link" << true;
        QTest::newRow("profile linked elsewhere") << "profile link" << false;
        QTest::newRow("profile anyone can write") << "open profile" << false;
        QTest::newRow("profile of another user") << "nobody" << false;
    }
    void officeProfileIsTheUsersOwn()
    {
        QFETCH(QString, planted);
        QFETCH(bool, converts);
        const QString profile = m_home->path(QStringLiteral("office/profile"));
        const QString victim = m_home->writeFile(QStringLiteral("victim/settings.txt"), "someone else's file");
        const QString settings = QDir(profile).filePath(QStringLiteral("user/registrymodifications.xcu"));
        // Creates only the parent: a link needs an existing folder to lie in, and in the "nothing"
        // row the converter has to make the profile itself.
        QVERIFY(QDir().mkpath(m_home->path(QStringLiteral("office"))));
        if (planted == QLatin1String("settings link")) {
            QVERIFY(QDir().mkpath(QFileInfo(settings).absolutePath()));
            QVERIFY(QFile::link(victim, settings));
        } else if (planted == QLatin1String("profile link")) {
            // Points the profile at the folder that holds the victim file, so that using it would
            // mean working inside someone else's folder.
            QVERIFY(QFile::link(QFileInfo(victim).absolutePath(), profile));
        } else if (planted == QLatin1String("open profile")) {
            QVERIFY(QDir().mkpath(profile));
            // QFileDevice permissions use one hex digit per class, so 0x7777 gives read, write and
            // execute to owner, user, group and other.
            QVERIFY(QFile::setPermissions(profile, QFileDevice::Permissions(0x7777)));
        } else if (planted == QLatin1String("nobody")) {
            // QSKIP leaves the function for this row. It runs before the diagnostics sink is
            // installed, so nothing has to be undone.
            if (::geteuid() != 0)
                QSKIP("only root can give a folder to another user");
            QVERIFY(QDir().mkpath(profile));
            QCOMPARE(::chown(QFile::encodeName(profile).constData(), 65534, 65534), 0);
        }
        QStringList lines;
        // The sink refers to the local list. It is taken out again right after the conversion,
        // before the first QCOMPARE that could return early and leave it pointing at a dead
        // variable.
        diagnostics::setSinkForTesting([&](const QString &line) { lines << line; });
        LibreOfficeConverter converter(writeConverter(*m_home, 0), profile);
        const QString letter = m_home->writeFile(QStringLiteral("s/letter.docx"), "word");
        const bool converted = converter.convertToPdf(letter, m_home->path(QStringLiteral("out.pdf")), 5000);
        diagnostics::setSinkForTesting({});
        QCOMPARE(converted, converts);
        // The script appends to runs.txt as its last step, after its own check of the macro
        // setting, so the file exists exactly when a run got to its end.
        QCOMPARE(QFileInfo::exists(m_home->path(QStringLiteral("office/runs.txt"))), converts);
        QFile victimFile(victim);
        QVERIFY(victimFile.open(QIODevice::ReadOnly));
        QCOMPARE(victimFile.readAll(), QByteArray("someone else's file"));
        QCOMPARE(QDir(QFileInfo(victim).absolutePath()).entryList(QDir::Files), QStringList{"settings.txt"});
        if (converts) {
            QVERIFY(!QFileInfo(settings).isSymLink());
            QVERIFY(!openToOthers(settings));
            QVERIFY(!openToOthers(m_home->path(QStringLiteral("out.pdf"))));
            QCOMPARE(lines, QStringList());
        } else {
            // A refusal is reported once, and the line names the profile folder so that the user
            // can tell which one is meant.
            QCOMPARE(lines.size(), 1);
            QVERIFY2(lines.first().contains(profile), qPrintable(lines.first()));
        }
    }

    void converterTakesOnlyAnExistingFile_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("macro URL") << "macro:///Standard.Module1.Main";
        QTest::newRow("web URL") << "http://127.0.0.1:9/letter.docx";
        QTest::newRow("folder") << "s";
        QTest::newRow("missing") << "s/gone.docx";
    }
    void converterTakesOnlyAnExistingFile()
    {
        QFETCH(QString, source);
        LibreOfficeConverter converter(writeConverter(*m_home, 0), m_home->path(QStringLiteral("office/profile")));
        m_home->writeFile(QStringLiteral("s/letter.docx"), "word");
        // Names with a colon are URLs and are passed unchanged; the others become paths below the
        // home. The letter written above makes "s" a real folder, so that row tests a folder and
        // not a missing path.
        const QString given = source.contains(u':') ? source : m_home->path(source);
        QVERIFY(!converter.convertToPdf(given, m_home->path(QStringLiteral("out.pdf")), 5000));
        QVERIFY(!QFileInfo::exists(m_home->path(QStringLiteral("office/runs.txt"))));
        // A real file is handed over by its absolute path.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_home->path(QStringLiteral("s"))));
        // The outcome is kept in a variable so that the working folder is restored before a
        // failing check can leave the function; otherwise later tests would run in the wrong
        // folder.
        const bool converted = converter.convertToPdf(QStringLiteral("letter.docx"),
                                                      m_home->path(QStringLiteral("out.pdf")), 5000);
        QDir::setCurrent(before);
        QVERIFY(converted);
        QFile runs(m_home->path(QStringLiteral("office/runs.txt")));
        QVERIFY(runs.open(QIODevice::ReadOnly));
        // The script appends one line per run. An exact match thus shows both the absolute path
        // and that the refused call before it added nothing.
        QCOMPARE(QString::fromUtf8(runs.readAll()).trimmed(), m_home->path(QStringLiteral("s/letter.docx")));
    }

    void slowConverterIsEnded()
    {
        auto converter = std::make_shared<LibreOfficeConverter>(writeConverter(*m_home, 30),
                                                                m_home->path(QStringLiteral("office/profile")));
        // The limit of 300 is far below the script's 30-second sleep, so the conversion cannot
        // finish in time.
        WordPreviews previews(converter, m_home->path(QStringLiteral("cache")), 300);
        const QString word = m_home->writeFile(QStringLiteral("s/slow.doc"), "word");
        QVERIFY(!previews.previewPdf(word));
        QVERIFY(!QFileInfo::exists(previews.cachePathFor(word)));
        // The limit ends the launcher's whole group: the program it started goes too.
        const qint64 child = childId(*m_home);
        // Must come before the wait below: with an id of 0 there is no /proc entry, and
        // processEnded() would report success without a process having been seen.
        QVERIFY(child > 0);
        QTRY_VERIFY(processEnded(child));
        QCOMPARE(conversionFolders(m_home->path(QStringLiteral("cache"))), QStringList());
        // A conversion that ran out of time is not asked again until the file changes.
        QVERIFY(!previews.previewPdf(word));
        // Still 1 after the second request: the failure was remembered and the converter was not
        // started again.
        QCOMPARE(previews.conversions(), 1);
        // A converter program that does not exist leads to an empty result like a failed
        // conversion.
        WordPreviews missing(std::make_shared<LibreOfficeConverter>(m_home->path(QStringLiteral("none/soffice")),
                                                                    m_home->path(QStringLiteral("p"))),
                             m_home->path(QStringLiteral("cache2")));
        QVERIFY(!missing.previewPdf(word));
    }

    // The program closes while the office converts: the office and what it started end, and
    // its output folder goes at once, before the conversion's own thread comes back.
    void closingDuringAConversionLeavesNothingBehind()
    {
        auto converter = std::make_shared<LibreOfficeConverter>(writeConverter(*m_home, 30),
                                                                m_home->path(QStringLiteral("office/profile")));
        const QString cache = m_home->path(QStringLiteral("cache"));
        WordPreviews previews(converter, cache);
        const QString word = m_home->writeFile(QStringLiteral("s/slow.docx"), "word");
        // Starts with a value so that the empty result checked at the end must have been written
        // by the conversion thread.
        std::optional<QString> result = QStringLiteral("not yet");
        // previewPdf() blocks its caller until the conversion ends, so it gets a thread of its own
        // while the test closes the previews.
        std::thread conversion([&] { result = previews.previewPdf(word); });
        // Once the child's id is on disk the script is certainly running, so the close below falls
        // in the middle of a conversion.
        QTRY_VERIFY(childId(*m_home) > 0);
        QCOMPARE(conversionFolders(cache).size(), 1);
        previews.shutdown();
        QCOMPARE(conversionFolders(cache), QStringList());
        QTRY_VERIFY(processEnded(childId(*m_home)));
        // The thread writes result, so it has to be joined before result is read.
        conversion.join();
        QCOMPARE(result, std::nullopt);
        // Nothing starts after the close.
        QVERIFY(!previews.previewPdf(word));
        QCOMPARE(previews.conversions(), 1);
    }

    // Word covers convert one at a time on a worker of their own: with every conversion
    // held, the program's shared pool still runs other work, and each outcome arrives.
    void conversionsLeaveTheProgramPoolFree()
    {
        auto converter = std::make_shared<HeldConverter>();
        WordPreviews previews(converter, m_home->path(QStringLiteral("cache")));
        QObject receiver;
        // Two more than the shared pool has threads. If conversions ran there, the held ones would
        // fill it and the small job below would never get its turn.
        const int covers = async::workerPool().maxThreadCount() + 2;
        int delivered = 0;
        for (int i = 0; i < covers; ++i)
            previews.requestPreviewPdf(&receiver, m_home->writeFile(QStringLiteral("s/%1.docx").arg(i), "word"),
                                       [&](std::optional<QString> pdf) {
                                           QVERIFY(!pdf);
                                           ++delivered;
                                       });
        bool ran = false;
        async::run(
            &receiver, [] {}, [&] { ran = true; }, [](std::exception_ptr) {});
        QTRY_VERIFY(ran);
        // The wait above ran the event loop, so a finished conversion could have been delivered by
        // now; 0 shows that they are all still held.
        QCOMPARE(delivered, 0);
        converter->release();
        QTRY_COMPARE(delivered, covers);
        QCOMPARE(converter->maxRunning(), 1);
        // Each file is different, so no request is answered from another one's outcome and the
        // count equals the number of requests.
        QCOMPARE(previews.conversions(), covers);
    }

    void convertsRealDocxWithLibreOffice()
    {
        const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
        if (soffice.isEmpty())
            QSKIP("LibreOffice is not installed");
        // A real .docx, made from text by LibreOffice itself.
        const QString text = m_home->writeFile(QStringLiteral("w/memoir.txt"), "Summer at the lake, 1952.");
        // This run uses a profile of its own, "mk". The settings file checked at the end lies in
        // "office" and therefore comes from the previewing run alone.
        QProcess make;
        make.start(soffice, {QStringLiteral("-env:UserInstallation=")
                                 + QUrl::fromLocalFile(m_home->path(QStringLiteral("mk"))).toString(),
                             QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("docx"),
                             QStringLiteral("--outdir"), m_home->path(QStringLiteral("w")), text});
        QVERIFY(make.waitForFinished(60000));
        const QString docx = m_home->path(QStringLiteral("w/memoir.docx"));
        QVERIFY(QFileInfo::exists(docx));
        WordPreviews previews(std::make_shared<LibreOfficeConverter>(soffice, m_home->path(QStringLiteral("office"))),
                              m_home->path(QStringLiteral("cache")), 60000);
        const std::optional<QString> pdf = previews.previewPdf(docx);
        QVERIFY(pdf);
        // Counting pages means opening the file as a PDF, which says more than its mere existence.
        QVERIFY(nativePlugins::pdfRendering()->pageCount(*pdf) >= 1);
        // The run kept the private profile's macro lock.
        QFile settings(m_home->path(QStringLiteral("office/user/registrymodifications.xcu")));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        const QByteArray xcu = settings.readAll();
        QVERIFY(xcu.contains("DisableMacrosExecution"));
        QVERIFY(xcu.contains("MacroSecurityLevel"));
    }
};

// Supplies main() with an application object. The moc output is included after it because the
// Q_OBJECT class is defined in a .cpp file and not in a header.
QTEST_MAIN(TestStoriesState)
#include "tst_stories_state.moc"
