#pragma once

#include "services/photo_library_model.h"

#include "database/photo_person_name_store.h"
#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "models/family_person.h"
#include "models/photo_catalog_metadata.h"
#include "screens/people/people_identity.h"
#include "screens/people/people_timing.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <optional>

// One person of the People screen: an exact photo person name (letter case counts) that
// at least one confirmed face carries, with those faces in catalog order.
struct PersonEntry {
    QString name;
    QList<DetectedFaceRecord> faces;

    // The number of distinct photos among the faces.
    int photoCount() const;
};

// An unconfirmed face resembling a person, with its consensus similarity (0 to 1).
struct PersonMatchCandidate {
    DetectedFaceRecord face;
    double similarity = 0;
};

// The People screen's state: the people built from the confirmed faces at every load, the
// catalog records and indexed photos their galleries draw from, the tree links and aliases,
// the search, filter and sort of the overview, and the catalog operations of the screen's
// dialogs (rename, merge, tree links, the photo viewer's face and field edits, match counts
// and confirmations). Dialogs are the widgets' part: they ask, then call these operations
// with the answer.
//
// UI thread. Catalog work runs on worker threads that capture values only; results land
// here only while this object lives (the screen is still shown). Callbacks given to the
// operations run on the UI thread after success, and only while this object lives.
class KnownPeopleState : public QObject {
    Q_OBJECT

public:
    enum class Filter { All, Faces, FamilyTree };
    static constexpr double kLikelyMatch = 0.78;
    static constexpr double kPossibleMatch = 0.64;
    static constexpr int kMatchYieldEvery = 50;
    static constexpr int kMatchYieldMilliseconds = 8;
    static constexpr const char *kConfirmedLocationsKey = "photo_confirmed_location_paths";
    static constexpr const char *kPeopleDateSource = "people_thumbnail_edit";

    enum class MatchBand { None, Possible, Likely };
    // Likely from 0.78, possible from 0.64 to below 0.78, of a consensus similarity.
    static MatchBand matchBand(double similarity);

    explicit KnownPeopleState(QObject *parent = nullptr);

    // The catalog's people, photos, records, unconfirmed count and aliases, then the tree
    // links. The first load ends the loading phase; a failure sets error().
    void load();

    bool loading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<PersonEntry> &people() const { return m_people; }
    // The confirmed faces of a name; empty when it is not a person.
    QList<DetectedFaceRecord> facesFor(const QString &name) const;
    bool hasPerson(const QString &name) const { return m_personIndex.contains(name); }
    // The photo library model's index and catalog records.
    const QList<CofraPhoto> &indexedPhotos() const { return m_model->photos(); }
    const PhotoCatalogMap &catalogByPath() const { return m_model->catalog(); }
    std::optional<PhotoCatalogMetadata> catalogRecord(const QString &path) const;
    const QStringList &confirmedLocationPaths() const { return m_confirmedLocationPaths; }
    const QHash<QString, FamilyPerson> &familyPeopleByName() const { return m_familyPeopleByName; }
    std::optional<FamilyPerson> linkedPerson(const QString &name) const;
    const QList<PhotoPersonNameLink> &aliases() const { return m_aliases; }
    int unconfirmedFaceCount() const { return m_unconfirmedFaceCount; }
    std::optional<int> likelyMatchCount(const QString &name) const;
    std::optional<int> possibleMatchCount(const QString &name) const;
    bool countingMatches(const QString &name) const { return m_matchCountsLoading.contains(name); }

