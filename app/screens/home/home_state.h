#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class SqlExecutor;

// The state of the home page: the counts of what the catalog holds and the profile shown
// in the personal panel (settings home_profile_name, home_profile_tagline and
// home_profile_photo_path).
//
// Every catalog read and write runs off the UI thread; results reach the state only while
// it lives (the page is shown). Lives on the UI thread; emits changed() after each change.
class HomeState : public QObject {
    Q_OBJECT

public:
    static const QString kDefaultName;    // "My Veyra"
    static const QString kDefaultTagline; // "Your collection. Your family. Your story."
    static const QString kNameKey;
    static const QString kTaglineKey;
    static const QString kPhotoPathKey;

    explicit HomeState(QObject *parent = nullptr);

    // Starts both loads at once: the photo and people counts, and the profile with the
    // further counts.
    void load();

    bool isLoading() const { return m_loading; }
    int photoCount() const { return m_photoCount; }
    int peopleCount() const { return m_peopleCount; }
    int documentCount() const { return m_documentCount; }
    int identifiedFaceCount() const { return m_identifiedFaceCount; }
    int lifeEventCount() const { return m_lifeEventCount; }
    int bookReadyEventCount() const { return m_bookReadyEventCount; }
    const QString &profileName() const { return m_profileName; }
    const QString &profileTagline() const { return m_profileTagline; }
    const QString &profilePhotoPath() const { return m_profilePhotoPath; }

    // The lines of the stat cards.
    QStringList familyLines() const;
    QStringList archiveLines() const;
    QStringList storyLines() const;

    // True when a photo path is stored and a file exists there (checked at each call).
    bool profilePhotoExists() const;
    QString avatarTooltip() const; // "Change profile photo" or "Add profile photo"
    // The name field of the profile dialog: empty for the default name.
    QString dialogName() const;
    // The profile name that names a person: empty for the default name.
    QString personName() const;

    // Stores the trimmed name, then the trimmed tagline, and shows them (defaults for
    // empty values). onDone runs afterwards on the UI thread, when the state still lives.
    void saveProfile(const QString &name, const QString &tagline, std::function<void()> onDone = {});
    void setProfilePhoto(const QString &path, std::function<void()> onDone = {});
    void removeProfilePhoto(std::function<void()> onDone = {});

    // The catalog photos of the profile person: the faces named with the profile name or,
    // when the name belongs to a tree person, with any of that person's aliases. Empty for
    // the default name. onDone receives the paths on the UI thread while the state lives.
    void findProfilePhotos(std::function<void(const QStringList &paths)> onDone);
    // The same lookup, blocking: call it off the UI thread.
    static QStringList profilePhotoPaths(SqlExecutor &db, const QString &profileName);

    // A count that reads 0 on any failure.
    static int countOrZero(const std::function<qint64()> &count);
    // Photos whose faces carry one of the names (spaces around stored names and letter case
    // ignored), whose files exist, without repeats, sorted by lower-cased path.
    static QStringList photoPathsForNames(SqlExecutor &db, const QStringList &names);

signals:
    void changed();

private:
    struct PersonalData;
    void loadCounts();
    void loadPersonalData();
    void applyPersonalData(const PersonalData &data);
    void storePhotoPath(const QString &path, std::function<void()> onDone);

    bool m_loading = true;
    int m_photoCount = 0;
    int m_peopleCount = 0;
    QString m_profileName;
    QString m_profilePhotoPath;
    QString m_profileTagline;
    int m_documentCount = 0;
    int m_identifiedFaceCount = 0;
    int m_lifeEventCount = 0;
    int m_bookReadyEventCount = 0;
};
