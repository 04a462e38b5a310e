#pragma once

#include "features/shell/cofra_page.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

// The navigation state of the main shell, without any widget: the page shown, the back
// history, the sidebar's two groups, the search query, the family tree's focus person and
// the image that quick capture hands to the sports-card page.
//
// Every operation that changes what the shell shows emits changed() exactly once (the
// shell's one rebuild); an operation that changes nothing emits nothing. Nothing here is
// saved: every run starts on home with an empty history, the collections group closed
// and the coins subgroup open. UI thread only.
//
// History rules:
//   select(p)              p == page: nothing. Else history += page, page = p.
//   goBack()               empty history: nothing. Else page = history.takeLast().
//   performGlobalSearch(q) query = q trimmed; unless on searchAll, history += page and
//                          page = searchAll (always one rebuild, even for the same query).
//   openSearchHit(h)       a "Family Tree" hit with a person id: focus = (id, title),
//                          history += page unless page is familyTree, page = familyTree.
//                          Any other hit: select(destinationForSearchCategory(category)).
//   sportsCardImageChosen  pending image = path, page = sportsCards, history unchanged.
class MuseumShellState : public QObject {
    Q_OBJECT
public:
    explicit MuseumShellState(QObject *parent = nullptr);

    CofraPage page() const { return m_page; }
    const QList<CofraPage> &history() const { return m_history; }
    bool collectionsExpanded() const { return m_collectionsExpanded; }
    bool coinsExpanded() const { return m_coinsExpanded; }
    const std::optional<QString> &pendingSportsCardImagePath() const { return m_pendingSportsCardImagePath; }
    const QString &searchQuery() const { return m_searchQuery; }
    const std::optional<qint64> &familyFocusPersonId() const { return m_familyFocusPersonId; }
    const std::optional<QString> &familyFocusName() const { return m_familyFocusName; }

    // The back button shows on every page but the search page while the history is not
    // empty.
    bool showsBackButton() const;
    // Identifies the screen shown: the page, and for the family tree also its focus person,
    // so that another focus person gives the page a fresh screen.
    QString screenKey() const;

    void select(CofraPage page);
    void goBack();
    void performGlobalSearch(const QString &query);
    // A search hit, by the fields the shell reads: its category, its title and the
    // family-tree person id that "Family Tree" hits carry.
    void openSearchHit(const QString &category, const QString &title, std::optional<qint64> personId);
    // Quick capture's sports-card image: shown pending on the sports-card page.
    void sportsCardImageChosen(const QString &imagePath);
    // The sports-card page attached the pending image to a card; no rebuild.
    void clearPendingSportsCardImage();
    void setCollectionsExpanded(bool expanded);
    void setCoinsExpanded(bool expanded);

    // The page that shows a search category (exact, case-sensitive comparison).
    static CofraPage destinationForSearchCategory(const QString &category);

signals:
    void changed();

private:
    CofraPage m_page = CofraPage::home;
    bool m_collectionsExpanded = false;
    bool m_coinsExpanded = true;
    std::optional<QString> m_pendingSportsCardImagePath;
    QString m_searchQuery;
    std::optional<qint64> m_familyFocusPersonId;
    std::optional<QString> m_familyFocusName;
    QList<CofraPage> m_history;
};
