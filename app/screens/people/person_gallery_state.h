#pragma once

#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "models/photo_catalog_metadata.h"
#include "screens/people/people_timing.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class KnownPeopleState;

// The photo gallery of one person of the People screen: the person's photos narrowed by a
// text search (joined by the visual search after a 450 ms pause, only the latest search
// applied), by decade, folder, location and tag; selection by click, Shift and Ctrl ranges
// and the keyboard; the move of selected photos to the trash through the library's
// operation. Reads the People screen's state and drops results once that state is gone.
class PersonGalleryState : public QObject {
    Q_OBJECT

public:
    static constexpr int kSearchDelayMs = 450;
    static constexpr double kVisualMinScore = 0.24;
    static inline const QString kAll = QStringLiteral("All");

    // The photo paths that a visual query matches (on a worker thread).
    using VisualSearch = std::function<QStringList(const QString &query)>;
    // Moves photos to the trash, asking the user once, and reports how many files moved.
    using MovePhotosToTrash = std::function<void(const QList<CofraPhoto> &photos, std::function<void(int moved)> done)>;
    enum class KeyAction { None, SelectAll, Trash, ClearSelection };

    PersonGalleryState(KnownPeopleState *people, const QString &name, const QList<DetectedFaceRecord> &faces,
                       QObject *parent = nullptr);
    ~PersonGalleryState() override;

    const QString &name() const { return m_name; }
    const QList<DetectedFaceRecord> &faces() const { return m_faces; }
    const QList<CofraPhoto> &photos() const { return m_photos; }
    // The person's faces as the People screen holds them now, or else those given.
    QList<DetectedFaceRecord> currentFaces() const;

    // The four option lists, computed when the gallery opened.
    const QStringList &decadeOptions() const { return m_decades; }
    const QStringList &folderOptions() const { return m_folders; }
    const QStringList &locationOptions() const { return m_locations; }
    const QStringList &tagOptions() const { return m_tags; }
    static QStringList decadesFor(const QStringList &dates);
    // The decade of a date's first year 18xx to 20xx; -1 when it has none.
    static int decadeOfDate(const QString &date);

    QString decade() const { return m_decade; }
    QString folder() const { return m_folder; }
    QString location() const { return m_location; }
    QString tag() const { return m_tag; }
    void setDecade(const QString &value);
    void setFolder(const QString &value);
    void setLocation(const QString &value);
    void setTag(const QString &value);

    QString query() const { return m_query; }
    bool searchRunning() const { return m_searchRunning; }
    const QSet<QString> &visualMatches() const { return m_visualMatches; }
    int searchGeneration() const { return m_searchGeneration; }
    void setQuery(const QString &text);

    QList<CofraPhoto> shownPhotos() const;

    // The stat pills.
    QString photoCountText() const;
    QString faceCountText() const;
    QString datedText() const;
    QString locationsText() const;

    // Selection; indices are of the shown list.
    const QSet<QString> &selection() const { return m_selection; }
    std::optional<int> anchor() const { return m_anchor; }
    void clickCard(int index, bool shift, bool control);
    void clearSelection();
    KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers) const;
    void selectAllShown();
    // The person's selected photos, in photo order, hidden ones included.
    QList<CofraPhoto> selectedPhotos() const;
    void moveSelectedPhotosToTrash(const MovePhotosToTrash &move);

    // Ends pending and running searches (the gallery closes).
    void close();

    // After Review Matches confirmed faces: the person's photos anew.
    void recomputePhotos();

    void setVisualSearchForTesting(VisualSearch search) { m_visualSearch = std::move(search); }
    void setDelayForTesting(PeopleDelay delay) { m_delay = std::move(delay); }

signals:
    void changed();

private:
    std::optional<PhotoCatalogMetadata> record(const QString &path) const;
    void searchVisual(const QString &text);

    QPointer<KnownPeopleState> m_people;
    QString m_name;
    QList<DetectedFaceRecord> m_faces;
    QList<CofraPhoto> m_photos;
    QStringList m_decades, m_folders, m_locations, m_tags;
    QString m_decade = kAll, m_folder = kAll, m_location = kAll, m_tag = kAll;
    QString m_query;
    QSet<QString> m_visualMatches;
    bool m_searchRunning = false;
    int m_searchGeneration = 0;
    QSet<QString> m_selection;
    std::optional<int> m_anchor;
    VisualSearch m_visualSearch;
    PeopleDelay m_delay = realPeopleDelay();
};
