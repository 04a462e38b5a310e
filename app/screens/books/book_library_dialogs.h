#pragma once

#include "screens/books/book_library_state.h"

#include <QDialog>

#include <optional>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace books {

// "Create New Veyra Book": the book's name, an optional subtitle and what the book follows.
// "Create Book" closes it only when the trimmed name is not empty (nothing is said
// otherwise); "Cancel" closes it without a result.
class NewBookDialog : public QDialog {
    Q_OBJECT
public:
    explicit NewBookDialog(QWidget *parent = nullptr);

    // The trimmed name and subtitle and the chosen scope once accepted; nothing otherwise.
    std::optional<NewBookData> result() const { return m_result; }

    QLineEdit *nameField() const { return m_name; }
    QLineEdit *subtitleField() const { return m_subtitle; }
    QPushButton *createButton() const { return m_create; }
    QRadioButton *scopeButton(VeyraBookScope scope) const;

private:
    void tryCreate();

    QLineEdit *m_name;
    QLineEdit *m_subtitle;
    QPushButton *m_create;
    QList<QRadioButton *> m_scopes;
    std::optional<NewBookData> m_result;
};

// "Delete this book?": accepted only by "Delete Book"; closing it counts as no.
class DeleteBookDialog : public QDialog {
    Q_OBJECT
public:
    DeleteBookDialog(const QString &title, QWidget *parent = nullptr);
    static QString messageFor(const QString &title);
};

} // namespace books
