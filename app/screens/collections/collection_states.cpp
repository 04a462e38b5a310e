/*
 * Holds the data behind the collection pages and runs their database work through async::run or
 * the family connections state. A change updates the members and emits changed, on which a screen
 * redraws from the getters. Work lambdas capture copies instead of reading members, and the
 * results are written back in the completion callbacks. Busy flags are set before the work starts
 * and cleared before the caller's callback runs. On the collection page, removing or moving an
 * item ends in a fresh load() instead of editing the list in place.
 */
#include "screens/collections/collection_states.h"

#include "catalog_edits/collection_edits.h"
#include "catalog_edits/keepsake_edits.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "database/collection_store.h"
#include "database/database_helper.h"
#include "screens/collections/collection_rules.h"

#include <QDateTime>

namespace {

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// ---------------------------------------------------------------- builder

CollectionBuilderState::CollectionBuilderState(QObject *parent) : QObject(parent)
{
    // Title is among the defaults and setEnabled() refuses to change it, so a new collection
    // includes it whatever else is ticked.
    for (const QString &key : CustomCollectionField::defaultKeys())
        m_enabled.insert(key);
}

void CollectionBuilderState::setIconKey(const QString &key)
{
    m_iconKey = key;
    emit changed();
}

void CollectionBuilderState::setEnabled(const QString &fieldKey, bool enabled)
{
    // Returns without a signal, as nothing has changed.
    if (fieldKey == QLatin1String("title"))
        return;
    if (enabled)
        m_enabled.insert(fieldKey);
    else
        m_enabled.remove(fieldKey);
    emit changed();
}

QStringList CollectionBuilderState::enabledFields() const
{
    return CustomCollectionField::ordered(m_enabled);
}

void CollectionBuilderState::create(const QString &name, std::function<void(const CustomCollection &)> created,
                                    std::function<void(const QString &)> failed)
{
    // A second press while the first is still running is dropped, so it can't create the
    // collection twice. Neither callback is called for it.
    if (m_creating)
        return;
    CustomCollection collection;
    collection.name = name.trimmed();
    // Checked before the busy flag is set, so this failure reaches the caller at once and the form
    // stays usable.
    if (collection.name.isEmpty()) {
        if (failed)
            failed(QStringLiteral("Enter a collection name."));
        return;
    }
    m_creating = true;
    emit changed();
    // The choices are copied here, so icon or field clicks made while the work runs don't affect
    // the collection being stored.
    collection.iconKey = m_iconKey;
    collection.enabledFields = enabledFields();
    collection.createdAtMilliseconds = nowMs();
    async::run(
        this,
        [collection] {
            CustomCollection stored = collection;
            // The edit returns the new id, which goes into the copy handed to created. The builder
            // screen dereferences that id, so it must be set before the callback.
            stored.id = catalog_edits::createCustomCollection(DatabaseHelper::instance(), collection);
            return stored;
        },
        [this, created](CustomCollection stored) {
            // The flag is cleared and signalled first, and the callback comes last because it may
            // close the screen that owns this state.
            m_creating = false;
            emit changed();
            if (created)
                created(stored);
        },
        [this, failed](const std::exception_ptr &error) {
            m_creating = false;
            emit changed();
            if (failed)
                failed(QStringLiteral("Could not create collection: ") + errorText(error));
        });
}

// ---------------------------------------------------------------- collection page

CollectionPageState::CollectionPageState(CustomCollection collection, QObject *parent)
    : QObject(parent), m_collection(std::move(collection))
{}

QList<CustomCollectionItem> CollectionPageState::shownItems() const
{
    // Filtered on each call from the full list, so clearing the search brings back the items
    // without a reload.
    return collection_rules::filterItems(m_items, m_search);
}

void CollectionPageState::setSearch(const QString &text)
{
    m_search = text;
    emit changed();
}

void CollectionPageState::load()
{
    // A collection without an id has not been stored, so there is nothing to read.
    if (!m_collection.id)
        return;
    struct Loaded {
        std::optional<CustomCollection> collection;
        QList<CustomCollectionItem> items;
    };
    const qint64 id = *m_collection.id;
    // An empty field list marks a collection passed in without its details, for example with just
    // an id and name. load() then fetches the full record as well.
    const bool needsCollection = m_collection.enabledFields.isEmpty();
    async::run(
        this,
        [id, needsCollection] {
            Loaded loaded;
            CollectionStore store = DatabaseHelper::instance().collections();
            if (needsCollection)
                for (const CustomCollection &c : store.getCustomCollections())
                    if (c.id == id)
                        loaded.collection = c;
            loaded.items = store.getCustomCollectionItems(id);
            return loaded;
        },
        [this](Loaded loaded) {
            // If no stored collection has this id, the one passed in stays in use, while the items
            // are replaced either way.
            if (loaded.collection)
                m_collection = *loaded.collection;
            m_items = std::move(loaded.items);
            m_loading = false;
            emit changed();
        },
        [](const std::exception_ptr &) {});
}

void CollectionPageState::remove(const CustomCollectionItem &item)
{
    if (!item.id)
        return;
    const qint64 id = *item.id;
    // The list is reloaded after the delete has succeeded, so the item stays visible until then.
    async::run(
        this, [id] { catalog_edits::deleteCustomCollectionItem(DatabaseHelper::instance(), id); }, [this] { load(); },
        [](const std::exception_ptr &) {});
}

void CollectionPageState::destinations(const CustomCollectionItem &item,
                                       std::function<void(const QList<CustomCollection> &)> ready)
{
    // Copied before the work starts, because the item is a reference that may be gone when the
    // result arrives. ready is called without a check, so it must hold a function.
    const CustomCollection current = m_collection;
    const qint64 itemCollection = item.collectionId;
    async::run(
        this, [] { return DatabaseHelper::instance().collections().getCustomCollections(); },
        [current, itemCollection, ready](QList<CustomCollection> all) {
            ready(collection_rules::moveDestinations(all, current, itemCollection));
        },
        [](const std::exception_ptr &) {});
}

void CollectionPageState::move(const CustomCollectionItem &item, const CustomCollection &destination,
                               std::function<void(const QString &)> moved)
{
    if (!item.id || !destination.id)
        return;
    const qint64 itemId = *item.id;
    const qint64 to = *destination.id;
    // The message is built up front, since neither reference is sure to outlive the call. An item
    // titled Bat moved to Sports gives "Bat" moved to Sports., with the title in quotes.
    const QString text = QStringLiteral("\"%1\" moved to %2.").arg(item.title(), destination.name);
    async::run(
        this, [itemId, to] { catalog_edits::moveCustomCollectionItem(DatabaseHelper::instance(), itemId, to); },
        [this, text, moved] {
            if (moved)
                moved(text);
            // The moved item now belongs to another collection, so the reload takes it off this
            // page.
            load();
        },
        [](const std::exception_ptr &) {});
}

// ---------------------------------------------------------------- item editor

CollectionItemEditorState::CollectionItemEditorState(CustomCollection collection,
                                                     std::optional<CustomCollectionItem> item, QObject *parent)
    : QObject(parent), m_collection(std::move(collection)), m_item(item.value_or(CustomCollectionItem{})),
      m_openedForEdit(m_item.id.has_value()), m_photos(m_item.photoPaths), m_documents(m_item.documentPaths)
{
    // The initializers read m_item, so the class must declare it before the members taken from it.
    // File lists are edited in their own copies and reach m_item after a save has stored the
    // record.
    m_family = new FamilyConnectionsState(familyConfig(), m_item.id, this);
    // Passing the signal on means a listener needs one connection for both the item and its family
    // links.
    connect(m_family, &FamilyConnectionsState::changed, this, &CollectionItemEditorState::changed);
}

FamilyConnectionsConfig CollectionItemEditorState::familyConfig()
{
    return {QStringLiteral("custom_collection_item"), QStringLiteral("Family Connections"),
            QStringLiteral("Connect this item to the people who owned it, used it, made it, inherited it, or are part "
                           "of its story."),
            QStringLiteral("Open Family Tree person"), catalog_edits::FamilyLinkMode::Difference};
}

QStringList CollectionItemEditorState::inputKeys() const
{
    QStringList keys;
    // Same rule as the editor screen's loop: list order, the first of any repeated key, and no
    // entry for the two file lists.
    for (const QString &key : m_collection.enabledFields)
        if (key != QLatin1String("photos") && key != QLatin1String("documents") && !keys.contains(key))
            keys.append(key);
    return keys;
}

void CollectionItemEditorState::addPhotos(const QStringList &paths)
{
    m_photos = collection_rules::appendPaths(m_photos, paths);
    emit changed();
}

void CollectionItemEditorState::addDocuments(const QStringList &paths)
{
    m_documents = collection_rules::appendPaths(m_documents, paths);
    emit changed();
}

void CollectionItemEditorState::removePhoto(const QString &path)
{
    // Removes the first match. New paths are added without repeats, so one is enough for them.
    m_photos.removeOne(path);
    emit changed();
}

void CollectionItemEditorState::removeDocument(const QString &path)
{
    m_documents.removeOne(path);
    emit changed();
}

// Builds the record to store without changing the state. The current collection's id wins over the
// item's own. A new item saved at 5000 gets 5000 for both times, while one created at 1000 keeps
// 1000 and gets 5000 as its update time.
CustomCollectionItem CollectionItemEditorState::itemFrom(const QList<QPair<QString, QString>> &inputs, qint64 now) const
{
    CustomCollectionItem item;
    item.id = m_item.id;
    item.collectionId = m_collection.id.value_or(m_item.collectionId);
    item.values = collection_rules::overlayValues(m_item.values, inputs);
    item.photoPaths = m_photos;
    item.documentPaths = m_documents;
    item.createdAtMilliseconds = m_item.id ? m_item.createdAtMilliseconds : now;
    item.updatedAtMilliseconds = now;
    return item;
}

// True means the save has started, not that it succeeded; the outcome arrives through one of the
// callbacks. False means nothing was started, and failed is called for a missing title but not
// when canSave() is false.
bool CollectionItemEditorState::save(const QList<QPair<QString, QString>> &inputs, std::function<void()> saved,
                                     std::function<void(const QString &)> failed)
{
    if (!canSave())
        return false;
    QString title;
    bool hasTitle = false;
    // The title must be among the inputs. A stored title doesn't count, so a caller that leaves
    // the key out gets the same error as one with a blank title.
    for (const auto &[key, text] : inputs)
        if (key == QLatin1String("title")) {
            hasTitle = true;
            title = text.trimmed();
        }
    if (!hasTitle || title.isEmpty()) {
        if (failed)
            failed(QStringLiteral("Title is required."));
        return false;
    }
    m_saving = true;
    emit changed();
    // Taken once, so the record that is written and the one kept in m_item afterwards are the
    // same.
    const CustomCollectionItem item = itemFrom(inputs, nowMs());
    // The record is written by the first function, which returns its id; the family state uses
    // that to save its links along with it. The callback can bring both an id and an error, when
    // the record was stored but a later step failed.
    m_family->saveWithRecord(
        [item] { return catalog_edits::saveCustomCollectionItem(DatabaseHelper::instance(), item); },
        [this, item, saved, failed](std::optional<qint64> storedId, const QString &error) {
            // A record written before a failure is kept, so a retry updates it.
            if (storedId) {
                // Taking the whole item, not just the id, also keeps its creation time. If a first
                // try at 5000 stores id 7 and then fails, a retry at 9000 saves id 7 with 5000 as
                // created and 9000 as updated.
                m_item = item;
                m_item.id = storedId;
            }
            // Cleared for success and failure alike, before the callbacks, so the save button is
            // usable again when an error message appears.
            m_saving = false;
            emit changed();
            if (!error.isEmpty()) {
                if (failed)
                    failed(QStringLiteral("Could not save item: ") + error);
            } else if (saved) {
                saved();
            }
        });
    return true;
}

// ---------------------------------------------------------------- overview

void AllCollectionsState::load()
{
    async::run(
        this, [] { return DatabaseHelper::instance().collections().getCustomCollections(); },
        [this](QList<CustomCollection> collections) {
            // Sorted once on arrival, so readers get the list in display order.
            m_collections = collection_rules::sortedByName(std::move(collections));
            m_loading = false;
            emit changed();
        },
        [this](const std::exception_ptr &) {
            // A failed read also ends the loading state and keeps the collections from an earlier
            // load, if there were any.
            m_loading = false;
            emit changed();
        });
}
