#include "screens/family_person/family_relationship_picker_state.h"

#include "core/async.h"
#include "core/diagnostics.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "screens/family_person/family_person_state.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <string_view>

namespace {

// Appends the text as UTF-8 with A-Z lower-cased, the only letters the catalog's search
// compares without case.
void appendAsciiFolded(std::string &out, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    for (const char c : bytes)
        out.push_back((c >= 'A' && c <= 'Z') ? char(c + 32) : c);
}

void appendSearchKey(std::string &out, const FamilyPerson &person)
{
    for (const QString *field : {&person.firstName, &person.middleName, &person.lastName, &person.birthName,
                                 &person.birthPlace, &person.deathPlace}) {
        appendAsciiFolded(out, *field);
        out.push_back('\n');
    }
}

// The tree's persons as the last picker prepared them, for the next one. A catalog change
// that touches the persons starts a new generation and drops them; a read that began
// before the change is not kept. Keyed by the catalog file, so another catalog never
// sees them. UI thread only.
struct PreparedTree {
    QString catalog;
    quint64 generation = 0;
    std::shared_ptr<const FamilyRelationshipPickerState::Candidates> candidates;
};

PreparedTree &preparedTree()
{
    static PreparedTree tree;
    return tree;
}

QString catalogFile()
{
    return DatabaseHelper::instance().database().path();
}

// Follows the catalog's notices once per run; connected before any picker's own reload.
void followTreeChanges()
{
    static bool following = false;
    if (following)
        return;
    following = true;
    CatalogChangeNotifier *notifier = &DatabaseHelper::instance().changes();
    QObject::connect(notifier, &CatalogChangeNotifier::changed, notifier, [](const CatalogChanges &changes) {
        if (!touches(changes, CatalogEntity::Person))
            return;
        PreparedTree &tree = preparedTree();
        ++tree.generation;
        tree.candidates.reset();
    });
}

// Keeps a whole tree's persons for the next picker, only when no change to the persons
// came in since the read began.
void keep(const std::shared_ptr<const FamilyRelationshipPickerState::Candidates> &candidates, quint64 treeGeneration,
          const QString &catalog)
{
    PreparedTree &tree = preparedTree();
    if (tree.generation == treeGeneration && catalogFile() == catalog) {
        tree.catalog = catalog;
        tree.candidates = candidates;
    }
}

} // namespace

FamilyRelationshipPickerState::FamilyRelationshipPickerState(FamilyPerson person, QString relationshipLabel,
                                                             QObject *parent)
    : QObject(parent), m_person(std::move(person)), m_label(std::move(relationshipLabel)),
      m_candidates(std::make_shared<Candidates>()), m_relation(catalog_edits::familyRelationFromText(m_label))
{
    if (m_person.id)
        m_unchoosable.insert(*m_person.id);
    followTreeChanges();
}

void FamilyRelationshipPickerState::forgetPreparedTree()
{
    PreparedTree &tree = preparedTree();
    ++tree.generation;
    tree.candidates.reset();
}

void FamilyRelationshipPickerState::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    if (!m_loading)
        refilter();
}

void FamilyRelationshipPickerState::take(std::shared_ptr<const Candidates> candidates, bool complete)
{
    m_candidates = std::move(candidates);
    markLeftOut();
    m_loading = false;
    m_complete = complete;
    refilter();
}

void FamilyRelationshipPickerState::markLeftOut()
{
    m_filtered = nullptr;
    const QList<FamilyPerson> &people = m_candidates->people;
    m_leftOut.assign(size_t(people.size()), 0);
    for (qsizetype i = 0; i < people.size(); ++i)
        m_leftOut[size_t(i)] = m_unchoosable.contains(*people[i].id) ? 1 : 0;
}

void FamilyRelationshipPickerState::readUnchoosable()
{
    if (!m_person.id || !m_relation)
        return;
    const int generation = ++m_unchoosableGeneration;
    async::run(
        this,
        [hub = *m_person.id, relation = *m_relation] {
            return catalog_edits::unchoosableFamilyRelatives(FamilyPersonState::catalog(), hub, relation);
        },
        [this, generation](QSet<qint64> unchoosable) {
            if (generation != m_unchoosableGeneration)
                return;
            unchoosable.insert(*m_person.id);
            // Relatives that change nothing of what is listed (a person with none) repaint nothing.
            if (unchoosable == m_unchoosable)
                return;
            m_unchoosable = std::move(unchoosable);
            markLeftOut();
            if (!m_loading)
                refilter();
        },
        [](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("PERSON HUB"),
                               QStringLiteral("reading the relatives failed: ") + errorText(error));
        });
}

