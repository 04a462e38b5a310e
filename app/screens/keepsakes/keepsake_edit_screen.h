#pragma once

#include "models/antique.h"
#include "models/valuable.h"
#include "screens/common/page_kit_forms.h"
#include "screens/keepsakes/keepsake_editor_state.h"

#include <QWidget>

#include <functional>
#include <optional>

class FamilyConnectionsSection;
class QComboBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

// The antique and valuable editor: photos, research, identification, condition,
// provenance with the family connections, value, supporting materials and notes. Closes
// its route with true after a save or a delete.
class KeepsakeEditScreen : public QWidget {
    Q_OBJECT
public:
    // The pickers answer in tests in place of the file dialogs.
    using FilesPicker = std::function<QStringList(QWidget *parent, bool imagesOnly)>;

    KeepsakeEditScreen(KeepsakeEditorConfig config, std::optional<KeepsakeRecord> record,
                       QStringList initialImagePaths = {}, FilesPicker picker = {}, QWidget *parent = nullptr);

    KeepsakeEditorState &state() { return *m_state; }
    KeepsakeForm form() const;
    void save();
    void remove();
    void addPhotos();
    void addFiles();
    void refreshResearch();
    void search(const QString &key);
    void researchOnline();
    void openFile(const QString &path);

private:
    std::optional<QString> query();
    void renderPhotos();
    void renderDocuments();
    void renderSaving();

    KeepsakeEditorState *m_state;
    FilesPicker m_picker;
    QLineEdit *m_research;
    page_kit::TextField m_title, m_description, m_year, m_acquiredFrom, m_conditionNotes, m_provenance,
        m_appraisalSource, m_valuationDate, m_notes;
    page_kit::AmountField m_purchasePrice, m_estimatedValue;
    QComboBox *m_condition;
    QVBoxLayout *m_photos;
    QVBoxLayout *m_documents;
    QPushButton *m_save;
};

// The two editors by their names.
KeepsakeEditScreen *antiqueEditScreen(std::optional<Antique> antique, QStringList initialImagePaths = {});
KeepsakeEditScreen *valuableEditScreen(std::optional<Valuable> valuable, QStringList initialImagePaths = {});
