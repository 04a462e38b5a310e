#pragma once

#include "screens/collections/collection_states.h"

#include <QWidget>

#include <functional>

class FlowGrid;
class QLabel;
class QProgressBar;
class QScrollArea;
class QVBoxLayout;

// The seven actions the shell hands the overview.
struct AllCollectionsActions {
    std::function<void()> onOpenCoins;
    std::function<void()> onOpenSportsCards;
    std::function<void()> onOpenAntiques;
    std::function<void()> onOpenValuables;
    std::function<void()> onOpenPostcards;
    std::function<void()> onOpenDocuments;
    std::function<void()> onOpenStories;
};

// The banner of the overview: the shipped image scaled to cover, or our own painted art
// when the image is not there, under the title and subtitle.
class CollectionMuseumBanner : public QWidget {
    Q_OBJECT
public:
    CollectionMuseumBanner(QString title, QString subtitle, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_subtitle;
    QImage m_image;
};

// The all collections page: banner, action bar, "YOUR COLLECTIONS" and the tiles of the
// seven built-in kinds, the user's collections and "Create New Collection".
class AllCollectionsScreen : public QWidget {
    Q_OBJECT
public:
    // Opens a user collection's page; closed runs when it is gone.
    using CollectionOpener = std::function<void(QWidget *from, const CustomCollection &, std::function<void()> closed)>;

    explicit AllCollectionsScreen(AllCollectionsActions actions, CollectionOpener opener = {},
                                  QWidget *parent = nullptr);

    AllCollectionsState &state() { return *m_state; }
    int columnCount() const;
    QStringList tileTitles() const;
    bool isCompact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void render();
    void applySpacing();
    void openCollection(const CustomCollection &collection);
    QWidget *tile(const QString &title, const QString &subtitle, const QIcon &icon, std::function<void()> action,
                  bool create);

    AllCollectionsActions m_actions;
    CollectionOpener m_opener;
    AllCollectionsState *m_state;
    QVBoxLayout *m_column;
    QWidget *m_actionBar;
    QProgressBar *m_progress;
    QScrollArea *m_scroll;
    FlowGrid *m_grid;
    bool m_compact = false;
};
