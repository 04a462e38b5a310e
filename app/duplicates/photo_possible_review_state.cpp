/*
 * Holds the state behind a dialog that goes through possible duplicate pairs: the filter, the
 * selected photos and the pairs hidden once dealt with. The pair list itself stays as it is, and
 * what is shown is worked out from it by visibleIndexes on each request. Bulk removal goes from
 * deleteSelected through a confirmation to runNext, which starts one merge at a time and continues
 * from its callback until endRun reports. Single pair actions hide their pair first and settle in
 * pairActionEnded. Callbacks hold a QPointer, since they may arrive after the object is gone, and
 * m_closed marks a dialog that has finished.
 */
#include "duplicates/photo_possible_review_state.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Static, because catalog() hands out a reference that must outlive the call.
const PhotoCatalogByPath &emptyCatalog()
{
    static const PhotoCatalogByPath empty;
    return empty;
}

QString keyOf(const CofraPhoto &photo)
{
    return photo_duplicate_keys::photoKey(photo.filePath);
}

} // namespace

PossibleDuplicatesDialogState::PossibleDuplicatesDialogState(const PossibleDuplicateReview &review,
                                                             ExactReviewPrompts &prompts)
    : m_review(review), m_prompts(prompts)
{
    // A zero timer runs the next step after control has returned to the event loop, and with this
    // object as its context it is dropped if the object is destroyed first.
    m_yield = [this](std::function<void()> next) { QTimer::singleShot(0, this, std::move(next)); };
    m_exists = [](const QString &path) { return duplicate_source_location::exists(path); };
    // The pairs are fixed: their keys and source kinds are worked out once.
    m_keys.reserve(m_review.pairs.size());
    // m_keys runs parallel to the pairs: entry i belongs to pair i. visibleIndexes and the bulk
    // run rely on that, so the pairs must not be reordered, added or removed later.
    for (const PossibleDuplicatePair &pair : std::as_const(m_review.pairs))
        m_keys.append(
            {pairKey(pair), keyOf(pair.first), keyOf(pair.second), sourceKind(pair.first), sourceKind(pair.second)});
}

const PhotoCatalogByPath &PossibleDuplicatesDialogState::catalog() const
{
    return m_review.catalogByPath ? *m_review.catalogByPath : emptyCatalog();
}

QString PossibleDuplicatesDialogState::pairKey(const PossibleDuplicatePair &pair)
{
    return photo_duplicate_keys::pairKey(pair.first.filePath, pair.second.filePath);
}

// Gives each pair key a number from 1 up that stays the same however the list is filtered. Taking
// the map's size plus one stays unique only as long as no entry is ever removed.
int PossibleDuplicatesDialogState::rowKey(const PossibleDuplicatePair &pair)
{
    const QString key = pairKey(pair);
    const auto found = m_pairRowKeys.constFind(key);
    if (found != m_pairRowKeys.constEnd())
        return found.value();
    const int id = int(m_pairRowKeys.size()) + 1;
    m_pairRowKeys.insert(key, id);
    return id;
}

QString PossibleDuplicatesDialogState::sourceKind(const CofraPhoto &photo) const
{
    return possible_review::sourceKind(m_review.photoSources, photo.filePath);
}

// Works the kinds out afresh, as a caller's pair comes without its index; visibleIndexes uses the
// stored kinds instead.
bool PossibleDuplicatesDialogState::matchesPairFilter(const PossibleDuplicatePair &pair) const
{
    if (m_pairFilter == QLatin1String(possible_review::kFilterAll))
        return true;
    return possible_review::matchesPairFilter(m_pairFilter, sourceKind(pair.first), sourceKind(pair.second));
}

// Returns positions in list order, so that callers can reach both the pair and its stored keys.
// Hiding goes by pair key, so entries with the same key disappear together.
QList<qsizetype> PossibleDuplicatesDialogState::visibleIndexes() const
{
    const bool all = m_pairFilter == QLatin1String(possible_review::kFilterAll);
    QList<qsizetype> result;
    for (qsizetype i = 0; i < m_keys.size(); ++i) {
        const Keys &keys = m_keys.at(i);
        if (!m_hiddenPairKeys.contains(keys.pair)
            && (all || possible_review::matchesPairFilter(m_pairFilter, keys.firstKind, keys.secondKind)))
            result.append(i);
    }
    return result;
}

