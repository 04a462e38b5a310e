#pragma once

#include "models/detected_face_record.h"
#include "models/family_person.h"

#include <QMap>
#include <QObject>
#include <QSet>

#include <optional>

// The state of the page that links the names of identified faces to tree persons. Loads
// once (confirmed faces, the photo-person tree links, every tree person) off the UI thread;
// afterwards every link, unlink, skip, filter and search change only updates memory after
// the catalog write succeeded. Names compare in a normal form: lower-cased, each run of
// characters other than a-z and 0-9 made one blank, trimmed.
class FamilyTreeLinkReviewState : public QObject {
    Q_OBJECT
public:
    static const QString kNeedsReview; // "Needs review"
    static const QString kLinked;      // "Linked"
    static const QString kAll;         // "All"
    static const QStringList &showOptions();

    explicit FamilyTreeLinkReviewState(QObject *parent = nullptr);

    // Starts the one load.
    void load();

    static QString norm(const QString &name);

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QMap<QString, QList<DetectedFaceRecord>> &facesByName() const { return m_facesByName; }
    const QList<FamilyPerson> &familyPeople() const { return m_familyPeople; }
    const QString &showFilter() const { return m_showFilter; }
    const QString &searchText() const { return m_searchText; }
    bool isSkipped(const QString &name) const { return m_skippedNames.contains(name); }

    void setShowFilter(const QString &filter); // empty means "Needs review"
    void setSearchText(const QString &text);

    std::optional<qint64> linkedId(const QString &name) const;
    std::optional<FamilyPerson> familyById(std::optional<qint64> id) const;
    std::optional<FamilyPerson> suggestion(const QString &name) const;
    int photoCount(const QString &name) const;

    int identifiedCount() const { return int(m_facesByName.size()); }
    int linkedCount() const;
    int needReviewCount() const { return identifiedCount() - linkedCount(); }

    // The names the list shows, by lower-cased name.
    QStringList visibleNames() const;
    // The centred text of an empty list.
    QString emptyText() const;

    enum class RowKind { Linked, Suggested, Unlinked };
    struct Row {
        RowKind kind = RowKind::Unlinked;
        QString subtitle;
        std::optional<FamilyPerson> person; // the linked person or the suggestion
    };
    Row row(const QString &name) const;

    // Chooser list: all persons for an empty query, else those whose text (display name,
    // birth name, birth date, death date, birth place) holds the normalised query.
    QList<FamilyPerson> chooserPeople(const QString &query) const;
    static QString chooserSubtitle(const FamilyPerson &person);

    // Writes, then updates memory; done(true) after success, done(false) after a failure.
    void link(const QString &name, const FamilyPerson &person, std::function<void(bool)> done = {});
    void unlink(const QString &name, std::function<void(bool)> done = {});
    void skip(const QString &name);

signals:
    void changed();

private:
    bool m_loading = true;
    std::optional<QString> m_error;
    QMap<QString, QList<DetectedFaceRecord>> m_facesByName;
    QList<std::pair<QString, qint64>> m_treeLinks; // in map order
    QList<FamilyPerson> m_familyPeople;
    QSet<QString> m_skippedNames;
    QString m_showFilter;
    QString m_searchText;
};
