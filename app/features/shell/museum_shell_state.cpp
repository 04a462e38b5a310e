/*
 * Holds the shell's navigation rules as plain state changes. Operations write their fields first
 * and emit changed() last, because a directly connected listener reads the state back during the
 * signal. Pages left through select() or a search go on the history, and goBack() takes them off
 * again.
 */
#include "features/shell/museum_shell_state.h"

MuseumShellState::MuseumShellState(QObject *parent) : QObject(parent) {}

bool MuseumShellState::showsBackButton() const
{
    return m_page != CofraPage::searchAll && !m_history.isEmpty();
}

QString MuseumShellState::screenKey() const
{
    QString key = cofraPageName(m_page);
    if (m_page == CofraPage::familyTree) {
        key += QLatin1Char(':');
        // Without a focus person the key ends in ":none"; with person 7 it ends in ":7".
        key += m_familyFocusPersonId ? QString::number(*m_familyFocusPersonId) : QStringLiteral("none");
    }
    return key;
}

void MuseumShellState::select(CofraPage page)
{
    if (page == m_page)
        return;
    m_history.append(m_page);
    m_page = page;
    emit changed();
}

void MuseumShellState::goBack()
{
    if (m_history.isEmpty())
        return;
    // The page being left is not kept anywhere, so there is no way forward again. From home to
    // photos to documents the history is home, photos; going back shows photos and leaves home.
    m_page = m_history.takeLast();
    emit changed();
}

void MuseumShellState::performGlobalSearch(const QString &query)
{
    m_searchQuery = query.trimmed();
    if (m_page != CofraPage::searchAll) {
        m_history.append(m_page);
        m_page = CofraPage::searchAll;
    }
    emit changed();
}

void MuseumShellState::openSearchHit(const QString &category, const QString &title, std::optional<qint64> personId)
{
    if (category == QLatin1String("Family Tree") && personId) {
        m_familyFocusPersonId = personId;
        m_familyFocusName = title;
        // Moving from one person to another inside the tree adds no entry, so going back leaves
        // the tree. The history holds pages without their focus, so a later return to the tree
        // shows the latest person.
        if (m_page != CofraPage::familyTree)
            m_history.append(m_page);
        m_page = CofraPage::familyTree;
        emit changed();
        return;
    }
    // A "Family Tree" hit without a person id also ends here and keeps the earlier focus.
    select(destinationForSearchCategory(category));
}

void MuseumShellState::sportsCardImageChosen(const QString &imagePath)
{
    m_pendingSportsCardImagePath = imagePath;
    // With home, then quick capture, then this call, the history is just home, so going back skips
    // the capture page.
    m_page = CofraPage::sportsCards;
    emit changed();
}

void MuseumShellState::clearPendingSportsCardImage()
{
    m_pendingSportsCardImagePath.reset();
}

void MuseumShellState::setCollectionsExpanded(bool expanded)
{
    if (expanded == m_collectionsExpanded)
        return;
    m_collectionsExpanded = expanded;
    emit changed();
}

void MuseumShellState::setCoinsExpanded(bool expanded)
{
    if (expanded == m_coinsExpanded)
        return;
    m_coinsExpanded = expanded;
    emit changed();
}

CofraPage MuseumShellState::destinationForSearchCategory(const QString &category)
{
    if (category == QLatin1String("Photos"))
        return CofraPage::photos;
    if (category == QLatin1String("Family Tree"))
        return CofraPage::familyTree;
    if (category == QLatin1String("Documents") || category == QLatin1String("Newspaper clippings"))
        return CofraPage::documents;
    if (category == QLatin1String("Antiques"))
        return CofraPage::antiques;
    if (category == QLatin1String("Valuables"))
        return CofraPage::valuables;
    if (category == QLatin1String("Postcards"))
        return CofraPage::postcards;
    if (category == QLatin1String("Coins"))
        return CofraPage::coinSeries;
    if (category == QLatin1String("Sports Cards"))
        return CofraPage::sportsCards;
    // Unknown categories land here, and so does a different spelling such as "photos".
    return CofraPage::allCollections;
}
