#pragma once

#include "database/story_store.h"
#include "models/family_person.h"
#include "models/quenmoor_story.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class StoryRepository;

namespace stories {

// What a story card's preview shows for its cover file.
struct CoverPreview {
    enum class Kind { Photo, Pdf, Word, Placeholder };
    QString path; // trimmed; '' without a cover
    bool exists = false;
    QString extension; // lower-case, without the dot
    Kind kind = Kind::Placeholder;
    bool isPhoto() const { return kind == Kind::Photo; }
    // The footer's file label: "PHOTO", "SOURCE FILE", or '' without a cover path.
    QString footerLabel() const;
};
CoverPreview coverPreview(const QuenmoorStory &story, const QHash<qint64, StoryAttachment> &covers);

// The placeholder's caption and icon name for an extension and whether the file exists.
struct Placeholder {
    QString caption;
    QString icon; // "broken_link", "pdf", "document", "article", "story_book"
};
Placeholder placeholderFor(const QString &extension, bool exists);

// Turns a Word file into a PDF. Blocking; off the UI thread.
class DocumentConverter {
public:
    virtual ~DocumentConverter() = default;
    virtual bool available() const = 0;
    // Writes target; false on any failure or when the limit passes (the run is ended then).
    virtual bool convertToPdf(const QString &source, const QString &target, int timeoutMilliseconds) = 0;
    // From any thread, when the program closes: the conversion under way ends at once and
    // leaves nothing behind; later ones fail.
    virtual void endRunning() {}
};

// LibreOffice in headless mode, run with an argument list (no shell) and a private profile
// whose macro security is "very high" with macro execution switched off, so a document's
// macros never run while it is converted. The profile folder (by default "office_profile"
// in the user's cache folder) must be the user's own (see private_folder::ensure): a folder
// another account made, or a link, is refused and nothing is converted.
class LibreOfficeConverter : public DocumentConverter {
public:
    // program: the soffice executable; found on the PATH when empty.
    explicit LibreOfficeConverter(QString program = {}, QString profileFolder = {});
    bool available() const override { return !m_program.isEmpty(); }
    // The office runs in a process group of its own ("soffice" is a script that starts the
    // office itself): the limit and endRunning() end the whole group, and its output folder
    // goes with it.
    bool convertToPdf(const QString &source, const QString &target, int timeoutMilliseconds) override;
    void endRunning() override;
    QString profileFolder() const { return m_profile; }
    // The profile settings that keep macros off.
    static QByteArray macroSecuritySettings();

private:
    QString m_program;
    QString m_profile;
    std::mutex m_mutex; // one run at a time: a second office on the same profile hands over and exits early
    // The run under way, for endRunning().
    std::mutex m_runningMutex;
    qint64 m_runningGroup = 0;
    QString m_runningFolder;
    bool m_ended = false;
};

// The cached PDF of Word covers (thread-safe): "word_<path hash>_<modified ms>.pdf" in the cache folder,
// so a file is converted again only when it changes. A conversion that failed or ran out of
// time is remembered for the session by path and modification time and not tried again
// until the file changes.
//
// The cache folder is private to the user (0700, previews 0600; a folder of another owner
// or a link is refused). A preview lives as long as it is of use: a new version of a file
// replaces the previews of its earlier ones, and shutdown() removes those of the session.
//
// Conversions run one at a time on a worker thread of their own, never on the program's
// shared pool: a converter that hangs until its limit holds up only other Word covers.
class WordPreviews {
public:
    static constexpr int kTimeoutMilliseconds = 20000;
    WordPreviews(std::shared_ptr<DocumentConverter> converter, QString cacheFolder,
                 int timeoutMilliseconds = kTimeoutMilliseconds);
    ~WordPreviews();
    WordPreviews(const WordPreviews &) = delete;
    WordPreviews &operator=(const WordPreviews &) = delete;
    // The program's previews; the conversion under way is ended when the program closes.
    static WordPreviews &instance();
    QString cachePathFor(const QString &wordPath) const;
    // The PDF of the Word file, converting it when no cached one exists and no earlier
    // conversion of the same file failed; nothing on failure. Blocking.
    std::optional<QString> previewPdf(const QString &wordPath);
    // previewPdf on the previews' own worker; done receives the outcome on the UI thread
    // while receiver lives.
    void requestPreviewPdf(QObject *receiver, const QString &wordPath,
                           std::function<void(std::optional<QString>)> done);
    // Ends the conversion under way, drops the waiting ones and removes the previews this
    // session gave out (the program closes).
    void shutdown();
    int conversions() const { return m_conversions.load(); }

private:
    QString failureKey(const QString &wordPath) const;
    static QString pathHash(const QString &wordPath);
    // Records a preview given out, for shutdown(); false (and the preview gone) once closing.
    bool keep(const QString &preview);
    void removeEarlierVersions(const QString &wordPath, const QString &current);

    std::shared_ptr<DocumentConverter> m_converter;
    QString m_cacheFolder;
    int m_timeout;
    std::atomic<int> m_conversions{0};
    std::atomic<bool> m_closing{false};
    std::mutex m_failedMutex;
    QSet<QString> m_failed;
    std::mutex m_madeMutex;
    QSet<QString> m_made;
    std::unique_ptr<QThreadPool> m_worker;
};

// The Stories page's list: the stories for the search, their covers and linked people.
class StoriesState : public QObject {
    Q_OBJECT
public:
    explicit StoriesState(StoryRepository &repository, QObject *parent = nullptr);
    bool loading() const { return m_loading; }
    void setSearch(const QString &search);
    const QString &search() const { return m_search; }
    // Reloads off the UI thread; the load that finishes last sets the list.
    void load();
    const QList<QuenmoorStory> &storiesList() const { return m_stories; }
    const QHash<qint64, StoryAttachment> &covers() const { return m_covers; }
    QList<FamilyPerson> peopleOf(qint64 storyId) const { return m_people.value(storyId); }
    StoryRepository &repository() { return m_repository; }
    // "Mar 1944 • Oslo • Anna" from the date, place and author that are not blank.
    static QString metaLine(const QuenmoorStory &story);
    static QString excerpt(const QuenmoorStory &story);

signals:
    void changed();

private:
    StoryRepository &m_repository;
    QString m_search;
    bool m_loading = true;
    QList<QuenmoorStory> m_stories;
    QHash<qint64, StoryAttachment> m_covers;
    QHash<qint64, QList<FamilyPerson>> m_people;
};

// The story editor's working values: attachments with their cover and the linked people.
class StoryEditorState {
public:
    QStringList attachmentPaths;
    QString coverPath;
    QSet<qint64> selectedPersonIds;
    bool peopleLoading = true;

    void setAttachments(const QList<StoryAttachment> &attachments);
    // Adds a picked path (trimmed) unless listed; the first path becomes the cover when none is.
    void addAttachment(const QString &path);
    void removeAttachment(const QString &path);
    QString peopleStatus() const;
    QString peopleButtonText() const;
    QString attachmentsLine() const;
    static QString fileNameOf(const QString &path);
};

} // namespace stories
