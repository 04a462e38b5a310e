/*
 * Decides what a story's cover shows, turns Word files into PDF previews, and holds the data
 * behind the story list and the story editor. A cover path is first classified by its ending and
 * by whether the file exists. For a Word file, a request is queued on a single worker, which
 * returns a cached PDF or runs LibreOffice, and the answer is posted back to the application's
 * thread. Closing sets a flag, drops queued requests, ends the running office and deletes the
 * session's previews, so each step of that path checks the flag again. The list and editor parts
 * share no state with the previews.
 */
#include "screens/stories/stories_state.h"

#include "core/async.h"
#include "core/child_process.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/private_folder.h"
#include "core/standard_folders.h"
#include "services/story_repository.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

namespace stories {

QString CoverPreview::footerLabel() const
{
    if (path.isEmpty())
        return {};
    return isPhoto() ? QStringLiteral("PHOTO") : QStringLiteral("SOURCE FILE");
}

// An entry in covers wins over the story's own attachmentPath, even when the entry's path is
// blank. A story without an id can only use attachmentPath.
CoverPreview coverPreview(const QuenmoorStory &story, const QHash<qint64, StoryAttachment> &covers)
{
    CoverPreview preview;
    preview.path = (story.id && covers.contains(*story.id) ? covers.value(*story.id).path : story.attachmentPath)
                       .trimmed();
    preview.exists = !preview.path.isEmpty() && QFileInfo(preview.path).isFile();
    if (!preview.path.isEmpty()) {
        // "scan.PDF" gives "pdf". A path without a dot gives the whole path in lower case, which
        // matches no known type but is still not empty, so placeholderFor can report the file as
        // missing.
        const qsizetype dot = preview.path.lastIndexOf(QLatin1Char('.'));
        preview.extension = (dot < 0 ? preview.path : preview.path.mid(dot + 1)).toLower();
    }
    static const QStringList photos = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                       QStringLiteral("tif"), QStringLiteral("tiff")};
    // The kind is set only for a file that exists. A missing "a.jpg" keeps the default kind and
    // its extension "jpg".
    if (preview.exists && photos.contains(preview.extension))
        preview.kind = CoverPreview::Kind::Photo;
    else if (preview.exists && preview.extension == QLatin1String("pdf"))
        preview.kind = CoverPreview::Kind::Pdf;
    else if (preview.exists
             && (preview.extension == QLatin1String("doc") || preview.extension == QLatin1String("docx")))
        preview.kind = CoverPreview::Kind::Word;
    return preview;
}

// Expects the lower-case extension that coverPreview makes, since the comparisons are
// case-sensitive.
Placeholder placeholderFor(const QString &e, bool exists)
{
    // Comes first so that a missing PDF reads as missing, not as a PDF. An empty extension falls
    // through to the general caption at the end, because a story without an attachment has lost
    // nothing.
    if (!exists && !e.isEmpty())
        return {QStringLiteral("SOURCE FILE MISSING"), QStringLiteral("broken_link")};
    if (e == QLatin1String("pdf"))
        return {QStringLiteral("PDF DOCUMENT"), QStringLiteral("pdf")};
    if (e == QLatin1String("doc") || e == QLatin1String("docx"))
        return {QStringLiteral("WORD DOCUMENT"), QStringLiteral("document")};
    if (e == QLatin1String("txt"))
        return {QStringLiteral("TEXT DOCUMENT"), QStringLiteral("article")};
    if (e == QLatin1String("rtf"))
        return {QStringLiteral("RTF DOCUMENT"), QStringLiteral("article")};
    if (e == QLatin1String("tif") || e == QLatin1String("tiff"))
        return {QStringLiteral("SCANNED IMAGE"), QStringLiteral("story_book")};
    return {QStringLiteral("FAMILY STORY"), QStringLiteral("story_book")};
}

// ---------------------------------------------------------------- LibreOfficeConverter

LibreOfficeConverter::LibreOfficeConverter(QString program, QString profileFolder)
    : m_program(program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("soffice")) : std::move(program)),
      m_profile(profileFolder.isEmpty() ? QDir(StandardFolders::cache()).filePath(QStringLiteral("office_profile"))
                                        : std::move(profileFolder))
{
    // An empty m_program is the mark for "no converter", and convertToPdf refuses on it. A program
    // passed in that cannot be executed is treated like one that was not found.
    if (!m_program.isEmpty() && !QFileInfo(m_program).isExecutable())
        m_program.clear(); // no converter installed: the cover keeps its placeholder
}

