/*
 * Holds the values of a batch edit and carries out its loads, people actions and apply. Worker
 * lambdas get copies of what they need, and the members change in the callbacks or in steps queued
 * to the UI thread. An apply takes a snapshot of the form, writes the catalog, then offers faces
 * one at a time when people were added; m_applying stays set over that whole stretch, until
 * finished or applyFailed(). A prompt may let the screen close while it is open, so a QPointer to
 * the state is checked after each one before any member is used.
 */
#include "screens/batch_editor/batch_edit_state.h"

#include "catalog_edits/face_edits.h"
#include "catalog_edits/person_link_edits.h"
#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/face_store.h"
#include "database/family_tree_store.h"
#include "database/photo_metadata_store.h"
#include "screens/batch_editor/batch_edit_apply.h"
#include "services/geocoding_client.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSet>

#include <cstdio>

namespace {

// Selections larger than this are confirmed first: 100 photos go straight ahead, 101 ask.
constexpr int kAskAbove = 100;

// Runs fn on the UI thread while the state still lives; callable from any thread.
template <typename Fn>
void onStateThread(const QPointer<QObject> &guard, Fn fn)
{
    // The call is queued on the application object, not on the state, because the state may be
    // destroyed while a worker is here. The guard is tested only once the call runs on the UI
    // thread. Without an application object the call is dropped.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app,
            [guard, fn = std::move(fn)]() mutable {
                if (guard)
                    fn();
            },
            Qt::QueuedConnection);
}

} // namespace

// prompts is kept as a plain pointer and is not owned.
BatchEditState::BatchEditState(QList<CofraPhoto> photos, BatchEditPrompts *prompts, BatchEditServices services,
                               QObject *parent)
    : QObject(parent), m_photos(std::move(photos)), m_prompts(prompts), m_services(std::move(services))
{
    // An empty geocode service is replaced here, so later code can pass it on without a test. The
    // journal service may stay empty; offerNextFace() checks for that.
    if (!m_services.geocode)
        m_services.geocode = &GeocodingClient::search;
}

BatchEditState::~BatchEditState() = default;

// A set for membership tests against face records, so order and repeated paths are lost.
// applyChanges() builds its own list, which keeps both.
QSet<QString> BatchEditState::selectedPaths() const
{
    QSet<QString> paths;
    for (const CofraPhoto &photo : m_photos)
        paths.insert(photo.filePath);
    return paths;
}

// Starts three independent loads. Each one ends in noteLoaded() whether it succeeds or fails, so
// loaded is emitted even when some data is unavailable.
void BatchEditState::start()
{
    // Set before the first load starts, so that no early result can find the counter at zero.
    m_loadsOutstanding = 3;
    async::run(
        this, [] { return DatabaseHelper::instance().familyTree().getFamilyPeople(); },
        [this](QList<FamilyPerson> people) {
            m_familyPeople = std::move(people);
            // Announced before the load is counted, so by the time loaded is emitted the listeners
            // have already seen this data.
            emit changed();
            noteLoaded();
        },
        [this](std::exception_ptr) { noteLoaded(); });
    async::run(
        this,
        [] {
            return batch_edit::knownLocations(
                PhotoMetadataStore(DatabaseHelper::instance()).getAllPhotoCatalogMetadata());
        },
        [this](QStringList locations) {
            m_knownLocations = std::move(locations);
            emit changed();
            noteLoaded();
        },
        [this](std::exception_ptr error) {
            std::fprintf(stderr, "Location suggestions unavailable: %s\n", qPrintable(errorText(error)));
            noteLoaded();
        });
    loadRecognizedPeopleAndLinks([this] { noteLoaded(); });
}

// Counts 3, 2, 1, 0 and emits loaded on reaching 0. The test for a positive count makes surplus
// calls harmless and keeps the counter from going negative.
void BatchEditState::noteLoaded()
{
    if (m_loadsOutstanding > 0 && --m_loadsOutstanding == 0)
        emit loaded();
}

