#pragma once

#include "database/photo_location_assignment_store.h"
#include "database/photo_person_name_store.h"
#include "models/cofra_photo.h"
#include "models/family_person.h"
#include "screens/batch_editor/batch_edit_form.h"
#include "screens/batch_editor/batch_edit_people.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <functional>
#include <optional>

// The questions the batch editor asks on its way. The screen answers them with modal
// dialogs; tests answer them at once. Each is asked on the UI thread.
class BatchEditPrompts {
public:
    // One row of "Choose identified person".
    struct IdentifiedRow {
        QString name;
        QString detail; // "Linked to <name> • <life span>" or "Not linked to Family Tree"
        bool linked = false;
    };

    virtual ~BatchEditPrompts() = default;
    // "Confirm bulk photo update" for more than 100 photos.
    virtual bool confirmBulkUpdate(int count) = 0;
    // The tree-person search with its title; none when cancelled.
    virtual std::optional<FamilyPerson> chooseFamilyPerson(const QString &title, const QList<FamilyPerson> &people,
                                                           bool personIcons) = 0;
    // "Name shown in Photos" filled with name; the trimmed answer, none when cancelled.
    virtual std::optional<QString> askPhotosName(const FamilyPerson &person, const QString &name) = 0;
    // "Change name shown in Photos"; the trimmed answer, none when cancelled.
    virtual std::optional<QString> askRenamedName(const QString &name) = 0;
    // "Choose identified person"; the chosen name.
    virtual std::optional<QString> chooseIdentifiedPerson(const QList<IdentifiedRow> &rows) = 0;
    // "Which face is <name>?"; the chosen face's id, none for "Not sure".
    virtual std::optional<qint64> chooseFace(const batch_edit::FaceOffer &offer) = 0;
};

// What the editor reaches outside the catalog. Both run on worker threads.
struct BatchEditServices {
    // Coordinates of a place text, none when it cannot be found; never throws.
    std::function<std::optional<MapCoordinates>(const QString &place)> geocode;
    // Takes the journal entry of each edited photo instead of the catalog's sync journal
    // (unset: the edit layer journals with the sync service).
    std::function<void(const QStringList &changedFields, const QString &path)> journal;
};

// The state of the batch metadata editor: the selected photos, the five cards of the form,
// the lists loaded when it opens, the names added from the family tree, and the apply.
//
// UI thread. Catalog reads and writes run on worker threads that hold copies of what they
// need; their results come back to this object only while it lives, so closing the screen
// (destroying the state) ends every action quietly. The journal of an apply goes on after
// the screen closed.
class BatchEditState : public QObject {
    Q_OBJECT

public:
    enum class Field { People, Tags, Date, Location, Description };

    BatchEditState(QList<CofraPhoto> photos, BatchEditPrompts *prompts, BatchEditServices services = {},
                   QObject *parent = nullptr);
    ~BatchEditState() override;

    // The three start-up loads: family people, known locations, recognised people and links.
    void start();

    const QList<CofraPhoto> &photos() const { return m_photos; }
    const batch_edit::Form &form() const { return m_form; }

    void setApply(Field field, bool on);
    void setRemoveCurrent(Field field, bool on);
    bool applies(Field field) const;
    bool removesCurrent(Field field) const;
    void setPeopleText(const QString &text);
    void setTagsText(const QString &text);
    void setDateText(const QString &text);
    void setDateCertainty(const QString &certainty);
    void setLocationText(const QString &text);
    void setDescriptionText(const QString &text);

    // Enabling of the controls.
    bool applying() const { return m_applying; }
    bool inputEnabled(Field field) const;
    bool dateTextEnabled() const;

    int appliedCount() const { return m_appliedCount; }
    // "<count> photos selected" or "Updating <saved> of <count>...".
    QString statusText() const;
    QString title() const;

    const QList<FamilyPerson> &familyPeople() const { return m_familyPeople; }
    const QStringList &knownLocations() const { return m_knownLocations; }
    const QStringList &recognizedPeople() const { return m_recognizedPeople; }
    const QList<PhotoPersonNameLink> &photoPersonLinks() const { return m_photoPersonLinks; }
    // The names added from the tree, in the order added, with the person's id.
    const QList<QPair<QString, qint64>> &pendingFamilyPersonIds() const { return m_pending; }
    QStringList locationSuggestions(const QString &typed) const;
    // "Link identified person" or "Link identified person (<count>)".
    QString linkButtonText() const;
    // The chip label of a pending name: "<name> • <life span>" when the person is known.
    QString chipLabel(const QString &name) const;

    // The People card's actions.
    void addPersonFromFamilyTree();
    void renamePendingPerson(const QString &name);
    void removePendingPerson(const QString &name);
    void linkRecognizedPersonToFamilyTree();

    // The apply; finished(true) when it succeeded.
    void applyChanges();

signals:
    void changed();
    void message(const QString &text);
    // The editor is done: true after a successful apply.
    void finished(bool applied);
    // The start-up loads have all come back (tests).
    void loaded();

private:
    // The card's check box (or its "Remove current" box) in the form.
    bool &flag(Field field, bool removeCurrent);
    void loadRecognizedPeopleAndLinks(std::function<void()> then = {});
    void noteLoaded();
    void setPending(const QString &name, qint64 id);
    std::optional<qint64> pendingId(const QString &name) const;
    void applyFailed(const QString &error);
    void offerFaceConnections(const QStringList &names);
    void offerNextFace(QList<batch_edit::FaceOffer> offers, int index);
    QSet<QString> selectedPaths() const;

    QList<CofraPhoto> m_photos;
    BatchEditPrompts *m_prompts;
    BatchEditServices m_services;
    batch_edit::Form m_form;
    bool m_applying = false;
    int m_appliedCount = 0;
    QList<FamilyPerson> m_familyPeople;
    QStringList m_recognizedPeople;
    QList<PhotoPersonNameLink> m_photoPersonLinks;
    QList<QPair<QString, qint64>> m_pending;
    QStringList m_knownLocations;
    int m_loadsOutstanding = 0;
};
