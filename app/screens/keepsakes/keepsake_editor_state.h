#pragma once

#include "catalog_edits/keepsake_edits.h"
#include "models/keepsake_record.h"
#include "screens/keepsakes/family_connections_state.h"
#include "screens/keepsakes/keepsake_rules.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

// The texts and rules by which the antique and the valuable editors differ.
struct KeepsakeEditorConfig {
    catalog_edits::KeepsakeKind kind = catalog_edits::KeepsakeKind::Antique;
    QString word;          // "Antique"
    QString folderName;    // "Antiques"
    QString addTitle;      // "Add Antique"
    QString editTitle;     // "Edit Antique"
    QString deleteToolTip; // "Delete Antique"
    QString saveText;      // "Save Antique"
    QString saveFailure;   // "Could not save antique: "
    QString deleteTitle;   // "Delete antique?"
    QString deleteText;
    QString identificationText;
    QString descriptionHint;
    QString conditionText;
    QString conditionNotesHint;
    QString provenanceText;
    QString valueText;
    QString notesHint;
    QString documentsText;
    QString researchText;
    FamilyConnectionsConfig family;
    bool researchFallsBackToRecord = true; // a blank field uses the saved value
    bool reportResearchFailures = true;    // "Research Online" says when a launch fails
    bool photoPlaceholderBox = false;      // the empty photos card shows a box
    int stripHeight = 180;
    int tileWidth = 230;
    int tileGap = 10;
    bool tileCover = false;
    bool tileRemoveToolTip = false;

    static KeepsakeEditorConfig antique();
    static KeepsakeEditorConfig valuable();
};

// The form's texts as the user typed them.
struct KeepsakeForm {
    QString title;
    QString description;
    QString year;
    QString acquiredFrom;
    QString purchasePrice;
    QString estimatedValue;
    QString notes;
    QString conditionNotes;
    QString provenance;
    QString appraisalSource;
    QString valuationDate;

    static KeepsakeForm of(const KeepsakeRecord &record);
};

// One antique or valuable in its editor: the record's lists, the condition, the family
// connections and the save and delete. Photos and files are copied into the kind's
// folders under Documents/Keldmark Veyra the moment they are added. UI thread; the
// copies and the catalog run on workers. Emits changed().
class KeepsakeEditorState : public QObject {
    Q_OBJECT
public:
    static inline const QStringList kConditions = {QStringLiteral("Excellent"), QStringLiteral("Very Good"),
                                                   QStringLiteral("Good"),      QStringLiteral("Fair"),
                                                   QStringLiteral("Poor"),      QStringLiteral("Unknown")};

    KeepsakeEditorState(KeepsakeEditorConfig config, std::optional<KeepsakeRecord> record,
                        QStringList initialImagePaths = {}, QObject *parent = nullptr);

    const KeepsakeEditorConfig &config() const { return m_config; }
    const KeepsakeRecord &record() const { return m_record; }
    // A stored record was given (or a new one has been inserted by a save whose link
    // step then failed: a retry updates it).
    bool isEditing() const { return m_record.id.has_value(); }
    bool openedForEdit() const { return m_openedForEdit; }
    FamilyConnectionsState *family() const { return m_family; }

    const QStringList &images() const { return m_images; }
    const QStringList &documents() const { return m_documents; }
    const QString &condition() const { return m_condition; }
    void setCondition(const QString &condition);
    void removeImage(int index);
    void removeDocument(int index);

    // The kind's folders: Documents/Keldmark Veyra/<Antiques>/Images and .../Documents.
    QString imageFolder() const;
    QString documentFolder() const;
    // Copies the chosen files ("<kind>_<µs>_<n><ext>") and appends the copies; a failed
    // copy ends the add and appends none of it. Paths that are not local files are skipped.
    void addImages(const QStringList &sources, std::function<void()> done = {});
    void addDocuments(const QStringList &sources, std::function<void()> done = {});
    // The handed-over images, as "<kind>_quick_<µs>_<i><ext>"; missing files skipped.
    void importInitialImages(std::function<void()> done = {});

    // The research search text built from the form (and, for antiques, the saved record).
    QString buildResearchQuery(const KeepsakeForm &form) const;

    bool isSaving() const { return m_saving; }
    // Save is possible: no save runs and the family links are loaded.
    bool canSave() const { return !m_saving && !m_family->isLoading(); }

    enum class SaveStart { Started, Invalid, NotReady };
    struct Validation {
        bool purchasePriceValid = true;
        bool estimatedValueValid = true;
        bool ok() const { return purchasePriceValid && estimatedValueValid; }
    };
    static Validation validate(const KeepsakeForm &form);
    // The record a save writes.
    KeepsakeRecord recordFrom(const KeepsakeForm &form) const;
    // Copy, insert or update, then the links; onSaved on success, onFailed with the
    // message bar text. Invalid: nothing written. NotReady: a save runs or the links are
    // still loading, nothing written.
    SaveStart save(const KeepsakeForm &form, std::function<void()> onSaved,
                   std::function<void(const QString &)> onFailed);
    // Copy, then delete; onDeleted on success. Failures are not reported.
    void remove(std::function<void()> onDeleted);

signals:
    void changed();

private:
    void copyFiles(const QStringList &sources, const QString &folder, const QString &prefix, bool numberBySkipped,
                   bool onlyExisting, QStringList KeepsakeEditorState::*list, std::function<void()> done);

    KeepsakeEditorConfig m_config;
    KeepsakeRecord m_record;
    bool m_openedForEdit = false;
    QStringList m_initialImagePaths;
    QStringList m_images;
    QStringList m_documents;
    QString m_condition;
    bool m_saving = false;
    FamilyConnectionsState *m_family;
};

// Opens the URLs one after another, pausing between them (also after the last); calls
// failed for each URL the launcher refused, and finished at the end. Stops when guard goes.
void launchInSequence(QObject *guard, const QStringList &urls, std::function<bool(const QUrl &)> launch,
                      std::function<void()> failed, std::function<void()> finished = {}, int pauseMs = 250);