// Reads the recognised names and the tree links again and replaces both together. then runs on the
// UI side after success and after failure alike, so it must not assume fresh data: on failure the
// previous lists remain.
void BatchEditState::loadRecognizedPeopleAndLinks(std::function<void()> then)
{
    // Carries both results through the single return value of the worker, so the names and links
    // always come from the same reading.
    struct Loaded {
        QStringList recognized;
        QList<PhotoPersonNameLink> links;
    };
    async::run(
        this,
        [paths = selectedPaths()] {
            Loaded loaded;
            loaded.recognized = batch_edit::recognizedNames(FaceStore(DatabaseHelper::instance()).getConfirmedFaces(),
                                                            paths);
            loaded.links = PhotoPersonNameStore(DatabaseHelper::instance()).getPhotoPersonFamilyTreeLinks();
            return loaded;
        },
        [this, then](Loaded loaded) {
            m_recognizedPeople = std::move(loaded.recognized);
            m_photoPersonLinks = std::move(loaded.links);
            emit changed();
            if (then)
                then();
        },
        [then](std::exception_ptr error) {
            std::fprintf(stderr, "Identified people unavailable: %s\n", qPrintable(errorText(error)));
            if (then)
                then();
        });
}

// ---------------------------------------------------------------- the form

bool &BatchEditState::flag(Field field, bool removeCurrent)
{
    // Finds the form flag for a field: the Remove current flag or the apply flag. Returning a
    // reference lets the setters write through the same mapping that the getters read.
    batch_edit::Form &f = m_form;
    switch (field) {
    case Field::People:
        return removeCurrent ? f.removePeople : f.applyPeople;
    case Field::Tags:
        return removeCurrent ? f.removeTags : f.applyTags;
    case Field::Date:
        return removeCurrent ? f.removeDate : f.applyDate;
    case Field::Location:
        return removeCurrent ? f.removeLocation : f.applyLocation;
    // Leaves the switch for the return at the end, which serves Description and gives the function
    // a result on every path.
    case Field::Description:
        break;
    }
    return removeCurrent ? f.removeDescription : f.applyDescription;
}

// The changed signal is what makes the screen show or hide the field's input.
void BatchEditState::setApply(Field field, bool on)
{
    flag(field, false) = on;
    emit changed();
}

// Only the flag changes. The text entered for the field is kept and can be used again once the
// flag is cleared.
void BatchEditState::setRemoveCurrent(Field field, bool on)
{
    flag(field, true) = on;
    emit changed();
}

bool BatchEditState::applies(Field field) const
{
    // flag() is not const because it hands out a writable reference. Here the value is only read
    // and copied, so the object stays unchanged.
    return const_cast<BatchEditState *>(this)->flag(field, false);
}

bool BatchEditState::removesCurrent(Field field) const
{
    return const_cast<BatchEditState *>(this)->flag(field, true);
}

// Text setters change no enabling, so they do not announce a change.
void BatchEditState::setPeopleText(const QString &text)
{
    m_form.peopleText = text;
}

void BatchEditState::setTagsText(const QString &text)
{
    m_form.tagsText = text;
}

void BatchEditState::setDateText(const QString &text)
{
    m_form.dateText = text;
}

// Unlike the text setters this one announces a change, since dateTextEnabled() depends on the
// certainty.
void BatchEditState::setDateCertainty(const QString &certainty)
{
    m_form.dateCertainty = certainty;
    emit changed();
}

void BatchEditState::setLocationText(const QString &text)
{
    m_form.locationText = text;
}

void BatchEditState::setDescriptionText(const QString &text)
{
    m_form.descriptionText = text;
}

// Says nothing about whether the field is applied; the screen hides the input of an unchecked card
// instead.
bool BatchEditState::inputEnabled(Field field) const
{
    return !m_applying && !removesCurrent(field);
}

// An unknown date takes no text. What was typed stays in the form while the input is disabled.
bool BatchEditState::dateTextEnabled() const
{
    return inputEnabled(Field::Date) && m_form.dateCertainty != QLatin1String("Unknown");
}

