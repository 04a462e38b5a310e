#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The book's photos and their groups as the workspace holds them: the selected photos
// (absolute paths), the book order, the group names in creation order, each photo's group
// and the group the selected-photo list shows. The order and the selection reach the book
// database with the material save; the groups are stored in the catalog's settings under
// the book's photo-groups key whenever they change (see toSettingValue).
class BookPhotoGroups {
public:
    static inline const QString kAllGroups = QStringLiteral("All groups");
    static inline const QString kUngrouped = QStringLiteral("Ungrouped");

    // The photos of the book as stored, in stored order: the order and the selection both
    // become that list (a path listed twice is kept once).
    void setBookPhotos(const QStringList &orderedPaths);

    // The chooser's selection: a selected photo joins the end of the book order, a
    // deselected one leaves both. select() without touching the order is the starter
    // builder's (the save appends such photos to the order).
    void selectPhoto(const QString &path);
    void deselectPhoto(const QString &path);
    void addToSelection(const QString &path);

    const QStringList &selectedPhotos() const { return m_selected; }
    bool isSelected(const QString &path) const { return m_selectedSet.contains(path); }
    int photoCount() const { return int(m_selected.size()); }
    const QStringList &bookPhotoOrder() const { return m_order; }
    // What the material save stores: the book order's selected photos, then every selected
    // photo the order lacks, in selection order.
    QStringList photosToSave() const;

    const QStringList &groupNames() const { return m_names; }
    const QHash<QString, QString> &assignments() const { return m_assignments; }
    QString activeGroup() const { return m_active; }
    void setActiveGroup(const QString &group) { m_active = group; }
    // A photo's group, or "Ungrouped".
    QString groupOf(const QString &path) const;

    // The selected photos the active group shows, in book order.
    QStringList visibleOrderedPhotos() const;
    // Moves a photo within the visible list (the new index counted before the photo is
    // taken out, as a list reports a drop); photos outside the visible list keep their
    // places in the book order. False when the old index is out of range.
    bool reorderVisible(int oldIndex, int newIndex);
    // Moves a visible photo to the top of the visible list; false when it is not visible or
    // already first.
    bool moveToGroupTop(const QString &path);

    enum class CreateResult { Created, Ignored, Exists };
    // Creates a group from the typed name (trimmed) and makes it the active group. A blank
    // name is ignored; a name equal, ignoring case, to an existing group or to one of the
    // two fixed entries ("All groups", "Ungrouped") is refused (kExistsMessage).
    CreateResult createGroup(const QString &typedName);
    static inline const QString kExistsMessage = QStringLiteral("That group already exists.");
    // Puts the photo in the group; "Ungrouped" or an empty entry takes it out of its group.
    void assignGroup(const QString &path, const QString &entry);

    // The stored value: {"names":[...],"assignments":{path:group,...}} as compact JSON.
    QString toSettingValue() const;
    // Reads a stored value, tolerating anything: names keep only their non-blank strings,
    // assignments only string members naming one of those names. Text that is not JSON, or
    // a "names" member that is neither an array nor null, is an error (the message for the
    // diagnostic line) and changes nothing; an empty value or a non-object changes nothing.
    // The active group stays as it is. An error is also printed as the diagnostic line
    // "Veyra Book photo groups could not be loaded: ...". Returns the error, or "".
    QString loadSettingValue(const QString &text);

    // The reading of a stored value alone: nullopt when it changes nothing (error says why
    // when it is a fault, and stays empty for an empty value or a non-object).
    struct Groups {
        QStringList names;
        QHash<QString, QString> assignments;
    };
    static std::optional<Groups> parseSettingValue(const QString &text, QString *error = nullptr);
    // Takes groups read elsewhere (the active group stays).
    void setGroups(Groups groups);

    const QSet<QString> &selectedSet() const { return m_selectedSet; }

private:
    QStringList m_selected;
    QSet<QString> m_selectedSet;
    QStringList m_order;
    QStringList m_names;
    QHash<QString, QString> m_assignments;
    QStringList m_assignmentOrder; // keeps the stored value's member order stable
    QString m_active = kAllGroups;
};
