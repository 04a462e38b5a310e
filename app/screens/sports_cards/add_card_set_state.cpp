/*
 * Runs a chain of three loads, years, files and sets, where each answer selects its first entry
 * and starts the next load. A new year or file clears what was loaded below it, and a late answer
 * is dropped when it no longer matches the current choice. An index of -1 means nothing is chosen,
 * and the text and card getters test for it before they touch a list. changed() tells a listener
 * to read the state again.
 */
#include "screens/sports_cards/add_card_set_state.h"

AddCardSetState::AddCardSetState(QObject *parent) : QObject(parent) {}

void AddCardSetState::close()
{
    // The flag is set first, so an answer delivered during or after the source's close is ignored.
    // The dialog can call this twice, from done() and from its destructor.
    m_closed = true;
    m_source.close();
}

void AddCardSetState::start()
{
    m_source.loadYears([this](const QString &error, const QStringList &years) {
        if (m_closed)
            return;
        m_loadingYears = false;
        if (!error.isEmpty()) {
            m_error = QStringLiteral("Could not load years: ") + error;
            emit changed();
            return;
        }
        m_years = years;
        m_year = years.isEmpty() ? -1 : 0;
        // Needed although loadFiles() emits too: with no years it returns without a signal, which
        // would leave the loading page up.
        emit changed();
        loadFiles();
    });
}

void AddCardSetState::chooseYear(int index)
{
    if (index < 0 || index >= m_years.size() || index == m_year)
        return;
    m_year = index;
    loadFiles();
}

void AddCardSetState::chooseFile(int index)
{
    if (index < 0 || index >= m_files.size() || index == m_file)
        return;
    m_file = index;
    loadSets();
}

void AddCardSetState::chooseSet(int index)
{
    if (index < 0 || index >= m_sets.size() || index == m_set)
        return;
    m_set = index;
    emit changed();
}

void AddCardSetState::loadFiles()
{
    if (m_year < 0)
        return;
    m_loadingFiles = true;
    m_files.clear();
    m_file = -1;
    m_sets.clear();
    m_set = -1;
    m_error.clear();
    emit changed();
    // Example: "1989" is requested, then "1990" is chosen; the first answer finds yearText() at
    // "1990" and is dropped.
    const QString year = m_years.at(m_year);
    m_source.loadFiles(year, [this, year](const QString &error, const QList<RemoteChecklistFile> &files) {
        if (m_closed || yearText() != year)
            return; // another year was chosen meanwhile; its own load answers
        m_loadingFiles = false;
        if (!error.isEmpty()) {
            m_error = QStringLiteral("Could not load checklists: ") + error;
            emit changed();
            return;
        }
        m_files = files;
        m_file = files.isEmpty() ? -1 : 0;
        emit changed();
        loadSets();
    });
}

void AddCardSetState::loadSets()
{
    if (m_file < 0)
        return;
    m_loadingSets = true;
    m_sets.clear();
    m_set = -1;
    m_error.clear();
    emit changed();
    // The path identifies the file, not its index: after a change of year, index 0 can be a
    // different file. The m_file test in the callback covers the time when the new year's list is
    // still empty.
    const QString path = m_files.at(m_file).repositoryPath;
    m_source.loadSets(m_files.at(m_file), [this, path](const QString &error, const QList<RemoteSet> &sets) {
        if (m_closed || m_file < 0 || m_files.at(m_file).repositoryPath != path)
            return;
        m_loadingSets = false;
        if (!error.isEmpty()) {
            m_error = QStringLiteral("Could not read checklist: ") + error;
        } else {
            m_sets = sets;
            m_set = 0;
        }
        emit changed();
    });
}

QString AddCardSetState::yearText() const
{
    return m_year >= 0 ? m_years.at(m_year) : QString();
}

QString AddCardSetState::brandText() const
{
    return m_file >= 0 ? m_files.at(m_file).brandForYear(yearText()) : QString();
}

QString AddCardSetState::setNameText() const
{
    return m_set >= 0 ? m_sets.at(m_set).name : QString();
}

QList<SportsCard> AddCardSetState::cards() const
{
    if (m_year < 0 || m_file < 0 || m_set < 0)
        return {};
    return card_checklist::buildCards(m_sets.at(m_set), m_sport, yearText(), brandText());
}

std::optional<SportsCardSetInstall> AddCardSetState::result() const
{
    // Rows exist only when year, file and set are all chosen, so at(m_file) below is in range.
    const QList<SportsCard> rows = cards();
    if (rows.isEmpty())
        return std::nullopt;
    return SportsCardSetInstall{card_checklist::setKey(m_files.at(m_file), setNameText()),
                                m_sport,
                                yearText(),
                                brandText(),
                                setNameText(),
                                rows};
}