// While applying, the first number is m_appliedCount, which the worker's progress reports move
// forward.
QString BatchEditState::statusText() const
{
    if (m_applying)
        return QStringLiteral("Updating %1 of %2...").arg(m_appliedCount).arg(m_photos.size());
    return QStringLiteral("%1 photos selected").arg(m_photos.size());
}

QString BatchEditState::title() const
{
    return QStringLiteral("Batch Edit \u2022 %1 Photos").arg(m_photos.size());
}

QStringList BatchEditState::locationSuggestions(const QString &typed) const
{
    return batch_edit::locationSuggestions(m_knownLocations, typed);
}

QString BatchEditState::linkButtonText() const
{
    if (m_recognizedPeople.isEmpty())
        return QStringLiteral("Link identified person");
    return QStringLiteral("Link identified person (%1)").arg(m_recognizedPeople.size());
}

// Adds the life span only when the name is pending, its person is among the loaded ones and the
// span is not blank. A person whose span text is 1931-2004 shows as the name, a bullet and
// 1931-2004; in the other cases the bare name is returned.
QString BatchEditState::chipLabel(const QString &name) const
{
    const std::optional<qint64> id = pendingId(name);
    if (id) {
        for (const FamilyPerson &person : m_familyPeople) {
            // Compares two optionals, so a person without an id never equals the pending id, which
            // is known to be set here.
            if (person.id != id)
                continue;
            const QString span = person.lifeSpan().trimmed();
            if (!span.isEmpty())
                return name + QStringLiteral(" \u2022 ") + span;
            break;
        }
    }
    return name;
}

// The comparison is exact, including case, because pending names are looked up as they were
// stored.
std::optional<qint64> BatchEditState::pendingId(const QString &name) const
{
    for (const auto &[pendingName, id] : m_pending)
        if (pendingName == name)
            return id;
    return std::nullopt;
}

// Keeps one entry per name. An existing entry gets the new id in place, so its chip stays where it
// is; a new name goes to the end.
void BatchEditState::setPending(const QString &name, qint64 id)
{
    for (auto &entry : m_pending) {
        if (entry.first == name) {
            entry.second = id;
            return;
        }
    }
    m_pending.append({name, id});
}

// ---------------------------------------------------------------- people actions

void BatchEditState::addPersonFromFamilyTree()
{
    if (m_familyPeople.isEmpty()) {
        emit message(QStringLiteral("No people are available in the Family Tree yet."));
        return;
    }
    // Taken before the dialog opens, as this object may be gone when the call returns.
    QPointer<BatchEditState> self(this);
    const std::optional<FamilyPerson> chosen = m_prompts->chooseFamilyPerson(QStringLiteral(
                                                                                 "Add Person from Family Tree"),
                                                                             m_familyPeople, true);
    if (!self || !chosen || !chosen->id)
        return;
    // A copy for the worker and the callback, both of which run after this function has returned.
    // Its id was checked just above, so *person.id is valid in both.
    const FamilyPerson person = *chosen;
    struct Preferred {
        QString name;
        bool hasIdentity = false;
    };
    async::run(
        this,
        [person, recognized = m_recognizedPeople] {
            // Aliases, links and face names are read afresh here, so a name saved since start()
            // counts; only the recognised names come from memory.
            PhotoPersonNameStore names(DatabaseHelper::instance());
            const QStringList aliases = names.getPhotoPersonAliasesForFamilyPerson(*person.id);
            const QList<PhotoPersonNameLink> links = names.getPhotoPersonFamilyTreeLinks();
            const QList<DetectedFaceRecord> faces = FaceStore(DatabaseHelper::instance()).getConfirmedFaceNames();
            Preferred preferred;
            preferred.name = batch_edit::preferredPhotosName(person, aliases, links, faces, recognized);
            preferred.hasIdentity = batch_edit::hasPhotosIdentity(person, preferred.name, aliases, links);
            return preferred;
        },
        [this, person](Preferred preferred) {
            // The callback can open a second dialog, so it needs a guard of its own.
            QPointer<BatchEditState> self(this);
            QString name = preferred.name;
            // The name is asked for only when the person is not yet known under it. If the
            // preferred name is already an alias of the person, it is added without a question.
            if (!preferred.hasIdentity) {
                const std::optional<QString> answer = m_prompts->askPhotosName(person, name);
                if (!self || !answer)
                    return;
                name = *answer;
            }
            name = name.trimmed();
            // A blank answer adds nothing, the same as a cancelled dialog.
            if (name.isEmpty())
                return;
            m_form.peopleText = batch_edit::peopleTextWith(m_form.peopleText, name);
            // Adding a person also checks the People field and clears its Remove current flag.
            // Otherwise applyChanges() would leave the pending persons out, as it takes them only
            // with the first set and the second clear.
            m_form.applyPeople = true;
            m_form.removePeople = false;
            setPending(name, *person.id);
            emit changed();
        },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not add the person: ") + errorText(error));
        });
}

