#pragma once

#include "screens/books/book_face_focus.h"
#include "screens/books/book_material_browser.h"

#include <QDialog>
#include <QHash>
#include <QModelIndexList>
#include <QWidget>

#include <functional>

class PhotoThumbnailCache;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class BookMaterialGridModel;

// What the chooser asks of the workspace; each changes the workspace's state, after which
// the workspace hands the panel its new inputs.
struct BookMaterialActions {
    std::function<void(const QString &filter)> kindFilterChanged;
    std::function<void(const QString &kind, const QString &key, bool selected)> selectionChanged;
    std::function<void(const QString &kind, const QString &key, bool favorite)> favoriteChanged;
    std::function<void()> save;
    std::function<void(const QString &entry)> groupFilterChanged;
    std::function<void()> newGroup;
    std::function<void(const QString &path, const QString &entry)> groupAssigned;
    std::function<void(int oldIndex, int newIndex)> reorder;
    std::function<void(const QString &path)> moveToTop;
};

// The gather panel: on the left every connected item with kind chips, search, sort, format
// filter and a grid that pages in 48 at a time; on the right the photos selected for the
// book in book order with their groups, a group filter, move to top and drag by handle.
class BookGatherMaterialPanel : public QWidget {
    Q_OBJECT
public:
    explicit BookGatherMaterialPanel(BookMaterialActions actions, QWidget *parent = nullptr);
    ~BookGatherMaterialPanel() override;

    // Draws the workspace's current materials (the browser's search, sort, format and
    // paging stay as they are).
    void setInputs(const BookMaterialInputs &inputs);
    // The actions can be given after the panel is made (they may need the dialog it sits in).
    void setActions(BookMaterialActions actions) { m_actions = std::move(actions); }

    BookMaterialBrowser &browser() { return m_browser; }
    const BookMaterialBrowser::View &view() const { return m_view; }
    QListView *grid() const { return m_grid; }
    QLineEdit *searchField() const { return m_search; }
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *showingLabel() const { return m_showing; }
    QPushButton *saveButton() const { return m_save; }
    QWidget *selectedList() const { return m_selectedList; }
    // How many rows of the selected list are built (they are added a page at a time).
    int selectedRowCount() const;
    // What the grid holds under a point of its viewport: the tile's star, its check box or
    // the rest of it.
    enum class TilePart { None, Star, Check, Body };
    TilePart tilePartAt(const QPoint &viewportPoint, int *row = nullptr) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void redraw();
    void rebuildSelectedList();
    void resetBrowser();
    void loadMoreIfNearBottom();
    void addSelectedRows();
    void layoutGrid();
    QModelIndexList visibleTiles() const;
    void dropDecodesOutOfSight();

    BookMaterialActions m_actions;
    BookMaterialInputs m_inputs;
    BookMaterialBrowser m_browser;
    BookMaterialBrowser::View m_view;
    PhotoThumbnailCache *m_gridThumbnails;
    PhotoThumbnailCache *m_listThumbnails;
    BookFaceFocus *m_faces;

    QStackedWidget *m_stack = nullptr;
    QLabel *m_head = nullptr;
    QPushButton *m_save = nullptr;
    QList<QPushButton *> m_chips;
    QLineEdit *m_search = nullptr;
    QComboBox *m_sort = nullptr;
    QComboBox *m_format = nullptr;
    QLabel *m_showing = nullptr;
    QStackedWidget *m_gridStack = nullptr;
    QListView *m_grid = nullptr;
    BookMaterialGridModel *m_gridModel = nullptr;
    QLabel *m_empty = nullptr;
    QLabel *m_selectedHeading = nullptr;
    QComboBox *m_groupFilter = nullptr;
    QStackedWidget *m_selectedStack = nullptr;
    QWidget *m_selectedList = nullptr;
    QVBoxLayout *m_selectedLayout = nullptr;
    QStringList m_shownSelectedPhotos;
    QStringList m_shownGroupNames;
    QHash<QString, QString> m_shownAssignments;
};

// "Gather Book Materials": the panel in a modal dialog of 1100 by 760 with a close button.
// Closing returns nothing and stores nothing; the panel's own button saves.
class BookMaterialChooserDialog : public QDialog {
    Q_OBJECT
public:
    explicit BookMaterialChooserDialog(BookMaterialActions actions, QWidget *parent = nullptr);
    BookGatherMaterialPanel *panel() const { return m_panel; }

private:
    BookGatherMaterialPanel *m_panel;
};
