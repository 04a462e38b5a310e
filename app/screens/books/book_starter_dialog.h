#pragma once

#include "books/book_starter.h"

#include <QDialog>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class QCheckBox;
class QPushButton;

// "Build Starter Book": the proposed pages as cards with a check box each, "Select All",
// "Clear", "Cancel" and "Add N Pages". Closes with the ticked keys, or nothing.
class BookStarterDialog : public QDialog {
    Q_OBJECT

public:
    explicit BookStarterDialog(const QList<book_starter::Suggestion> &suggestions, QWidget *parent = nullptr);

    const std::optional<QSet<QString>> &chosen() const { return m_chosen; }
    const QSet<QString> &selectedIds() const { return m_selected; }
    void setTicked(const QString &key, bool ticked);

private:
    void showSelection();

    QList<book_starter::Suggestion> m_suggestions;
    QSet<QString> m_selected;
    QList<QCheckBox *> m_boxes;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_add = nullptr;
    std::optional<QSet<QString>> m_chosen;
};

// The modal progress note of a starter run: a turning indicator and the message in bold.
// Neither Escape nor the window's close ends it; the run closes it.
class BookStarterProgressDialog : public QDialog {
    Q_OBJECT

public:
    explicit BookStarterProgressDialog(const QString &message, QWidget *parent = nullptr);
    void setMessage(const QString &message);
    void finish(); // closes it for good

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    class QLabel *m_message;
    bool m_finishing = false;
};