void BatchEditState::renamePendingPerson(const QString &name)
{
    const QString oldName = name.trimmed();
    if (oldName.isEmpty())
        return;
    QPointer<BatchEditState> self(this);
    const std::optional<QString> answer = m_prompts->askRenamedName(oldName);
    if (!self)
        return;
    // A cancelled dialog becomes an empty name, so one test covers both. A new name that differs
    // only in case, such as mara for Mara, also ends here.
    const QString newName = answer.value_or(QString()).trimmed();
    if (newName.isEmpty() || newName.compare(oldName, Qt::CaseInsensitive) == 0)
        return;
    // Looked up now, on the UI thread, so the worker need not touch m_pending.
    const std::optional<qint64> known = pendingId(oldName);
    async::run(
        this,
        [oldName, newName, known]() -> std::optional<qint64> {
            PhotoPersonNameStore names(DatabaseHelper::instance());
            // The id chosen in this batch comes first; the store is asked only for a name that has
            // none. If neither gives an id, no alias is saved and only the form text changes.
            const std::optional<qint64> id = known ? known : names.resolveFamilyPersonIdForPhotoName(oldName);
            if (id) // the alias and its tree link, as every alias edit
                catalog_edits::setPersonAlias(DatabaseHelper::instance(), newName, *id);
            return id;
        },
        [this, oldName, newName, known](std::optional<qint64>) {
            // The text and chips change only after the worker has succeeded, so an error leaves
            // the old name in place.
            m_form.peopleText = batch_edit::peopleTextRenamed(m_form.peopleText, oldName, newName);
            m_pending.removeIf([&](const QPair<QString, qint64> &entry) { return entry.first == oldName; });
            // Restores the entry under its new name with the same id, at the end of the list
            // unless that name was already pending. A name that had no pending id gets no chip
            // here, even if the store resolved one.
            if (known)
                setPending(newName, *known);
            emit changed();
        },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not save the name: ") + errorText(error));
        });
}

// Works on the form and the pending list alone, so no alias or tree link already stored is
// withdrawn.
void BatchEditState::removePendingPerson(const QString &name)
{
    m_form.peopleText = batch_edit::peopleTextWithout(m_form.peopleText, name);
    m_pending.removeIf([&](const QPair<QString, qint64> &entry) { return entry.first == name; });
    emit changed();
}

