#pragma once

#include "catalog_edits/document_edits.h"
#include "models/document_record.h"
#include "models/family_person.h"
#include "trash/document_trash.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace documents {

// The 64 x 78 preview of one file: the rendered picture scaled to cover the frame, a small
// ring while it renders, else the extension mark.
class DocumentThumbnail : public QWidget {
    Q_OBJECT
public:
    explicit DocumentThumbnail(const QString &filePath, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {64, 78}; }
    // Paints the preview of path into rect (also used by the painted card list).
    static void paintPreview(QPainter &painter, const QRectF &rect, const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_path;
};

// "Link Family Tree People": every tree person with a check box, a search over names,
// places and life spans; ticked people stay ticked while hidden by the search.
class FamilyPeopleChooserDialog : public QDialog {
    Q_OBJECT
public:
    FamilyPeopleChooserDialog(QList<FamilyPerson> everyone, const QList<FamilyPerson> &chosen,
                              QWidget *parent = nullptr);
    QLineEdit *searchField() const { return m_search; }
    QList<FamilyPerson> matching() const;
    void setChosen(qint64 id, bool chosen);
    const QSet<qint64> &chosenIds() const { return m_chosen; }
    // "Use Selected People": every listed person whose id is chosen, in list order.
    QList<FamilyPerson> result() const;
    void clearAll();

private:
    void refresh();
    QList<FamilyPerson> m_everyone;
    QSet<qint64> m_chosen;
    QLineEdit *m_search;
    QLabel *m_count;
    QVBoxLayout *m_rows;
    QWidget *m_rowsHost;
    QPushButton *m_clearAll;
};

// "Add Document" / "Edit Document". Save writes the row and the path's tree links in one
// transaction; the dialog stays open on a failure.
class DocumentEditorDialog : public QDialog {
    Q_OBJECT
public:
    DocumentEditorDialog(std::optional<DocumentRecord> document, const QString &path, QList<FamilyPerson> linked,
                         QWidget *parent = nullptr);
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *dateField() const { return m_date; }
    QComboBox *typeField() const { return m_type; }
    QLineEdit *peopleField() const { return m_people; }
    QLineEdit *sourceField() const { return m_source; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    const QList<FamilyPerson> &chosenPeople() const { return m_chosen; }
    void setChosenPeople(QList<FamilyPerson> people);
    void removePerson(qint64 id);
    QPushButton *linkButton() const { return m_linkButton; }
    // The record Save writes now.
    DocumentRecord recordToSave(qint64 now) const;
    // Runs the save; false when the title is blank. saved() or saveFailed() follows.
    bool save();
    std::optional<qint64> savedId() const { return m_savedId; }

signals:
    void saved();
    void saveFailed(const QString &message);

private:
    void refreshPeople();
    std::optional<DocumentRecord> m_document;
    QString m_path;
    QList<FamilyPerson> m_chosen;
    std::optional<qint64> m_savedId; // the row a retry rewrites once it exists
    qint64 m_savedCreated = 0;
    bool m_saving = false;
    QLineEdit *m_title, *m_date, *m_people, *m_source;
    QComboBox *m_type;
    QPlainTextEdit *m_description;
    QPushButton *m_linkButton;
    QLabel *m_noPeople;
    QWidget *m_chips;
};

class DocumentBatchEditDialog : public QDialog {
    Q_OBJECT
public:
    explicit DocumentBatchEditDialog(int documentCount, QWidget *parent = nullptr);
    QCheckBox *toggle(int index) const { return m_toggles[index]; } // type, date, people, source, description
    QComboBox *typeField() const { return m_type; }
    QLineEdit *dateField() const { return m_date; }
    QLineEdit *peopleField() const { return m_peopleText; }
    QLineEdit *sourceField() const { return m_source; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    catalog_edits::DocumentBatchEdit result() const;
    // "Apply Changes": accepts unless nothing is ticked.
    void apply();

private:
    QCheckBox *m_toggles[5];
    QComboBox *m_type;
    QLineEdit *m_date, *m_peopleText, *m_source;
    QPlainTextEdit *m_description;
};

// "Document Trash": the entries oldest first, each with Restore and Delete Permanently.
class DocumentTrashDialog : public QDialog {
    Q_OBJECT
public:
    using Callback = std::function<void(const TrashEntry &, std::function<void(bool)>)>;
    DocumentTrashDialog(QList<TrashEntry> entries, Callback restore, Callback remove, QWidget *parent = nullptr);
    const QList<TrashEntry> &entries() const { return m_entries; }
    bool busy() const { return m_busy; }
    void restoreEntry(int index);
    // Asks first; confirmed by the question's "Delete Permanently".
    void deleteEntry(int index);
    static QString countText(int count);

private:
    void rebuild();
    void finish(const TrashEntry &entry, bool ok, const QString &good, const QString &bad);
    QList<TrashEntry> m_entries;
    Callback m_restore, m_remove;
    bool m_busy = false;
    QLabel *m_count;
    QVBoxLayout *m_list;
    QWidget *m_listHost;
    QPushButton *m_close;
};

} // namespace documents