// The settings file convertToPdf writes into the office profile; it turns macro execution off for
// the documents opened there. A lasting setting has to be added here, as an edit to the file in
// the profile is overwritten by the next run.
QByteArray LibreOfficeConverter::macroSecuritySettings()
{
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
        "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"MacroSecurityLevel\" "
        "oor:op=\"fuse\"><value>3</value></prop></item>\n"
        "<item oor:path=\"/org.openoffice.Office.Common/Security/Scripting\"><prop oor:name=\"DisableMacrosExecution\" "
        "oor:op=\"fuse\"><value>true</value></prop></item>\n"
        "</oor:items>\n");
}

// Blocks the calling thread for the whole conversion: up to 5 s for the start, the given timeout,
// and 3 s more after a kill. True means the finished PDF stands at target; on failure the partial
// output goes with the temporary folder.
bool LibreOfficeConverter::convertToPdf(const QString &source, const QString &target, int timeoutMilliseconds)
{
    if (m_program.isEmpty())
        return false;
    // LibreOffice opens whatever it is given: a URL ("macro:", "http:"), an option or a
    // folder. It is handed only an existing regular file, by its absolute path.
    const QFileInfo file(source);
    if (!file.isFile())
        return false;
    const QString path = file.absoluteFilePath();
    // Held until the method returns, because all runs of this converter share one profile and
    // LibreOffice does not let two instances use the same one.
    std::lock_guard lock(m_mutex);
    // The profile is the user's alone: the office that opens family letters takes its
    // settings from there. Its settings are written before every run, so they hold whatever
    // a run changed, and replace a link standing there instead of writing through it.
    try {
        private_folder::ensure(m_profile);
        const QString user = private_folder::ensure(QDir(m_profile).filePath(QStringLiteral("user")));
        private_folder::writeFile(QDir(user).filePath(QStringLiteral("registrymodifications.xcu")),
                                  macroSecuritySettings());
    } catch (const std::exception &error) {
        diagnostics::print(QStringLiteral("STORIES"), QStringLiteral("Word preview: ") + errorText(error));
        return false;
    }
    // Made beside target so that the rename at the end stays on one file system. The folder of
    // target must therefore exist already; previewPdf sees to that. The temporary folder is
    // removed on every return below.
    QTemporaryDir out(QDir(QFileInfo(target).absolutePath()).filePath(QStringLiteral("convert-XXXXXX")));
    if (!out.isValid())
        return false;
    QProcess process;
    process.setProgram(m_program);
    process.setArguments({QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(m_profile).toString(),
                          QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--nolockcheck"),
                          QStringLiteral("--convert-to"), QStringLiteral("pdf"), QStringLiteral("--outdir"), out.path(),
                          path});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::MergedChannels);
    child_process::endWithParentInOwnGroup(process);
    qint64 group = 0;
    {
        // The check of m_ended, the start and the noting of the group happen under one lock.
        // endRunning thus comes either before, and nothing starts, or after, and finds a group to
        // end. Split apart, an office could start unnoticed after the shutdown.
        std::lock_guard running(m_runningMutex);
        if (m_ended)
            return false;
        process.start();
        if (!process.waitForStarted(5000))
            return false;
        // The process was set up to lead its own group, so its process id also serves as the
        // group's id.
        group = process.processId();
        m_runningGroup = group;
        m_runningFolder = out.path();
    }
    const bool finished = process.waitForFinished(timeoutMilliseconds);
    {
        // From here endRunning finds nothing to end; this method ends the group itself on both
        // paths below.
        std::lock_guard running(m_runningMutex);
        m_runningGroup = 0;
        m_runningFolder.clear();
    }
    if (!finished) {
        // The launcher and the office it started, which would keep the profile.
        child_process::endGroup(group);
        process.kill();
        // Waits for the killed launcher to be gone before m_mutex is released and the next run
        // takes the profile.
        process.waitForFinished(3000);
        return false;
    }
    // Whatever the office left running in its group goes too.
    child_process::endGroup(group);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    // LibreOffice names its output after the source with only the last ending replaced:
    // "letter.1950.docx" becomes "letter.1950.pdf".
    const QString produced = QDir(out.path()).filePath(file.completeBaseName() + QStringLiteral(".pdf"));
    // An exit code of 0 does not prove that a PDF was written; an absent file has size 0 and fails
    // here too. Access is restricted before the move, so the file never stands at target with
    // wider permissions.
    if (QFileInfo(produced).size() <= 0 || !private_folder::restrictFile(produced))
        return false;
    // QFile::rename does not overwrite, so an empty leftover at target would otherwise make every
    // later conversion fail.
    QFile::remove(target);
    return QFile::rename(produced, target);
}

