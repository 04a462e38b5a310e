#pragma once

#include <QWidget>

class CardSetManagerState;
class QStackedWidget;
class QVBoxLayout;

// "Manage Card Sets": the installed sets with a delete button each, and "Clean Text".
class CardSetManagerScreen : public QWidget {
    Q_OBJECT

public:
    explicit CardSetManagerScreen(QWidget *parent = nullptr);
    CardSetManagerState &state() { return *m_state; }

private:
    void refresh();

    CardSetManagerState *m_state;
    QStackedWidget *m_pages;
    QVBoxLayout *m_list;
};