void FamilyRelationshipPickerState::load()
{
    const int generation = ++m_generation;
    readUnchoosable();
    PreparedTree &tree = preparedTree();
    if (tree.candidates && tree.catalog == catalogFile()) {
        take(tree.candidates, true);
        return;
    }
    if (m_complete) {
        // A reload keeps the list it shows until the new one is in.
        readAll(generation);
        return;
    }
    // The first opening over a tree shows its first page while the whole tree is read.
    const QString catalog = catalogFile();
    const quint64 treeGeneration = tree.generation;
    async::run(
        this, [] { return prepare(FamilyTreeStore(FamilyPersonState::catalog()).getFirstFamilyPeople(kFirstPage)); },
        [this, generation, treeGeneration, catalog](std::shared_ptr<const Candidates> page) {
            if (generation != m_generation || m_complete)
                return;
            // A tree that fits in the page is the whole tree.
            const bool whole = page->people.size() < kFirstPage;
            if (whole)
                keep(page, treeGeneration, catalog);
            take(std::move(page), whole);
            if (!whole)
                readAll(generation);
        },
        [this, generation](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("PERSON HUB"),
                               QStringLiteral("searching people failed: ") + errorText(error));
            if (generation == m_generation)
                readAll(generation);
        });
}

void FamilyRelationshipPickerState::readAll(int generation)
{
    const QString catalog = catalogFile();
    const quint64 treeGeneration = preparedTree().generation;
    async::run(
        this, [] { return prepare(FamilyTreeStore(FamilyPersonState::catalog()).getFamilyPeople({})); },
        [this, generation, treeGeneration, catalog](std::shared_ptr<const Candidates> candidates) {
            keep(candidates, treeGeneration, catalog);
            if (generation != m_generation)
                return;
            take(std::move(candidates), true);
        },
        [](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("PERSON HUB"),
                               QStringLiteral("searching people failed: ") + errorText(error));
        });
}

std::shared_ptr<const FamilyRelationshipPickerState::Candidates> FamilyRelationshipPickerState::prepare(
    QList<FamilyPerson> people)
{
    auto candidates = std::make_shared<Candidates>();
    candidates->people.reserve(people.size());
    candidates->keyStarts.reserve(size_t(people.size()) + 1);
    for (FamilyPerson &p : people) {
        if (!p.id)
            continue;
        appendSearchKey(candidates->keyText, p);
        if (candidates->keyText.size() > std::numeric_limits<quint32>::max())
            throw StateError(QStringLiteral("The family tree's names are too long to search."));
        candidates->keyStarts.push_back(quint32(candidates->keyText.size()));
        candidates->people.append(std::move(p));
    }
    return candidates;
}

