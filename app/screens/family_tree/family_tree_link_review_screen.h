#pragma once

#include "screens/family_tree/family_tree_link_review_state.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QScrollArea;
class QStackedWidget;

// The page that links the names of identified faces to tree persons: statistics, a search
// with a "Show" filter, and one row per name with its link, suggestion or chooser.
class FamilyTreeLinkReviewScreen : public QWidget {
    Q_OBJECT
public:
    explicit FamilyTreeLinkReviewScreen(QWidget *parent = nullptr);

    FamilyTreeLinkReviewState &state() { return *m_state; }
    // The person chooser for a name; chosen runs with the picked person.
    QDialog *pick(const QString &name, std::function<void(const FamilyPerson &)> chosen);
    QDialog *lastDialog() const { return m_lastDialog; }

private:
    void rebuild();
    QWidget *stat(const QString &label, int count);
    QWidget *nameRow(const QString &name);

    FamilyTreeLinkReviewState *m_state;
    QStackedWidget *m_stack;
    QWidget *m_ready;
    QWidget *m_statsRow;
    QLineEdit *m_search;
    QComboBox *m_show;
    QScrollArea *m_list;
    class QLabel *m_errorText;
    QPointer<QDialog> m_lastDialog;
};
