#pragma once

#include <QFrame>

class QLineEdit;

// The search bar of the "Search All" page: the text field and the "Search" button, which
// hand the text to the shell. Clearing the field starts no search.
class VeyraGlobalSearchBar : public QFrame {
    Q_OBJECT

public:
    explicit VeyraGlobalSearchBar(const QString &initialQuery, QWidget *parent = nullptr);

    // A rebuild with the shell's query: a new query replaces the field's text when they
    // differ; an unchanged one leaves the user's text alone.
    void setInitialQuery(const QString &query);
    QLineEdit *field() const { return m_field; }

signals:
    void searchRequested(const QString &text);

private:
    QLineEdit *m_field = nullptr;
    QString m_initialQuery;
};
