#pragma once

#include "models/document_record.h"
#include "screens/documents/documents_state.h"

#include <QWidget>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace documents {

class DocumentTrash;

// The cards of the shown documents, painted (one row each, 8 apart) so that a large catalog
// lays out at once inside the page's scrolling. Each row: check box, preview, title, the
// detail line, the file name, and the buttons open, edit and (with an id) move to trash.
class DocumentCardList : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 96;
    static constexpr int kGap = 8;
    explicit DocumentCardList(QWidget *parent = nullptr);
    void setDocuments(QList<DocumentRecord> documents, QSet<qint64> selected);
    QSize sizeHint() const override;
    enum class Part { None, Check, Open, Edit, Trash, Body };
    Part partAt(const QPoint &point, int *row) const;
    QRect partRect(int row, Part part) const;

signals:
    void toggled(qint64 id, bool selected);
    void openRequested(const DocumentRecord &document);
    void editRequested(const DocumentRecord &document);
    void trashRequested(const DocumentRecord &document);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    QList<DocumentRecord> m_documents;
    QSet<qint64> m_selected;
};

// The shell's Documents page.
class DocumentsPage : public QWidget {
    Q_OBJECT
public:
    explicit DocumentsPage(QWidget *parent = nullptr);
    ~DocumentsPage() override;
    DocumentsState &state() { return *m_state; }
    DocumentCardList *cardList() const { return m_cards; }
    QLineEdit *searchField() const { return m_search; }

    void pickAndAddDocument();
    void showDocumentEditor(std::optional<DocumentRecord> document, const QString &initialFilePath = {});
    void editSelectedDocuments();
    void openDocument(const DocumentRecord &document);
    void deleteDocument(const DocumentRecord &document);
    void openDocumentTrash();
    // The page's Document Trash; work on it off the UI thread keeps it alive, so leaving the
    // page never cuts a move, a restore or a deletion short.
    DocumentTrash &trash();

signals:
    // After a save, a batch edit or a trash step has reloaded the list.
    void reloaded();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void reload();
    QWidget *buildBanner();
    QWidget *buildHealth();
    QWidget *buildSearch();
    void fillSidePanels();
    void fillLibraryHeader();
    void message(const QString &text, int milliseconds = 4000);

    DocumentsState *m_state;
    std::shared_ptr<DocumentTrash> sharedTrash();
    std::shared_ptr<DocumentTrash> m_trash;
    QStackedLayout *m_stack = nullptr;
    QBoxLayout *m_healthRow = nullptr;
    QBoxLayout *m_mainRow = nullptr;
    QWidget *m_side = nullptr;
    QVBoxLayout *m_sideLayout = nullptr;
    QLabel *m_docCount = nullptr;
    QLabel *m_typeCount = nullptr;
    QWidget *m_rings[5] = {};
    QLineEdit *m_search = nullptr;
    QComboBox *m_typeBox = nullptr;
    QLabel *m_libraryHeading = nullptr;
    QLabel *m_libraryCount = nullptr;
    QWidget *m_libraryButtons = nullptr;
    DocumentCardList *m_cards = nullptr;
    QWidget *m_empty = nullptr;
    bool m_filling = false;
    QString m_sideSignature;
    QString m_headerSignature;
    QStringList m_typeEntries;
};

} // namespace documents