void BatchEditState::linkRecognizedPersonToFamilyTree()
{
    if (m_recognizedPeople.isEmpty()) {
        emit message(QStringLiteral("No identified faces were found in the selected photos."));
        return;
    }
    QList<BatchEditPrompts::IdentifiedRow> rows;
    for (const QString &name : m_recognizedPeople) {
        // This text stands unless a match is found below: also when the link points to a person
        // who is not among the loaded ones.
        BatchEditPrompts::IdentifiedRow row{name, QStringLiteral("Not linked to Family Tree"), false};
        if (const std::optional<qint64> id = batch_edit::familyLinkForName(m_photoPersonLinks, name)) {
            for (const FamilyPerson &person : m_familyPeople) {
                if (person.id != id)
                    continue;
                row.detail = QStringLiteral("Linked to ") + person.displayName();
                const QString span = person.lifeSpan().trimmed();
                if (!span.isEmpty())
                    row.detail += QStringLiteral(" \u2022 ") + span;
                row.linked = true;
                break;
            }
        }
        rows.append(row);
    }
    // One guard serves both dialogs and is checked after each, before m_prompts or m_familyPeople
    // is used again.
    QPointer<BatchEditState> self(this);
    const std::optional<QString> chosenName = m_prompts->chooseIdentifiedPerson(rows);
    if (!self || !chosenName)
        return;
    const QString name = *chosenName;
    const std::optional<FamilyPerson> person = m_prompts->chooseFamilyPerson(
        QStringLiteral("Link %1 to Family Tree").arg(name), m_familyPeople, false);
    if (!self || !person || !person->id)
        return;
    const qint64 id = *person->id;
    const QString displayName = person->displayName();
    async::run(
        this, [name, id] { catalog_edits::setPersonAlias(DatabaseHelper::instance(), name, id); },
        [this, name, displayName] {
            // The lists are reloaded before the message, so the next opening of the dialog shows
            // the new link. The message appears even if the reload fails, because the link itself
            // has been saved by then.
            loadRecognizedPeopleAndLinks([this, name, displayName] {
                emit message(QStringLiteral("%1 linked to %2 across Keldmark Veyra.").arg(name, displayName));
            });
        },
        [this](std::exception_ptr error) {
            emit message(QStringLiteral("Could not link the person: ") + errorText(error));
        });
}

// ---------------------------------------------------------------- the apply

void BatchEditState::applyChanges()
{
    // Ignores a second request while an apply or its face offers are still running.
    if (m_applying)
        return;
    if (!m_form.anyChecked()) {
        emit message(QStringLiteral("Choose at least one field to apply."));
        return;
    }
    QPointer<BatchEditState> self(this);
    if (m_photos.size() > kAskAbove) {
        const bool go = m_prompts->confirmBulkUpdate(int(m_photos.size()));
        if (!self || !go)
            return;
    }

    // The plan, the worker and the final callback all use this copy, so they agree on which fields
    // were chosen.
    const batch_edit::Form form = m_form;
    const batch_edit::Plan plan = batch_edit::plan(form, Clock::milliseconds());
    QList<QPair<QString, qint64>> pending;
    // Tree names are saved only when people are being added. With the field unchecked or set to
    // remove, the chips remain but have no effect on this apply.
    if (form.applyPeople && !form.removePeople)
        pending = m_pending;
    QStringList paths;
    for (const CofraPhoto &photo : m_photos)
        paths.append(photo.filePath);

    m_applying = true;
    m_appliedCount = 0;
    // Disables the inputs and shows the progress text before the work starts.
    emit changed();

    const QPointer<QObject> guard(this);
    const batch_edit::Geocoder geocode = m_services.geocode;
    const auto journal = m_services.journal;
    // Quitting waits for the save (and for the journal it starts).
    async::runCatalogWrite(
        this,
        [form, plan, paths, pending, geocode, journal, guard] {
            // The tree names chosen for this batch are kept even when the apply fails later.
            QString pendingError;
            // Caught here so that a failure is reported without stopping the apply. The loop ends
            // at the first name that fails: of three names with the second failing, the third is
            // not tried.
            try {
                for (const auto &[name, id] : pending)
                    catalog_edits::setPersonAlias(DatabaseHelper::instance(), name, id);
            } catch (const std::exception &error) {
                pendingError = errorText(error);
            }
            if (!pendingError.isEmpty())
                onStateThread(guard, [guard, pendingError] {
                    // The guard holds a plain QObject, so it is cast back before the signal can be
                    // emitted.
                    if (auto *state = qobject_cast<BatchEditState *>(guard.data()))
                        emit state->message(QStringLiteral("Family Tree names were not saved: ") + pendingError);
                });
            // The journal runs on a worker of its own, not waited for: the saved records
            // are journalled even when the screen closes meanwhile.
            return batch_edit::applyToCatalog(
                DatabaseHelper::instance(), form, plan, paths, geocode,
                [guard](int saved) {
                    // The progress call comes from the worker; the count and the signal are moved
                    // to the UI thread.
                    onStateThread(guard, [guard, saved] {
                        if (auto *state = qobject_cast<BatchEditState *>(guard.data())) {
                            // saved is stored as a running total and not added up, so a report
                            // replaces the one before it.
                            state->m_appliedCount = saved;
                            emit state->changed();
                        }
                    });
                },
                journal,
                [](std::function<void()> step) {
                    async::workerPool().start(std::move(step), async::kCatalogWritePriority);
                });
        },
        [this, form, plan](QList<PhotoCatalogMetadata> records) {
            m_appliedCount = int(records.size());
            // With names added, the batch is not finished yet: m_applying stays set and finished
            // is left to offerNextFace(). Otherwise the apply ends below.
            if (form.applyPeople && !form.removePeople && !plan.names.isEmpty()) {
                offerFaceConnections(plan.names);
                return;
            }
            m_applying = false;
            emit finished(true);
        },
        [this](std::exception_ptr error) { applyFailed(errorText(error)); });
}