// Called from another thread while convertToPdf may be waiting. It ends this converter for good:
// nothing here resets m_ended, so later conversions return false.
void LibreOfficeConverter::endRunning()
{
    std::lock_guard running(m_runningMutex);
    m_ended = true;
    if (m_runningGroup > 0)
        child_process::endGroup(m_runningGroup);
    // shutdown does not wait for the worker, so the process may be gone before convertToPdf could
    // remove its own output folder.
    if (!m_runningFolder.isEmpty())
        QDir(m_runningFolder).removeRecursively();
}

// ---------------------------------------------------------------- WordPreviews

WordPreviews::WordPreviews(std::shared_ptr<DocumentConverter> converter, QString cacheFolder, int timeoutMilliseconds)
    : m_converter(std::move(converter)), m_cacheFolder(std::move(cacheFolder)), m_timeout(timeoutMilliseconds),
      m_worker(std::make_unique<QThreadPool>())
{
    // One thread makes requests run in the order they came. When two cards ask for the same file,
    // the second finds the preview the first one made.
    m_worker->setMaxThreadCount(1);
}

WordPreviews::~WordPreviews()
{
    // Ends the running office first; otherwise the wait below could last for a whole conversion
    // timeout. The queued tasks use this object, so it must not go before they are done.
    shutdown();
    m_worker->waitForDone();
}

WordPreviews &WordPreviews::instance()
{
    // Kept to the end of the process: its worker may still be ending a conversion while the
    // program's statics go.
    static WordPreviews *previews = [] {
        auto *made = new WordPreviews(std::make_shared<LibreOfficeConverter>(),
                                      QDir(StandardFolders::cache()).filePath(QStringLiteral("story_previews")));
        // Earlier versions kept previews and the office profile in fixed folders of the
        // shared temporary folder, readable by all: what the user left there goes, on the
        // previews' worker before their first conversion.
        made->m_worker->start([temporary = StandardFolders::temporary()] {
            for (const char *left : {"keldmark_veyra_story_previews", "keldmark_veyra_office_profile"})
                private_folder::removeOwnFolder(QDir(temporary).filePath(QLatin1String(left)));
        });
        // The program closes: the office under way is ended and its output folder removed.
        qAddPostRoutine([] { WordPreviews::instance().shutdown(); });
        return made;
    }();
    return *previews;
}

// May run more than once, as the destructor calls it too. Callbacks of the requests dropped here
// are not called.
void WordPreviews::shutdown()
{
    // Set before m_madeMutex is taken. A preview finished at this moment is then either already in
    // m_made and deleted below, or deleted by keep.
    m_closing = true;
    m_worker->clear();
    if (m_converter)
        m_converter->endRunning();
    // The previews of this session go with it.
    std::lock_guard lock(m_madeMutex);
    for (const QString &made : std::as_const(m_made))
        QFile::remove(made);
    m_made.clear();
}

// Notes a preview for deletion at shutdown. False means the file has been deleted, so the caller
// must not hand out its path.
bool WordPreviews::keep(const QString &preview)
{
    std::lock_guard lock(m_madeMutex);
    if (m_closing) {
        QFile::remove(preview); // the session ended while it was made
        return false;
    }
    m_made.insert(preview);
    return true;
}

// The modification time is part of the key, so an edited file gets a new try: "/a/b.docx" changed
// at 1000 ms gives "1000|/a/b.docx".
QString WordPreviews::failureKey(const QString &wordPath) const
{
    return QString::number(QFileInfo(wordPath).lastModified().toMSecsSinceEpoch()) + QLatin1Char('|') + wordPath;
}

