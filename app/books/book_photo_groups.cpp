/*
 * Keeps a book's photo selection, book order and photo groups in memory and turns the groups into
 * JSON text and back. The selection is held twice, as a list for its order and as a set for quick
 * lookup, so both must change together. The visible list is worked out on demand from the book
 * order, the selection, the assignments and the active group, and a move within it is written back
 * into the book order. Stored groups are parsed completely before they replace the current ones,
 * so a failed read leaves the state as it was.
 */
#include "books/book_photo_groups.h"

#include "core/diagnostics.h"
#include "core/json.h"

void BookPhotoGroups::setBookPhotos(const QStringList &orderedPaths)
{
    // The lists are emptied before orderedPaths is read, so the caller must not pass this object's
    // own selectedPhotos() or bookPhotoOrder() reference. Group names and assignments are left
    // alone.
    m_selected.clear();
    m_selectedSet.clear();
    m_order.clear();
    for (const QString &path : orderedPaths) {
        if (m_selectedSet.contains(path))
            continue;
        m_selectedSet.insert(path);
        m_selected.append(path);
        m_order.append(path);
    }
}

void BookPhotoGroups::selectPhoto(const QString &path)
{
    addToSelection(path);
    // Checked apart from the selection, because a photo added through addToSelection can be
    // selected and still have no place in the order.
    if (!m_order.contains(path))
        m_order.append(path);
}

void BookPhotoGroups::deselectPhoto(const QString &path)
{
    // The photo's group assignment stays, so selecting the photo again shows it in its former
    // group.
    if (m_selectedSet.remove(path))
        m_selected.removeOne(path);
    m_order.removeAll(path);
}

void BookPhotoGroups::addToSelection(const QString &path)
{
    if (m_selectedSet.contains(path))
        return;
    m_selectedSet.insert(path);
    m_selected.append(path);
}

// With the order B, A and the selection A, C, B the result is B, A, C: the first loop gives B and
// A, the second adds C.
QStringList BookPhotoGroups::photosToSave() const
{
    QStringList result;
    QSet<QString> taken;
    for (const QString &path : m_order)
        if (m_selectedSet.contains(path) && !taken.contains(path)) {
            taken.insert(path);
            result.append(path);
        }
    for (const QString &path : m_selected)
        if (!taken.contains(path))
            result.append(path);
    return result;
}

QString BookPhotoGroups::groupOf(const QString &path) const
{
    return m_assignments.value(path, kUngrouped);
}

QStringList BookPhotoGroups::visibleOrderedPhotos() const
{
    QStringList visible;
    for (const QString &path : m_order) {
        if (!m_selectedSet.contains(path))
            continue;
        // The "All groups" entry skips the group test. With "Ungrouped" active, groupOf returns
        // that same text for photos without an assignment, so they match.
        if (m_active == kAllGroups || groupOf(path) == m_active)
            visible.append(path);
    }
    return visible;
}

bool BookPhotoGroups::reorderVisible(int oldIndex, int newIndex)
{
    QStringList visible = visibleOrderedPhotos();
    if (oldIndex < 0 || oldIndex >= visible.size())
        return false;
    // newIndex counts the dragged photo, so a downward move loses one when the photo is taken out.
    // In a list of three, moving index 0 to 3 gives target 2, the last place.
    int target = newIndex > oldIndex ? newIndex - 1 : newIndex;
    target = std::clamp(target, 0, int(visible.size()) - 1);
    visible.move(oldIndex, target);

    const QSet<QString> members(visible.cbegin(), visible.cend());
    int next = 0;
    // Only the slots held by visible photos are refilled, in their new sequence. With the order A,
    // B, C, D and B hidden, moving A to the end makes the visible list C, D, A and the order C, B,
    // D, A.
    for (QString &entry : m_order)
        if (members.contains(entry) && m_selectedSet.contains(entry) && next < visible.size())
            entry = visible.at(next++);
    return true;
}

bool BookPhotoGroups::moveToGroupTop(const QString &path)
{
    const QStringList visible = visibleOrderedPhotos();
    if (visible.isEmpty() || visible.first() == path)
        return false;
    const int index = int(visible.indexOf(path));
    if (index < 0)
        return false;
    return reorderVisible(index, 0);
}