QList<PossibleDuplicatePair> PossibleDuplicatesDialogState::visiblePairs() const
{
    QList<PossibleDuplicatePair> result;
    for (const qsizetype i : visibleIndexes())
        result.append(m_review.pairs.at(i));
    return result;
}

QString PossibleDuplicatesDialogState::title() const
{
    return m_review.visuallyIdenticalOnly ? QStringLiteral("Visually Identical — Review Required")
                                          : QStringLiteral("Possible Duplicates — Review");
}

// The first text is for a review that had no pairs at all. Once all pairs are hidden or filtered
// out, it reads "0 matches to review".
QString PossibleDuplicatesDialogState::subtitle() const
{
    if (m_review.pairs.isEmpty())
        return QStringLiteral("No duplicate matches were found.");
    const qsizetype visible = visibleIndexes().size();
    return QStringLiteral("%1 %2 to review")
        .arg(visible)
        .arg(visible == 1 ? QStringLiteral("match") : QStringLiteral("matches"));
}

QString PossibleDuplicatesDialogState::shownText() const
{
    return QStringLiteral("%1 shown").arg(visibleIndexes().size());
}

// Counts photos, not pairs, and includes selected photos that the current filter does not show.
QString PossibleDuplicatesDialogState::selectedText() const
{
    return QStringLiteral("%1 selected").arg(m_selected.size());
}

QString PossibleDuplicatesDialogState::deleteLabel() const
{
    return m_moving ? QStringLiteral("Moving…") : QStringLiteral("Delete Selected");
}

// The selection survives a change of filter, but deleteSelected takes only photos of pairs then
// listed.
void PossibleDuplicatesDialogState::setPairFilter(const QString &filter)
{
    if (filter == m_pairFilter)
        return;
    m_pairFilter = filter;
    emit repaint();
}

bool PossibleDuplicatesDialogState::isSelected(const CofraPhoto &photo) const
{
    return m_selected.contains(keyOf(photo));
}

// Selection is by photo key, so a photo that occurs in several pairs is selected in all of them.
// An empty key is refused, and a call that changes nothing causes no repaint.
void PossibleDuplicatesDialogState::toggleSelected(const CofraPhoto &photo, bool selected)
{
    const QString key = keyOf(photo);
    if (key.isEmpty() || m_selected.contains(key) == selected)
        return;
    if (selected)
        m_selected.insert(key);
    else
        m_selected.remove(key);
    emit repaint();
}

void PossibleDuplicatesDialogState::clearSelection()
{
    if (m_moving)
        return;
    m_selected.clear();
    emit repaint();
}

// Replaces the selection with the copies advised against in the listed pairs. It takes two passes,
// because a photo may be the keeper of one pair and the lesser copy of another.
void PossibleDuplicatesDialogState::selectAllRecommended()
{
    if (m_moving)
        return;
    const QList<PossibleDuplicatePair> visible = visiblePairs();
    QList<std::optional<CofraPhoto>> keepers;
    QSet<QString> keeperKeys;
    for (const PossibleDuplicatePair &pair : visible) {
        keepers.append(possible_review::recommendedKeeper(catalog(), pair));
        if (keepers.last())
            keeperKeys.insert(keyOf(*keepers.last()));
    }
    QSet<QString> selection;
    for (qsizetype i = 0; i < visible.size(); ++i) {
        if (!keepers.at(i))
            continue;
        const PossibleDuplicatePair &pair = visible.at(i);
        const CofraPhoto &other = pair.first.filePath != keepers.at(i)->filePath ? pair.first : pair.second;
        const QString key = keyOf(other);
        // With A kept over B and B kept over C, the keepers are A and B, so only C is selected.
        // Without this test B would go although it is the copy to keep for C.
        if (!keeperKeys.contains(key) && exists(other.filePath))
            selection.insert(key);
    }
    m_selected = selection;
    emit repaint();
}

