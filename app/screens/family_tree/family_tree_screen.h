#pragma once

#include "screens/family_tree/family_tree_state.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class FamilyPeopleListModel;
class FamilyPeopleListView;
class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class FlowLayout;

// The family tree page: the banner, the action bar, and below them the genealogy tools
// panel beside the directory of tree persons with its search, filters, sort, chips,
// frequently viewed box and rows. Draws FamilyTreeState and runs the page's dialogs.
class FamilyTreeScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideBody = 820;
    // The people panel's least height below the tools panel in the narrow layout.
    static constexpr int kNarrowPeopleHeight = 420;

    explicit FamilyTreeScreen(std::optional<qint64> initialPersonId = std::nullopt,
                              std::optional<QString> initialSearchText = std::nullopt, FamilyTreeOpeners openers = {},
                              QWidget *parent = nullptr);

    FamilyTreeState &state() { return *m_state; }

    // The page's actions (also reached through its buttons).
    void openVeyraHints();
    void showPeopleFilters();
    void showPeopleSortMenu();
    void chooseBranchAnchor(std::function<void()> then = {});
    void mergeDuplicatePerson(const FamilyPerson &duplicate);
    void openTreeHealthTools();
    void createVerifiedBackup();
    void showBackupInspector();
    void showDiagnostics();
    void openVisualTreeChooser();
    void openFanChartChooser();
    // Opens the GEDCOM import page as a route; closed receives whether it imported.
    void openGedcomImport(std::function<void(bool)> closed);
    // The general tree-person chooser; chosen runs with the person, or not at all.
    void chooseGenealogyPerson(const QString &title, std::function<void(const FamilyPerson &)> chosen,
                               std::function<void()> cancelled = {});

    // The dialog opened last (tests and screenshots).
    QDialog *lastDialog() const { return m_lastDialog; }
    QLineEdit *searchField() const { return m_searchField; }

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBanner();
    QWidget *buildActionBar();
    QWidget *buildPeoplePanel();
    void rebuild();
    void rebuildChips();
    void rebuildFrequent();
    void showDialog(QDialog *dialog);
    void showPersonMenu(const FamilyPerson &person, const QPoint &globalPosition);
    void reopenHints();
    void connectGedcomExport();

    FamilyTreeState *m_state;
    bool m_shownOnce = false;
    QPointer<QDialog> m_lastDialog;
    QPointer<class FamilyTreeJobDialog> m_exportProgress;

    QBoxLayout *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_toolsPanel = nullptr;
    QWidget *m_peoplePanel = nullptr;
    QLabel *m_countLabel = nullptr;
    QPushButton *m_hintsButton = nullptr;
    QLabel *m_hintsBadge = nullptr;
    QLabel *m_panelCount = nullptr;
    QLineEdit *m_searchField = nullptr;
    QPushButton *m_filterButton = nullptr;
    QPushButton *m_sortButton = nullptr;
    QPushButton *m_clearButton = nullptr;
    QWidget *m_chips = nullptr;
    FlowLayout *m_chipsLayout = nullptr;
    QScrollArea *m_frequent = nullptr;
    QStackedWidget *m_listStack = nullptr;
    FamilyPeopleListView *m_list = nullptr;
    FamilyPeopleListModel *m_model = nullptr;
    QLabel *m_emptyText = nullptr;
    QPushButton *m_addFirst = nullptr;
};
