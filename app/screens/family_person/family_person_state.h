#pragma once

#include "catalog_edits/family_edits.h"
#include "database/catalog_changes.h"
#include "models/cofra_photo.h"
#include "screens/family_person/family_person_connections.h"
#include "screens/family_person/family_person_load.h"
#include "screens/family_person/family_person_timeline.h"

#include <QObject>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <functional>

class SqlExecutor;

// The state of a person's page (the person hub): the person, everything loaded about
// them, the loading flags and the timeline's view, with the actions that change the
// person's relations and life events. Qt Core only; the page draws it.
//
// The load runs off the UI thread and hands over one snapshot. Each load takes a new
// generation; a result overtaken by a newer load is dropped, so the newest load wins.
// A failed load keeps the data shown. Every change is written in one transaction and
// followed by a new load.
class FamilyPersonState : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kArchiveBaseUrlSetting = "newspaper_archive_base_url";
    static constexpr const char *kArchiveNameSetting = "newspaper_archive_name";
    static constexpr const char *kDefaultArchiveBaseUrl = "https://www.newspapers.com";
    static constexpr const char *kDefaultArchiveName = "Newspapers.com";

    using Done = std::function<void(bool ok)>;

    explicit FamilyPersonState(FamilyPerson person, QObject *parent = nullptr);

    // Replaces the file test of the load (tests).
    void setFileExistsForTesting(family_person_load::FileExists exists) { m_exists = std::move(exists); }

    // ---- loading

    // Reads everything off the UI thread; done runs once this load has landed or failed
    // (false), or was overtaken by a newer one (false). Without an id nothing is read.
    void loadAll(Done done = {});
    // A change notice of the catalog: reloads (once the notices settle) when it names the
    // person, a relative, a link or a face.
    void catalogChanged(const CatalogChanges &changes);
    QTimer &changeReload() { return m_changeReload; }

    const FamilyPerson &person() const { return m_person; }
    const PersonHubSnapshot &data() const { return m_data; }
    bool isLoading() const { return m_loading; }
    bool isLoadingConnections() const { return m_loadingConnections; }
    int loadCount() const { return m_loadCount; }
    // Whether a file the page shows exists, as the last load found it.
    bool fileExists(const QString &path) const { return m_data.existingFiles.contains(path.trimmed()); }
    // The portrait: the profile photo when its file exists, else the face crop, else none.
    QString portraitPath() const;

    // ---- relationships

    // The label of a parent: the recorded role, or "Parent".
    QString parentLabel(const FamilyPerson &parent) const;
    // "<n> direct connections", or "No relationships recorded" for none.
    QString relationshipTotalText() const;
    // Stores the relation with the chosen person, then reloads. Nothing without ids.
    void addRelationship(const QString &relation, const FamilyPerson &chosen, Done done = {});
    void removeParent(const FamilyPerson &parent, Done done = {});
    void removeSpouse(const FamilyPerson &spouse, Done done = {});
    void removeChild(const FamilyPerson &child, Done done = {});

    // ---- timeline

    bool timelineHighlightsOnly() const { return m_timelineHighlightsOnly; }
    void setTimelineHighlightsOnly(bool highlightsOnly);
    QList<family_person_timeline::TimelineItem> timelineItems() const;

    // ---- life events

    // Writes the event (a new one without id) then reloads; done(false) leaves nothing
    // written. The error goes to failed.
    void saveLifeEvent(std::optional<qint64> eventId, const FamilyLifeEventValues &values, Done done = {});
    void deleteLifeEvent(qint64 eventId, Done done = {});

    // ---- connections (reads run off the UI thread; results only while the state lives)

    // The indexed photos among the person's photos, in the index's order.
    void readIndexedPhotos(std::function<void(QList<CofraPhoto>)> done);
    // The group's person names (sorted without case) and its photo paths (stored order).
    void readGroup(qint64 groupId, std::function<void(QStringList names, QStringList photos)> done);
    // Every collection item with an id, with its collection, sorted for the keepsake dialog.
    void readAllKeepsakes(std::function<void(QList<PersonCollectionLink>)> done);
    // The Known People rows for the chooser (unfiltered).
    void readKnownPeople(std::function<void(QList<family_person_connections::KnownPersonRow>)> done);
    // The ids of the linked collection items, as loaded.
    QSet<qint64> linkedKeepsakeIds() const;

    // Links the picked files that are not linked yet, then reloads; done gets the count
    // (-1 after a failure, with the error in failed).
    void linkDocuments(const QStringList &picked, std::function<void(int linked)> done);
    void unlinkDocument(const QString &path, Done done = {});
    // Stores the chosen collection items as the difference to the loaded links, unlinks
    // first, in one transaction; then reloads.
    void saveKeepsakes(const QSet<qint64> &chosen, Done done = {});
    void linkPhotoName(const QString &name, Done done = {});

    // ---- newspaper archive

    const QString &archiveName() const { return m_archiveName; }
    // The search address for the person's display name; empty when the name is blank.
    QUrl newspaperSearchUrl() const;
    static QUrl newspaperSearchUrl(const QString &baseUrl, const QString &name);
    // The trimmed text percent-encoded as a query value, "%20" written as "+".
    static QString encodeQueryComponent(const QString &text);

    // The catalog the state works on; the shared catalog unless a test sets one.
    static SqlExecutor &catalog();

signals:
    void changed();
    // A message for the page's message bar.
    void message(const QString &text);

private:
    // Runs the edit off the UI thread, then reloads the page. A failure reloads nothing; with
    // a failure prefix it also goes to the message bar after that prefix.
    void runEdit(std::function<void(SqlExecutor &)> edit, Done done, const QString &failurePrefix = {});

    FamilyPerson m_person;
    PersonHubSnapshot m_data;
    family_person_load::FileExists m_exists;
    bool m_loading = true;
    bool m_loadingConnections = true;
    bool m_timelineHighlightsOnly = true;
    int m_generation = 0;
    int m_loadCount = 0;
    QString m_archiveBaseUrl = QString::fromLatin1(kDefaultArchiveBaseUrl);
    QString m_archiveName = QString::fromLatin1(kDefaultArchiveName);
    QTimer m_changeReload;
};