namespace {

// The words of a search text, ASCII lower-cased as the keys are.
std::vector<std::string> searchWords(const QString &text)
{
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    std::vector<std::string> words;
    for (const QString &part : text.trimmed().split(whiteSpace, Qt::SkipEmptyParts)) {
        std::string word;
        appendAsciiFolded(word, part);
        words.push_back(std::move(word));
    }
    return words;
}

bool holdsAll(std::string_view key, const std::vector<std::string> &words)
{
    for (const std::string &word : words)
        if (key.find(word) == std::string_view::npos)
            return false;
    return true;
}

// Whether every key that holds all of the narrower words holds all of the wider ones too:
// each wider word lies within one of the narrower words (a word typed on, another word
// added, words swapped), so the narrower matches are found among the wider ones.
bool narrows(const std::vector<std::string> &narrower, const std::vector<std::string> &wider)
{
    for (const std::string &word : wider) {
        bool within = false;
        for (const std::string &longer : narrower)
            if (longer.find(word) != std::string::npos) {
                within = true;
                break;
            }
        if (!within)
            return false;
    }
    return true;
}

// Fills matches (its storage kept) with the candidates holding every word. The longest
// word is looked for through all keys at once: each place it is found names its key, whose
// other words are then checked, and the search goes on after that key.
// Candidates whose position is marked in leftOut (shorter than the candidates: the rest
// unmarked) are never listed.
void filterInto(QList<int> &matches, const FamilyRelationshipPickerState::Candidates &candidates,
                const std::vector<std::string> &words, const std::vector<char> &leftOut)
{
    matches.clear();
    const int n = candidates.size();
    const auto listed = [&leftOut](int i) { return size_t(i) >= leftOut.size() || !leftOut[size_t(i)]; };
    if (words.empty()) {
        matches.reserve(n);
        for (int i = 0; i < n; ++i)
            if (listed(i))
                matches.append(i);
        return;
    }
    const std::string &longest = *std::max_element(words.begin(), words.end(),
                                                   [](const auto &a, const auto &b) { return a.size() < b.size(); });
    const std::string_view text(candidates.keyText);
    const std::vector<quint32> &starts = candidates.keyStarts;
    size_t at = 0;
    int key = 0;
    while (key < n && (at = text.find(longest, at)) != std::string_view::npos) {
        // The key the word was found in (the keys are walked once per search).
        while (starts[size_t(key) + 1] <= at)
            ++key;
        if (listed(key) && (words.size() == 1 || holdsAll(candidates.key(key), words)))
            matches.append(key);
        at = starts[size_t(key) + 1];
        ++key;
    }
}

} // namespace

QList<int> FamilyRelationshipPickerState::filter(const Candidates &candidates, const QString &text, int skipped)
{
    std::vector<char> leftOut;
    if (skipped >= 0) {
        leftOut.assign(size_t(skipped) + 1, 0);
        leftOut[size_t(skipped)] = 1;
    }
    QList<int> matches;
    filterInto(matches, candidates, searchWords(text), leftOut);
    return matches;
}

void FamilyRelationshipPickerState::refilter()
{
    std::vector<std::string> words = searchWords(m_searchText);
    if (m_filtered != m_candidates.get()) {
        m_trail.clear();
        m_filtered = m_candidates.get();
    }
    // The closest earlier text the new one narrows: its matches hold all of the new ones.
    while (!m_trail.empty() && !narrows(words, m_trail.back().words))
        m_trail.pop_back();
    if (!m_trail.empty() && m_trail.back().words == words) {
        // The same words again (Backspace back to them, spaces or case changed).
        m_matches = m_trail.back().matches;
        emit changed();
        return;
    }
    QList<int> matches;
    if (m_trail.empty()) {
        filterInto(matches, *m_candidates, words, m_leftOut);
    } else {
        const QList<int> &wider = m_trail.back().matches;
        matches.reserve(wider.size());
        for (const int i : wider)
            if (holdsAll(m_candidates->key(i), words))
                matches.append(i);
    }
    if (m_trail.size() == kTrailLength)
        m_trail.erase(m_trail.begin());
    m_trail.push_back({std::move(words), matches});
    m_matches = std::move(matches);
    emit changed();
}

void FamilyRelationshipPickerState::catalogChanged(const CatalogChanges &changes)
{
    if (touches(changes, CatalogEntity::Person))
        load();
}

QList<FamilyPerson> FamilyRelationshipPickerState::people() const
{
    QList<FamilyPerson> shown;
    shown.reserve(m_matches.size());
    for (const int i : m_matches)
        shown.append(m_candidates->people.at(i));
    return shown;
}

QString FamilyRelationshipPickerState::subtitle(const FamilyPerson &person)
{
    QStringList parts;
    if (const QString span = person.lifeSpan(); !span.isEmpty())
        parts.append(span);
    if (!person.birthPlace.isEmpty())
        parts.append(person.birthPlace);
    return parts.join(QStringLiteral(" • "));
}

void FamilyRelationshipPickerState::readCreated(qint64 id, std::function<void(std::optional<FamilyPerson>)> found)
{
    async::run(
        this, [id] { return FamilyTreeStore(FamilyPersonState::catalog()).getFamilyPerson(id); },
        [found](std::optional<FamilyPerson> person) { found(std::move(person)); },
        [found](std::exception_ptr) { found(std::nullopt); });
}