// Still asks for confirmation in deleteSelected. If nothing was recommended the selection is
// empty, and that call returns at once.
void PossibleDuplicatesDialogState::removeAllRecommended()
{
    if (m_moving)
        return;
    selectAllRecommended();
    deleteSelected();
}

// The progress of one bulk run, shared by the callbacks that carry it on. "at" is the next entry
// to handle, and when the run completes, moved, skipped and failed add up to the number of
// eligible entries.
struct PossibleDuplicatesDialogState::Run {
    QList<qsizetype> snapshot;                         // the listed pairs when the run was asked for
    QHash<QString, QList<qsizetype>> pairsOf;          // photo key -> its pairs of the snapshot, in order
    QList<std::pair<CofraPhoto, CofraPhoto>> eligible; // (copy, keeper)
    qsizetype at = 0;
    int moved = 0;
    int skipped = 0;
    int failed = 0;
    std::optional<QString> firstError;
};

// Sorts the selection into copies that have a keeper and unsafe ones, then asks. The lists are
// fixed at this point, so changing the filter or selection while the question is open does not
// alter the run.
void PossibleDuplicatesDialogState::deleteSelected()
{
    if (m_moving || m_selected.isEmpty())
        return;
    auto run = std::make_shared<Run>();
    run->snapshot = visibleIndexes();

    // The selected photos of the listed pairs, once each, in the order first met.
    QList<CofraPhoto> candidates;
    QSet<QString> met;
    for (const qsizetype i : std::as_const(run->snapshot)) {
        const PossibleDuplicatePair &pair = m_review.pairs.at(i);
        const Keys &keys = m_keys.at(i);
        run->pairsOf[keys.first].append(i);
        // A pair whose two photos share one key is listed once for it, not twice.
        if (keys.second != keys.first)
            run->pairsOf[keys.second].append(i);
        for (const auto &[photo, key] : {std::pair{&pair.first, keys.first}, std::pair{&pair.second, keys.second}}) {
            if (m_selected.contains(key) && !met.contains(key)) {
                met.insert(key);
                candidates.append(*photo);
            }
        }
    }

    // Each candidate's keeper: the unselected, existing partner of the first pair that
    // offers one. A date conflict met on the way makes the candidate unsafe for good.
    int unsafeCount = 0;
    for (const CofraPhoto &candidate : std::as_const(candidates)) {
        const QString key = keyOf(candidate);
        bool unsafe = false;
        std::optional<CofraPhoto> keeper;
        for (const qsizetype i : run->pairsOf.value(key)) {
            const PossibleDuplicatePair &pair = m_review.pairs.at(i);
            // Tested before the partner is looked at, so a conflict with a selected partner counts
            // too. The search goes on, but a keeper found later no longer helps.
            if (possible_review::hasDateTakenConflict(catalog(), pair)) {
                unsafe = true;
                continue;
            }
            const bool first = m_keys.at(i).first == key;
            const CofraPhoto &other = first ? pair.second : pair.first;
            // A keeper must not be selected, or the same run could move it away as well. With A
            // and B selected and pairs A-B and B-C, B can go in favour of C, while A has no keeper
            // and is counted unsafe.
            if (m_selected.contains(first ? m_keys.at(i).second : m_keys.at(i).first))
                continue;
            if (exists(other.filePath)) {
                keeper = other;
                break;
            }
        }
        if (!keeper || unsafe)
            ++unsafeCount;
        else
            run->eligible.append({candidate, *keeper});
    }
    if (run->eligible.isEmpty()) {
        emit message(QStringLiteral("No safe batch selections. Keep one unselected copy per match; conflicting dates "
                                    "require individual review."),
                     MessageMilliseconds);
        return;
    }

    // Looks for the names anywhere in the path, ignoring case, and only for the copies to be
    // moved, since the keepers stay in place.
    const bool synced = std::any_of(run->eligible.cbegin(), run->eligible.cend(), [](const auto &entry) {
        const QString path = entry.first.filePath.toLower();
        return path.contains(QLatin1String("onedrive")) || path.contains(QLatin1String("google drive"));
    });
    QStringList paragraphs;
    paragraphs << QStringLiteral("%1 selected copies will move to Duplicate Trash. %2 unsafe selections will be "
                                 "skipped.")
                      .arg(run->eligible.size())
                      .arg(unsafeCount)
               << QStringLiteral("One unselected matching copy is retained for each removal. Catalog metadata is "
                                 "merged into the retained copy.")
               << (m_review.visuallyIdenticalOnly
                       ? QStringLiteral("These are visual matches, not byte-for-byte verified files.")
                       : QStringLiteral("These are possible matches and may be different photographs."));
    if (synced)
        paragraphs << QStringLiteral(
            "WARNING: Moving files from synced folders may remove them from cloud storage and other devices.");
    paragraphs << QStringLiteral("Nothing is permanently deleted by this action.");

    QPointer<PossibleDuplicatesDialogState> self(this);
    // The answer may come much later, so the callback checks again that the object lives, is open
    // and has no other run going. Only a confirmed run sets m_moving.
    m_prompts.confirm(QStringLiteral("Confirm Bulk Duplicate Removal"), paragraphs.join(QStringLiteral("\n\n")),
                      QStringLiteral("Move to Duplicate Trash"), [self, run](bool confirmed) {
                          if (!confirmed || !self || self->m_closed || self->m_moving)
                              return;
                          self->m_moving = true;
                          self->m_bulkDone = 0;
                          self->m_bulkTotal = int(run->eligible.size());
                          emit self->repaint();
                          self->runNext(run);
                      });
}