// Ends a run that failed in the catalog write or in a face step. finished is not emitted, so the
// screen stays open with the form unchanged and can be applied again.
void BatchEditState::applyFailed(const QString &error)
{
    m_applying = false;
    emit changed();
    // The files are written only after a whole apply, so none of them took the fields.
    QString text = QStringLiteral("Batch edit stopped after %1 photos: %2").arg(m_appliedCount).arg(error);
    // Adds a full stop only when the error text lacks one, since another sentence follows: both
    // disk full and disk full. end with a single one.
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    emit message(text + QStringLiteral(" The photo files were not updated."));
}

void BatchEditState::offerFaceConnections(const QStringList &names)
{
    // Runs after the catalog write has succeeded. The offers for all names are worked out in one
    // job, and the questions then begin at index 0.
    async::run(
        this,
        [names, paths = selectedPaths()] {
            FaceStore faces(DatabaseHelper::instance());
            return batch_edit::faceOffers(names, paths, faces.getConfirmedFaces(), faces.getUnconfirmedFaces());
        },
        [this](QList<batch_edit::FaceOffer> offers) { offerNextFace(std::move(offers), 0); },
        [this](std::exception_ptr error) { applyFailed(errorText(error)); });
}

void BatchEditState::offerNextFace(QList<batch_edit::FaceOffer> offers, int index)
{
    // Walks the offers from index until a face is chosen, starts saving it and returns; the save's
    // callback calls this method again for the rest. Of three offers, choosing a face in the first
    // saves it and resumes at index 1; declining the second goes on to the third in the same loop.
    QPointer<BatchEditState> self(this);
    while (index < offers.size()) {
        // index moves on before the question is asked, so both a declined offer and the resumed
        // call continue with the next one. The offer is copied because the list may not outlive
        // the dialog.
        const batch_edit::FaceOffer offer = offers.at(index++);
        const std::optional<qint64> faceId = m_prompts->chooseFace(offer);
        if (!self)
            return;
        if (!faceId)
            continue;
        async::run(
            this,
            [faceId = *faceId, name = offer.name, path = offer.photoPath, journal = m_services.journal] {
                // The batch already stored the photo's people list.
                catalog_edits::ConfirmFaceOptions options;
                options.addToPeopleList = false;
                const QStringList fields{QStringLiteral("People"), QStringLiteral("Faces")};
                // The two fields reach the journal by one route only: through the options when
                // there is no journal service, otherwise through the service, called after the
                // faces are confirmed.
                if (!journal)
                    options.journalFields = fields;
                catalog_edits::confirmFaces(DatabaseHelper::instance(), {{faceId, path}}, name, options);
                if (journal)
                    journal(fields, path);
            },
            [this, offers, index] { offerNextFace(offers, index); },
            [this](std::exception_ptr error) { applyFailed(errorText(error)); });
        // Leaves the loop while the save runs, so the next question waits for its success. A
        // failure goes to applyFailed() and ends the remaining offers.
        return;
    }
    // Reached once the offers are used up, and directly when there were none.
    m_applying = false;
    emit finished(true);
}