    // Search, filter and sort of the overview; each change drops the cached list.
    QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);
    QString sortMode() const { return m_sortMode; }
    void setSortMode(const QString &mode); // "Name", "Most Photos" or "Most Faces"
    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    // The people to show after search, filter and sort; computed once per change.
    const QList<PersonEntry> &visiblePeople() const;

    // The four overview figures.
    int identifiedFaceCount() const;
    int linkedToFamilyTreeCount() const { return int(m_familyPeopleByName.size()); }

    QString displayNameForPerson(const QString &name) const;
    // The aliases of the name's tree person, without its own display name, trimmed, each
    // once, by lower-case text.
    QStringList aliasesForPerson(const QString &name) const;
    // The indexed photos whose people list holds the name exactly or that hold one of its
    // confirmed faces, by file name ignoring case.
    QList<CofraPhoto> photosForPerson(const QString &name) const;

    // Texts of the screen.
    static QString photoAndFaceLine(const PersonEntry &entry);
    static QString emptyPeopleLine(int unconfirmedFaceCount);
    // The Review Matches dialog's line under its title.
    static QString possibleMatchesSubtitle(int candidates);
    static QString familyPersonDisplayName(const FamilyPerson &person);
    static QString familyPersonLifeText(const FamilyPerson &person);
    // The tree persons the picker lists for a typed text, in the given order.
    static QList<FamilyPerson> pickerMatches(const QList<FamilyPerson> &people, const QString &text);

    // Reads every tree person (last, first, middle name order).
    void readFamilyPeople(std::function<void(QList<FamilyPerson>)> onRead);

    // Rename and merge.
    void renamePerson(const QString &name, const QString &newName);
    // The other names, by lower-case text.
    QStringList mergeCandidates(const QString &name) const;
    // True when both names link to tree persons with different ids.
    bool mergeLinksConflict(const QString &name, const QString &target) const;
    void mergePerson(const QString &name, const QString &target);

    // Tree links.
    void linkPersonToFamilyTree(const QString &name, const PersonIdentityChoice &choice);
    void removeFamilyTreeLink(const QString &name, std::function<void()> onDone = {});
    void setFamilyTreeLink(const QString &name, const FamilyPerson &person, std::function<void()> onDone = {});

    // The full-photo viewer's catalog work.
    void readFacesForPhoto(const QString &path, std::function<void(QList<DetectedFaceRecord>)> onRead);
    // The offered names of the face identity change: the people, by lower-case text.
    QStringList sortedPersonNames() const;
    // At most 8 of the offered names other than current that contain the typed text.
    static QStringList changeNameChips(const QStringList &names, const QString &current, const QString &typed);
    void reassignFace(const DetectedFaceRecord &face, const QString &newName, std::function<void()> onDone);
    // namedFacesOfPhoto: the confirmed faces with a name the viewer shows for the photo.
    void markFaceUnidentified(const DetectedFaceRecord &face, const QList<DetectedFaceRecord> &namedFacesOfPhoto,
                              std::function<void()> onDone);
    void removePersonFromPhoto(const QString &path, const QString &name, std::function<void()> onDone);

    // Photo field edits (date when isDate, else location).
    void readPhotoRecord(const QString &path, std::function<void(PhotoCatalogMetadata)> onRead);
    void savePersonPhotoField(const CofraPhoto &photo, const PhotoCatalogMetadata &record, bool isDate,
                              const QString &text, std::function<void()> onSaved);
    // Re-reads the confirmed locations from the setting, then calls onDone (also when the
    // setting cannot be read: the set stays as it was).
    void loadPersonLocationConfirmations(std::function<void()> onDone = {});
    // The record of a field save, as stored (pure; the clock gives the confirmation time).
    static PhotoCatalogMetadata fieldSaveRecord(const PhotoCatalogMetadata &record, bool isDate, const QString &text,
                                                qint64 nowMilliseconds);

    // Match suggestions.
    void loadMatchCountsForPerson(const QString &name);
    // Unconfirmed faces at 0.64 or more against the faces, best first (rejections kept).
    void findPossibleMatches(const QList<DetectedFaceRecord> &faces,
                             std::function<void(QList<PersonMatchCandidate>)> onFound);
    // Confirms the candidate as the person, then updates the records and faces held here;
    // with forgetRejection a rejection of the face for the person goes in the same edit.
    void confirmPossibleMatch(const PersonMatchCandidate &candidate, const QString &name, std::function<void()> onDone,
                              bool forgetRejection = false);

    void setDelayForTesting(PeopleDelay delay) { m_delay = std::move(delay); }

signals:
    void changed();
    // A transient message for the message bar.
    void message(const QString &text, int milliseconds);
    // A load finished (successfully or not).
    void loaded();

private:
    void applyLoad(QList<DetectedFaceRecord> confirmed, int unconfirmed, QList<PhotoPersonNameLink> aliases);
    void loadFailed(const std::exception_ptr &error);
    void dropCache() { m_visibleCache.reset(); }
    void countMatches(const QString &name, QList<DetectedFaceRecord> references, QList<DetectedFaceRecord> unconfirmed,
                      QSet<qint64> rejected, int next, int likely, int possible);
    void appendConfirmedFace(const QString &name, const DetectedFaceRecord &face);

    bool m_loading = true;
    bool m_reloadPending = false; // a catalog change asked for a reload
    std::optional<QString> m_error;
    QList<PersonEntry> m_people;
    QHash<QString, qsizetype> m_personIndex;
    std::shared_ptr<PhotoLibraryModel> m_model; // the photos and records this screen reads
    QStringList m_confirmedLocationPaths;
    QString m_searchText;
    QString m_sortMode = QStringLiteral("Most Faces");
    Filter m_filter = Filter::All;
    QHash<QString, FamilyPerson> m_familyPeopleByName;
    QList<PhotoPersonNameLink> m_aliases;
    QHash<QString, int> m_likelyMatchCounts;
    QHash<QString, int> m_possibleMatchCounts;
    int m_unconfirmedFaceCount = 0;
    mutable std::optional<QList<PersonEntry>> m_visibleCache;
    QSet<QString> m_matchCountsLoading;
    PeopleDelay m_delay = realPeopleDelay();
};