// Calls done at most once, on the application's thread, with nullopt when there is no preview. It
// is not called if the receiver has gone or the program is closing.
void WordPreviews::requestPreviewPdf(QObject *receiver, const QString &wordPath,
                                     std::function<void(std::optional<QString>)> done)
{
    if (m_closing)
        return;
    QPointer<QObject> guard(receiver);
    m_worker->start([this, guard, wordPath, done = std::move(done)]() mutable {
        if (!guard || m_closing)
            return; // the card went before its turn came
        std::optional<QString> pdf;
        // An exception must not leave a pool task; it counts as "no preview" and still reaches
        // done.
        try {
            pdf = previewPdf(wordPath);
        } catch (const std::exception &) {
        }
        auto *app = QCoreApplication::instance();
        if (!app || m_closing)
            return;
        QMetaObject::invokeMethod(
            app,
            [guard, done = std::move(done), pdf = std::move(pdf)]() mutable {
                // The receiver can go during the conversion or while this call waits in the event
                // queue, so it is checked again right before use.
                if (guard)
                    done(std::move(pdf));
            },
            Qt::QueuedConnection);
    });
}

// The name holds both the path's hash and the modification time, so a changed file misses the old
// preview without any comparison.
QString WordPreviews::cachePathFor(const QString &wordPath) const
{
    const qint64 modified = QFileInfo(wordPath).lastModified().toMSecsSinceEpoch();
    return QDir(m_cacheFolder).filePath(QStringLiteral("word_%1_%2.pdf").arg(pathHash(wordPath)).arg(modified));
}

