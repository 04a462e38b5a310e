#pragma once

#include "books/book_gather.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

// What the page editor keeps of "Edit Book Page": the texts trimmed, the chosen keys.
struct MaterialPageEditResult {
    QString title;
    QString subtitle;
    QString body;
    QString designKey;
    QString paperKey;
    bool operator==(const MaterialPageEditResult &) const = default;
};

// "Edit Book Page": the title, subtitle and text of a story, document or keepsake page,
// with its design and paper chips. A stored key outside the chips shows no chip selected
// and comes back unchanged unless a chip is clicked. Writes nothing: the caller stores the
// result.
class MaterialPageEditDialog : public QDialog {
    Q_OBJECT

public:
    MaterialPageEditDialog(const QString &title, const QString &subtitle, const QString &body, const QString &designKey,
                           const QString &paperKey, QWidget *parent = nullptr);

    // Set by "Save Page"; empty after "Cancel" or when dismissed.
    const std::optional<MaterialPageEditResult> &result() const { return m_result; }
    QString designKey() const { return m_designKey; }
    QString paperKey() const { return m_paperKey; }

private:
    void showChoices();

    QLineEdit *m_title;
    QLineEdit *m_subtitle;
    QPlainTextEdit *m_body;
    QList<QPushButton *> m_designChips;
    QList<QPushButton *> m_paperChips;
    QString m_designKey;
    QString m_paperKey;
    std::optional<MaterialPageEditResult> m_result;
};

// What "Add Document Page" hands the page adder.
struct DocumentPageDraft {
    QString path;
    QString title;
    QString subtitle;
    QString body;
    bool withStory = true;
    bool operator==(const DocumentPageDraft &) const = default;
};

// "Add Document Page": a document gathered for the book or any image file, its title,
// date or source, and whether the page shows a transcription beside the scan. A path that
// is empty, missing or not an image the page can show keeps the dialog open with a message.
class DocumentPageCreateDialog : public QDialog {
    Q_OBJECT

public:
    explicit DocumentPageCreateDialog(const QList<BookGatherItem> &documents, QWidget *parent = nullptr);

    const std::optional<DocumentPageDraft> &draft() const { return m_draft; }
    // "Add Document Page": closes with the draft, or shows why the path is refused.
    void tryAdd();

    static QString refusalMessage();

private:
    QList<BookGatherItem> m_documents;
    QComboBox *m_saved = nullptr;
    QLineEdit *m_path;
    QLineEdit *m_title;
    QLineEdit *m_subtitle;
    QCheckBox *m_withStory;
    QWidget *m_storyField;
    QPlainTextEdit *m_body;
    std::optional<DocumentPageDraft> m_draft;
};