// Handles entries until one needs a merge, then returns and lets the callback call it again. At
// most one merge of a run is therefore under way.
void PossibleDuplicatesDialogState::runNext(std::shared_ptr<Run> run)
{
    while (run->at < run->eligible.size()) {
        // Closing stops the run before its next entry and without a result message; a merge
        // already started is left to finish.
        if (m_closed) {
            m_moving = false;
            return;
        }
        const CofraPhoto copy = run->eligible.at(run->at).first;
        const CofraPhoto keeper = run->eligible.at(run->at).second;
        // Advanced before the merge starts, so that the callback goes on with the next entry and a
        // failed one is not tried again.
        ++run->at;
        // Looked up again, since files can vanish between the question and their turn. Such an
        // entry counts as done for the progress but not as a failure.
        if (!exists(copy.filePath) || !exists(keeper.filePath)) {
            ++run->skipped;
            ++m_bulkDone;
            continue;
        }
        QPointer<PossibleDuplicatesDialogState> self(this);
        m_review.mergeKeep(keeper, copy, [self, run, copy](std::optional<QString> error) {
            if (!self)
                return;
            ++self->m_bulkDone;
            if (error) {
                ++run->failed;
                // Only the first error goes into the closing message; later ones are just logged.
                if (!run->firstError)
                    run->firstError = copy.fileName + QStringLiteral(": ") + *error;
                qDebug().noquote()
                    << QStringLiteral("Duplicate bulk removal failed for %1: %2").arg(copy.filePath, *error);
                emit self->repaint();
                self->runNext(run);
                return;
            }
            ++run->moved;
            self->m_changed = true;
            const QString key = keyOf(copy);
            self->m_selected.remove(key);
            // Hides all the snapshot's pairs with this photo, not just the one that supplied the
            // keeper: once B is moved, both A-B and B-C have lost a copy.
            for (const qsizetype i : run->pairsOf.value(key))
                self->m_hiddenPairKeys.insert(self->m_keys.at(i).pair);
            emit self->repaint();
            // Goes through the event loop after every YieldEvery moved copies, so a long run
            // leaves room for painting and input. If merges answer at once, this also unwinds the
            // nested calls.
            if (run->moved % YieldEvery == 0) {
                self->m_yield([self, run] {
                    if (self)
                        self->runNext(run);
                });
                return;
            }
            self->runNext(run);
        });
        return;
    }
    endRun(run);
}

