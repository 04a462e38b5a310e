#pragma once

#include "models/custom_collection.h"
#include "models/custom_collection_item.h"
#include "screens/keepsakes/family_connections_state.h"

#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

// The collection builder: the chosen icon and fields, and the creation. UI thread.
class CollectionBuilderState : public QObject {
    Q_OBJECT
public:
    explicit CollectionBuilderState(QObject *parent = nullptr);

    const QString &iconKey() const { return m_iconKey; }
    void setIconKey(const QString &key);
    bool isEnabled(const QString &fieldKey) const { return m_enabled.contains(fieldKey); }
    // "title" cannot be turned off.
    void setEnabled(const QString &fieldKey, bool enabled);
    QStringList enabledFields() const;
    bool isCreating() const { return m_creating; }

    // Inserts the collection; failed gets the message bar text ("Enter a collection
    // name.", "Could not create collection: ..."). Nothing happens while one runs.
    void create(const QString &name, std::function<void(const CustomCollection &)> created,
                std::function<void(const QString &)> failed);

signals:
    void changed();

private:
    QString m_iconKey = QStringLiteral("inventory");
    QSet<QString> m_enabled;
    bool m_creating = false;
};

// One collection's page: its items, the search, remove and move. UI thread.
class CollectionPageState : public QObject {
    Q_OBJECT
public:
    // A collection known only by id and name (the sidebar): the load reads the rest.
    explicit CollectionPageState(CustomCollection collection, QObject *parent = nullptr);

    const CustomCollection &collection() const { return m_collection; }
    bool isLoading() const { return m_loading; }
    const QList<CustomCollectionItem> &items() const { return m_items; }
    QList<CustomCollectionItem> shownItems() const;
    const QString &search() const { return m_search; }
    void setSearch(const QString &text);

    void load();
    void remove(const CustomCollectionItem &item);
    // The collections an item can move to, read now (empty: none).
    void destinations(const CustomCollectionItem &item, std::function<void(const QList<CustomCollection> &)> ready);
    // Moves, then reloads; moved gets the message bar text.
    void move(const CustomCollectionItem &item, const CustomCollection &destination,
              std::function<void(const QString &)> moved);

    static QString noDestinationText()
    {
        return QStringLiteral("No other custom collections are available. Create another custom collection before "
                              "moving this item.");
    }

signals:
    void changed();

private:
    CustomCollection m_collection;
    bool m_loading = true;
    QList<CustomCollectionItem> m_items;
    QString m_search;
};

// The item editor: the inputs of the enabled fields, the two path lists, the family
// connections and the save. UI thread.
class CollectionItemEditorState : public QObject {
    Q_OBJECT
public:
    CollectionItemEditorState(CustomCollection collection, std::optional<CustomCollectionItem> item,
                              QObject *parent = nullptr);

    static FamilyConnectionsConfig familyConfig();

    const CustomCollection &collection() const { return m_collection; }
    const CustomCollectionItem &item() const { return m_item; }
    bool openedForEdit() const { return m_openedForEdit; }
    // The keys that get a text input, in the collection's order.
    QStringList inputKeys() const;
    FamilyConnectionsState *family() const { return m_family; }
    const QStringList &photos() const { return m_photos; }
    const QStringList &documents() const { return m_documents; }
    void addPhotos(const QStringList &paths);
    void addDocuments(const QStringList &paths);
    void removePhoto(const QString &path);
    void removeDocument(const QString &path);

    bool isSaving() const { return m_saving; }
    bool canSave() const { return !m_saving && !m_family->isLoading(); }
    // The item a save writes from the inputs (key, text) at the time now.
    CustomCollectionItem itemFrom(const QList<QPair<QString, QString>> &inputs, qint64 now) const;
    // False when nothing started: "Title is required." went to failed, or a save runs
    // or the links are still loading.
    bool save(const QList<QPair<QString, QString>> &inputs, std::function<void()> saved,
              std::function<void(const QString &)> failed);

signals:
    void changed();

private:
    CustomCollection m_collection;
    CustomCollectionItem m_item;
    bool m_openedForEdit;
    QStringList m_photos;
    QStringList m_documents;
    bool m_saving = false;
    FamilyConnectionsState *m_family;
};

// The all collections overview: the user's collections by lower-cased name.
class AllCollectionsState : public QObject {
    Q_OBJECT
public:
    explicit AllCollectionsState(QObject *parent = nullptr) : QObject(parent) {}
    bool isLoading() const { return m_loading; }
    const QList<CustomCollection> &collections() const { return m_collections; }
    void load();

signals:
    void changed();

private:
    bool m_loading = true;
    QList<CustomCollection> m_collections;
};
