#pragma once

#include "database/sports_card_store.h"

#include <QDialog>

#include <optional>

class AddCardSetState;
class QComboBox;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;

// "Add Sports Card Set": chooses one set of the online checklists and hands back its card
// rows. The loads start when the dialog opens and end when it closes.
class AddCardSetDialog : public QDialog {
    Q_OBJECT

public:
    explicit AddCardSetDialog(QWidget *parent = nullptr);
    ~AddCardSetDialog() override;

    AddCardSetState &state() { return *m_state; }
    // The chosen set after the add button; none otherwise.
    const std::optional<SportsCardSetInstall> &result() const { return m_result; }

    // Opens the dialog modally; the chosen set, or none when cancelled.
    static std::optional<SportsCardSetInstall> choose(QWidget *parent);

    void done(int code) override;

private:
    void refresh();

    AddCardSetState *m_state;
    QStackedWidget *m_pages;
    QComboBox *m_sport;
    QComboBox *m_year;
    QComboBox *m_file;
    QComboBox *m_set;
    QProgressBar *m_filesBusy;
    QProgressBar *m_setsBusy;
    QLabel *m_error;
    QFrame *m_summary;
    QLabel *m_summaryTitle;
    QLabel *m_summarySet;
    QLabel *m_summaryCount;
    QPushButton *m_add;
    std::optional<SportsCardSetInstall> m_result;
    bool m_refreshing = false;
};