void PossibleDuplicatesDialogState::endRun(std::shared_ptr<Run> run)
{
    // Cleared before the closed check and the repaint, so that the button label and the guards no
    // longer see a run.
    m_moving = false;
    if (m_closed)
        return;
    emit repaint();
    QString text = QStringLiteral("Moved %1 of %2 eligible copies to Duplicate Trash. Skipped: %3. Failed: %4.")
                       .arg(run->moved)
                       .arg(run->eligible.size())
                       .arg(run->skipped)
                       .arg(run->failed);
    if (run->firstError)
        text += QStringLiteral(" First error: ") + *run->firstError;
    emit message(text, ResultMilliseconds);
}

// Takes the pair off the list before its operation has answered. Each call must be matched by one
// pairActionEnded, or m_pendingActions would stay above zero.
void PossibleDuplicatesDialogState::hide(const QString &key)
{
    m_hiddenPairKeys.insert(key);
    ++m_pendingActions;
    emit repaint();
}

// No error means success, an empty text means a failure already reported elsewhere, and other text
// is shown. The counter and m_changed are updated even after closing, while the list is left alone
// then.
void PossibleDuplicatesDialogState::pairActionEnded(const QString &key, const std::optional<QString> &error)
{
    --m_pendingActions;
    if (!error) {
        m_changed = true;
        return;
    }
    if (m_closed)
        return;
    // Nothing happened to the pair: list it again and say why.
    m_hiddenPairKeys.remove(key);
    if (!error->isEmpty())
        emit message(*error, MessageMilliseconds);
    emit repaint();
}

void PossibleDuplicatesDialogState::merge(const PossibleDuplicatePair &pair, const CofraPhoto &keep,
                                          const CofraPhoto &remove)
{
    const QString key = pairKey(pair);
    // A hidden pair is already dealt with or under way, so a second click starts nothing. The
    // other two pair actions keep the same rule.
    if (m_closed || m_hiddenPairKeys.contains(key))
        return;
    hide(key);
    QPointer<PossibleDuplicatesDialogState> self(this);
    m_review.mergeKeep(keep, remove, [self, key, remove](std::optional<QString> error) {
        if (self)
            self->pairActionEnded(key,
                                  error ? std::optional<QString>(
                                      QStringLiteral("Could not merge and move %1: %2").arg(remove.fileName, *error))
                                        : std::nullopt);
    });
}

void PossibleDuplicatesDialogState::removePairPhoto(const PossibleDuplicatePair &pair, const CofraPhoto &photo)
{
    const QString key = pairKey(pair);
    if (m_closed || m_hiddenPairKeys.contains(key))
        return;
    hide(key);
    QPointer<PossibleDuplicatesDialogState> self(this);
    m_review.moveToTrash(photo, [self, key, photo](std::optional<QString> error) {
        if (self)
            self->pairActionEnded(
                key, error ? std::optional<QString>(
                         QStringLiteral("Could not move %1 to Duplicate Trash: %2").arg(photo.fileName, *error))
                           : std::nullopt);
    });
}

void PossibleDuplicatesDialogState::markNotMatch(const PossibleDuplicatePair &pair)
{
    const QString key = pairKey(pair);
    if (m_closed || m_hiddenPairKeys.contains(key))
        return;
    hide(key);
    QPointer<PossibleDuplicatesDialogState> self(this);
    // The decision's own failure message comes from the operation.
    m_review.notMatch(pair, [self, key](bool saved) {
        // Passes an empty text on failure, which lists the pair again without a second message.
        if (self)
            self->pairActionEnded(key, saved ? std::nullopt : std::optional<QString>(QString()));
    });
}

// Emits finished once; later calls do nothing. A pair action still waiting for its answer counts
// as a change, because its outcome would come too late to be reported.
void PossibleDuplicatesDialogState::finish()
{
    if (m_closed)
        return;
    m_closed = true;
    emit finished(m_changed || m_pendingActions > 0);
}