BookPhotoGroups::CreateResult BookPhotoGroups::createGroup(const QString &typedName)
{
    const QString name = typedName.trimmed();
    if (name.isEmpty())
        return CreateResult::Ignored;
    // The two fixed entries of the group choices are no group names: a group called
    // "Ungrouped" could never be assigned, and "All groups" could never be filtered on.
    if (name.compare(kAllGroups, Qt::CaseInsensitive) == 0 || name.compare(kUngrouped, Qt::CaseInsensitive) == 0)
        return CreateResult::Exists;
    for (const QString &existing : m_names)
        if (existing.compare(name, Qt::CaseInsensitive) == 0)
            return CreateResult::Exists;
    m_names.append(name);
    m_active = name;
    return CreateResult::Created;
}

void BookPhotoGroups::assignGroup(const QString &path, const QString &entry)
{
    if (entry.isEmpty() || entry == kUngrouped) {
        if (m_assignments.remove(path))
            m_assignmentOrder.removeOne(path);
        return;
    }
    // A photo moved from one group to another keeps its place in the written order. The entry must
    // match a group name exactly to survive a reload, since parseSettingValue drops assignments to
    // unknown names.
    if (!m_assignments.contains(path))
        m_assignmentOrder.append(path);
    m_assignments.insert(path, entry);
}

QString BookPhotoGroups::toSettingValue() const
{
    OrderedJson value = OrderedJson::object();
    value["names"] = m_names;
    OrderedJson assignments = OrderedJson::object();
    for (const QString &path : m_assignmentOrder)
        assignments[path.toStdString()] = m_assignments.value(path).toStdString();
    value["assignments"] = std::move(assignments);
    return json::compact(value);
}

QString BookPhotoGroups::loadSettingValue(const QString &text)
{
    QString error;
    // An empty result with an empty error means there was nothing to load, so neither setGroups
    // nor the diagnostic line runs.
    if (std::optional<Groups> groups = parseSettingValue(text, &error))
        setGroups(std::move(*groups));
    if (!error.isEmpty())
        diagnostics::print(QStringLiteral("VEYRA BOOK"),
                           QStringLiteral("Veyra Book photo groups could not be loaded: ") + error);
    return error;
}

std::optional<BookPhotoGroups::Groups> BookPhotoGroups::parseSettingValue(const QString &text, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<Groups> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (text.isEmpty())
        return std::nullopt;
    // The depth is checked on the raw text, before a JSON tree is built from it.
    if (json::nestsDeeperThan(text.toStdString(), json::kMaxOutsideNesting))
        return fail(QStringLiteral("the stored groups nest too deeply"));
    const std::optional<OrderedJson> parsed = json::parseOrdered(text);
    if (!parsed)
        return fail(QStringLiteral("the stored groups are not JSON"));
    if (!parsed->is_object())
        return std::nullopt;

    Groups groups;
    if (const auto it = parsed->find("names"); it != parsed->end() && !it->is_null()) {
        if (!it->is_array())
            return fail(QStringLiteral("\"names\" is not a list"));
        for (const auto &entry : *it)
            if (entry.is_string()) {
                const QString name = QString::fromStdString(entry.get<std::string>());
                if (!name.trimmed().isEmpty())
                    groups.names.append(name);
            }
    }
    // Built after the names are read, so assignments are checked against the kept names wherever
    // the two members stand in the text. Unlike "names", an "assignments" member of the wrong type
    // is skipped without an error.
    const QSet<QString> known(groups.names.cbegin(), groups.names.cend());
    if (const auto it = parsed->find("assignments"); it != parsed->end() && it->is_object())
        for (auto member = it->begin(); member != it->end(); ++member) {
            if (!member.value().is_string())
                continue;
            const QString group = QString::fromStdString(member.value().get<std::string>());
            if (known.contains(group))
                groups.assignments.insert(QString::fromStdString(member.key()), group);
        }
    return groups;
}

void BookPhotoGroups::setGroups(Groups groups)
{
    m_names = std::move(groups.names);
    m_assignments = std::move(groups.assignments);
    // A stored value's member order is not kept by the hash; the paths in order make the
    // value written next the same whatever the hash's order.
    m_assignmentOrder = m_assignments.keys();
    m_assignmentOrder.sort();
}
