#pragma once

#include "screens/collections/collection_states.h"

#include <QWidget>

#include <functional>

class FlowGrid;
class QLabel;
class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

// The page of one user-defined collection: search, a grid of item cards, Add Item, and
// per item Edit, Move to Collection and Remove Item.
class CustomCollectionScreen : public QWidget {
    Q_OBJECT
public:
    // Opens the item editor for an item (none: add) and calls closed with its result.
    using EditorOpener =
        std::function<void(QWidget *from, const CustomCollection &collection,
                           const std::optional<CustomCollectionItem> &item, std::function<void(bool saved)> closed)>;

    explicit CustomCollectionScreen(CustomCollection collection, EditorOpener opener = {}, QWidget *parent = nullptr);

    CollectionPageState &state() { return *m_state; }
    void addItem();
    void editItem(const CustomCollectionItem &item);
    void moveItem(const CustomCollectionItem &item);
    void removeItem(const CustomCollectionItem &item);
    // Columns of the grid for a width: the fewest tiles at most 300 wide, 14 apart.
    static int columnsFor(int width);

private:
    void render();
    QWidget *card(const CustomCollectionItem &item);

    CollectionPageState *m_state;
    EditorOpener m_opener;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    QWidget *m_content;
    QLineEdit *m_search;
    QWidget *m_empty;
    QLabel *m_emptyText;
    QWidget *m_addFirst;
    FlowGrid *m_grid;
    class QuenmoorAppBar *m_bar;
};
