#pragma once

#include "screens/family_person/family_person_state.h"

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The life-event editor ("Add Life Event" / "Edit Life Event"): type, title, date,
// place, description, importance, the linked photos and documents and the two switches.
// It works on its own copy; Save (title and date required) and Delete write through the
// page's state and close once the page has reloaded; a failed write keeps it open.
class LifeEventEditorDialog : public QDialog {
    Q_OBJECT
public:
    LifeEventEditorDialog(FamilyPersonState &state, std::optional<FamilyLifeEvent> existing, QWidget *parent = nullptr);

    // The working copy as it would be saved.
    FamilyLifeEventValues values() const;
    const QString &workingType() const { return m_type; }
    QComboBox *typeBox() const { return m_typeBox; }
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *dateField() const { return m_date; }
    QPushButton *linkPhotosButton() const { return m_linkPhotos; }
    QPushButton *linkDocumentsButton() const { return m_linkDocuments; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *deleteButton() const { return m_delete; }
    void setLinkedPhotos(const QStringList &paths);
    void setLinkedDocuments(const QStringList &paths);
    void save();
    void deleteEvent();

    // The photo picker opened last (tests and screenshots).
    QDialog *lastPicker() const { return m_lastPicker; }
    void openPhotoPicker();
    void openDocumentPicker();

    // "Event Photos": the paths whose files exist in a grid of four; nullptr when none exists.
    static QDialog *linkedPhotosDialog(const QStringList &paths, QWidget *parent);

private:
    void refreshMedia();
    void setImportance(const QString &importance);

    FamilyPersonState &m_state;
    std::optional<FamilyLifeEvent> m_existing;
    QString m_type;
    QString m_importance;
    QStringList m_photos;
    QStringList m_documents;
    QComboBox *m_typeBox = nullptr;
    QLineEdit *m_title = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_place = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QList<QPushButton *> m_importanceButtons;
    QPushButton *m_linkPhotos = nullptr;
    QPushButton *m_linkDocuments = nullptr;
    QCheckBox *m_timeline = nullptr;
    QCheckBox *m_book = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_delete = nullptr;
    QPointer<QDialog> m_lastPicker;
    bool m_writing = false;
};

// "Link Documents to Life Event": the documents linked to the person, each with a box;
// result() holds the sorted selection once "Link … Selected" was pressed.
class EventDocumentPickerDialog : public QDialog {
    Q_OBJECT
public:
    EventDocumentPickerDialog(const QStringList &documents, const QStringList &selected, QWidget *parent = nullptr);
    const std::optional<QStringList> &result() const { return m_result; }
    void setChecked(const QString &path, bool checked);
    QPushButton *linkButton() const { return m_link; }

private:
    QSet<QString> m_selected;
    std::optional<QStringList> m_result;
    QPushButton *m_link = nullptr;
};