// Gives a short name part of fixed length without path separators. removeEarlierVersions builds
// its pattern from the same value, so the two must stay in step.
QString WordPreviews::pathHash(const QString &wordPath)
{
    return QString::fromLatin1(QCryptographicHash::hash(wordPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

void WordPreviews::removeEarlierVersions(const QString &wordPath, const QString &current)
{
    const QDir folder(m_cacheFolder);
    const QString name = QFileInfo(current).fileName();
    // The pattern fixes the hash and leaves the time open, so it finds the previews of this one
    // document at whatever version.
    for (const QString &earlier :
         folder.entryList({QStringLiteral("word_%1_*.pdf").arg(pathHash(wordPath))}, QDir::Files | QDir::System)) {
        if (earlier == name)
            continue;
        const QString path = folder.filePath(earlier);
        QFile::remove(path);
        std::lock_guard lock(m_madeMutex);
        m_made.remove(path);
    }
}

// Runs on the worker and blocks it. The cache is asked before the converter, so a preview already
// there is shown even when no LibreOffice is installed.
std::optional<QString> WordPreviews::previewPdf(const QString &wordPath)
{
    if (!QFileInfo(wordPath).isFile())
        return std::nullopt;
    // Previews of family letters are the user's alone.
    try {
        private_folder::ensure(m_cacheFolder);
    } catch (const std::exception &error) {
        diagnostics::print(QStringLiteral("STORIES"), QStringLiteral("Word preview: ") + errorText(error));
        return std::nullopt;
    }
    const QString cache = cachePathFor(wordPath);
    // An empty file is no hit and is converted again. A hit also goes through keep, so a preview
    // left by an earlier session is deleted when this one ends.
    if (QFileInfo(cache).size() > 0) {
        if (!keep(cache))
            return std::nullopt;
        return cache;
    }
    if (!m_converter || !m_converter->available() || m_closing)
        return std::nullopt;
    // Taken before the conversion: if the file is edited meanwhile, a failure is noted against the
    // version that was tried, not the new one.
    const QString key = failureKey(wordPath);
    {
        std::lock_guard lock(m_failedMutex);
        if (m_failed.contains(key))
            return std::nullopt;
    }
    // Counts attempts, including those that fail; cache hits and remembered failures do not add to
    // it.
    ++m_conversions;
    if (m_converter->convertToPdf(wordPath, cache, m_timeout) && QFileInfo(cache).size() > 0) {
        if (!keep(cache))
            return std::nullopt;
        // The file changed: what was made of its earlier versions is of no further use.
        removeEarlierVersions(wordPath, cache);
        return cache;
    }
    // A conversion cut short by closing says nothing about the file. Other failures, a timeout
    // included, are remembered, so the same version is not tried again by this object.
    if (!m_closing) {
        std::lock_guard lock(m_failedMutex);
        m_failed.insert(key);
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- StoriesState

StoriesState::StoriesState(StoryRepository &repository, QObject *parent) : QObject(parent), m_repository(repository) {}

void StoriesState::setSearch(const QString &search)
{
    m_search = search;
    load();
}

void StoriesState::load()
{
    // The background part gets copies of the pointer and the search text, so it touches no member
    // of this object. The repository must outlive the load.
    StoryRepository *repository = &m_repository;
    const QString search = m_search;
    async::run(
        this, [repository, search] { return repository->loadListing(search); },
        [this](StoryRepository::Listing listing) {
            // All three lists are replaced before changed() is emitted, so a listener does not see
            // stories beside the covers of an older listing.
            m_stories = std::move(listing.stories);
            m_covers = std::move(listing.covers);
            m_people = std::move(listing.people);
            m_loading = false;
            emit changed();
        },
        [](std::exception_ptr) {}); // the list stays as it was
}

// Blank fields are skipped, so no separator is left hanging: "1950", "" and "Letter" give "1950 •
// Letter".
QString StoriesState::metaLine(const QuenmoorStory &story)
{
    QStringList parts;
    for (const QString *field : {&story.dateText, &story.place, &story.authorSource})
        if (!field->trimmed().isEmpty())
            parts.append(field->trimmed());
    return parts.join(QStringLiteral(" • "));
}

// Returns the whole trimmed text; it is not shortened here.
QString StoriesState::excerpt(const QuenmoorStory &story)
{
    const QString text = story.storyText.trimmed();
    return text.isEmpty() ? QStringLiteral("Open this story to add the memory behind it.") : text;
}

// ---------------------------------------------------------------- StoryEditorState

void StoryEditorState::setAttachments(const QList<StoryAttachment> &attachments)
{
    attachmentPaths.clear();
    QString cover;
    for (const StoryAttachment &a : attachments) {
        attachmentPaths.append(a.path);
        // The first attachment marked as cover wins: with a, b (cover) and c (cover), b is taken.
        if (a.isCover && cover.isEmpty())
            cover = a.path;
    }
    // Keeps the editor's rule that coverPath is one of attachmentPaths, and empty only when there
    // are no attachments or the path itself is.
    coverPath = !cover.isEmpty() ? cover : attachmentPaths.isEmpty() ? QString() : attachmentPaths.first();
}

void StoryEditorState::addAttachment(const QString &picked)
{
    const QString path = picked.trimmed();
    if (path.isEmpty())
        return;
    // Duplicates are found by exact text after trimming. Picking a file again changes neither the
    // order nor the cover.
    if (!attachmentPaths.contains(path))
        attachmentPaths.append(path);
    if (coverPath.isEmpty())
        coverPath = attachmentPaths.first();
}

void StoryEditorState::removeAttachment(const QString &path)
{
    attachmentPaths.removeAll(path);
    // Removing the cover passes the role to the first attachment left; removing another one leaves
    // the cover alone.
    if (coverPath == path)
        coverPath = attachmentPaths.isEmpty() ? QString() : attachmentPaths.first();
}

QString StoryEditorState::peopleStatus() const
{
    // Comes before the count, so "No people linked yet." is not shown while the people are still
    // loading.
    if (peopleLoading)
        return QStringLiteral("Loading family tree people...");
    const qsizetype n = selectedPersonIds.size();
    if (n == 0)
        return QStringLiteral("No people linked yet.");
    return QStringLiteral("%1 %2 linked.").arg(n).arg(n == 1 ? QStringLiteral("person") : QStringLiteral("people"));
}

QString StoryEditorState::peopleButtonText() const
{
    return selectedPersonIds.isEmpty() ? QStringLiteral("Choose People") : QStringLiteral("Change People");
}

QString StoryEditorState::attachmentsLine() const
{
    const qsizetype n = attachmentPaths.size();
    if (n == 0)
        return QStringLiteral("Add photos, scanned documents, PDFs, Word files, or other source material.");
    return QStringLiteral("%1 %2 • choose one as the story cover")
        .arg(n)
        .arg(n == 1 ? QStringLiteral("attachment") : QStringLiteral("attachments"));
}

QString StoryEditorState::fileNameOf(const QString &path)
{
    // Cuts at whichever separator comes last, so "C:\docs\letter.doc" gives "letter.doc" on every
    // platform. With neither present both searches give -1, and the whole text is returned.
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

} // namespace stories
