/*
 * Holds the working copy of one antique or valuable record during editing, along with the settings
 * that tell the two editors apart. Photos, documents and the condition change here at once and are
 * announced by changed(), whereas typed fields arrive as a KeepsakeForm when a query, check or
 * save needs them. Added files are copied first and listed only after the whole batch succeeds.
 * Saving goes through the family state, which stores the record and then its links, and the id it
 * reports is kept for the next attempt. A separate helper opens web addresses one by one with a
 * pause between.
 */
#include "screens/keepsakes/keepsake_editor_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

using catalog_edits::FamilyLinkMode;
using catalog_edits::KeepsakeKind;

// Also the base that valuable() starts from. Fields not set here keep the defaults of their
// declaration.
KeepsakeEditorConfig KeepsakeEditorConfig::antique()
{
    KeepsakeEditorConfig c;
    c.kind = KeepsakeKind::Antique;
    c.word = QStringLiteral("Antique");
    c.folderName = QStringLiteral("Antiques");
    c.addTitle = QStringLiteral("Add Antique");
    c.editTitle = QStringLiteral("Edit Antique");
    c.deleteToolTip = QStringLiteral("Delete Antique");
    c.saveText = QStringLiteral("Save Antique");
    c.saveFailure = QStringLiteral("Could not save antique: ");
    c.deleteTitle = QStringLiteral("Delete antique?");
    c.deleteText = QStringLiteral(
        "This removes the record. Copied photos and supporting files remain in the Keldmark Veyra folders.");
    c.identificationText = QStringLiteral("Record what the object is and the details that distinguish it.");
    c.descriptionHint = QStringLiteral("Maker marks, material, color, pattern, dimensions...");
    c.conditionText = QStringLiteral(
        "Keep condition separate from general description so it can be reviewed over time.");
    c.conditionNotesHint = QStringLiteral("Wear, cracks, repairs, missing pieces, restoration...");
    c.provenanceText = QStringLiteral("Preserve how the object moved through the family and why it matters.");
    c.valueText = QStringLiteral("Track the current estimate and where that estimate came from.");
    c.notesHint = QStringLiteral("Family story, research findings, comparable sales, uncertainties...");
    c.documentsText = QStringLiteral(
        "Receipts, appraisals, certificates, research PDFs, provenance records, and other supporting documents.");
    c.researchText = QStringLiteral("Compare maker marks, examples, descriptions, and sold prices. Treat outside "
                                    "results as research clues, not confirmed facts.");
    // Filled by position in the order of FamilyConnectionsConfig. The first four entries are all
    // strings, so a swap would compile.
    c.family = {QStringLiteral("antique"), QStringLiteral("Family Connections & Provenance"),
                QStringLiteral("Connect people who owned, used, made, inherited, or are part of this antique’s story."),
                QString(), FamilyLinkMode::Replace};
    return c;
}

// Starts as a copy of the antique config and replaces each field set there. A text added to
// antique() alone would therefore appear unchanged in the valuable editor.
KeepsakeEditorConfig KeepsakeEditorConfig::valuable()
{
    KeepsakeEditorConfig c = antique();
    c.kind = KeepsakeKind::Valuable;
    c.word = QStringLiteral("Valuable");
    c.folderName = QStringLiteral("Valuables");
    c.addTitle = QStringLiteral("Add Valuable");
    c.editTitle = QStringLiteral("Edit Valuable");
    c.deleteToolTip = QStringLiteral("Delete Valuable");
    c.saveText = QStringLiteral("Save Valuable");
    c.saveFailure = QStringLiteral("Could not save valuable: ");
    c.deleteTitle = QStringLiteral("Delete valuable?");
    c.deleteText = QStringLiteral("This removes the valuable record from Keldmark Veyra. Copied image and supporting "
                                  "files will remain in the Keldmark Veyra Valuables folders.");
    c.identificationText = QStringLiteral("Record what the item is and the details that distinguish it.");
    c.descriptionHint = QStringLiteral("Maker, model, serial number, material, markings, dimensions...");
    c.conditionText = QStringLiteral("Track physical condition separately from the general description.");
    c.conditionNotesHint = QStringLiteral("Wear, damage, repairs, missing parts, restoration...");
    c.provenanceText = QStringLiteral("Preserve ownership history and why this item matters to the family.");
    c.valueText = QStringLiteral("Track the current estimate and the evidence behind it.");
    c.notesHint = QStringLiteral(
        "Family story, research findings, comparable sales, insurance notes, uncertainties...");
    c.documentsText = QStringLiteral(
        "Receipts, appraisals, certificates, insurance records, research PDFs, and provenance documents.");
    c.researchText = QStringLiteral(
        "Compare identifying details and sold prices. Outside results are research clues, not confirmed facts.");
    c.family = {QStringLiteral("valuable"), QStringLiteral("Family Connections"),
                QStringLiteral("Connect this valuable to the people who owned it, used it, made it, inherited it, or "
                               "are part of its story."),
                QStringLiteral("Open Family Tree person"), FamilyLinkMode::Difference};
    // From here on the settings change behaviour and layout, not wording. These two limit the
    // research query to the typed text and keep researchOnline() quiet about sites that fail to
    // open.
    c.researchFallsBackToRecord = false;
    c.reportResearchFailures = false;
    c.photoPlaceholderBox = true;
    c.stripHeight = 200;
    c.tileWidth = 260;
    c.tileGap = 12;
    c.tileCover = true;
    c.tileRemoveToolTip = true;
    return c;
}

// The entries are matched by position and are all strings, so the order must agree with
// KeepsakeEditScreen::form().
KeepsakeForm KeepsakeForm::of(const KeepsakeRecord &r)
{
    // A missing amount becomes an empty text and not 0, so an unpriced item stays distinct from
    // one valued at zero.
    const auto amount = [](const std::optional<double> &v) { return v ? keepsake_rules::amountText(*v) : QString(); };
    return {r.title,           r.description,           r.year,
            r.acquiredFrom,    amount(r.purchasePrice), amount(r.estimatedValue),
            r.notes,           r.conditionNotes,        r.provenance,
            r.appraisalSource, r.valuationDate};
}

// The presence of an id, not of a record, makes this an edit. The images, documents and condition
// are copied out of m_record, so m_record must be declared before them: members are initialised in
// declaration order.
KeepsakeEditorState::KeepsakeEditorState(KeepsakeEditorConfig config, std::optional<KeepsakeRecord> record,
                                         QStringList initialImagePaths, QObject *parent)
    : QObject(parent), m_config(std::move(config)), m_record(record.value_or(KeepsakeRecord{})),
      m_openedForEdit(m_record.id.has_value()), m_initialImagePaths(std::move(initialImagePaths)),
      m_images(m_record.imagePaths), m_documents(m_record.documentPaths), m_condition(m_record.condition)
{
    // The family state gets the same id, or none for a new record. Its changed() is passed on, so
    // a listener has to watch only this object.
    m_family = new FamilyConnectionsState(m_config.family, m_record.id, this);
    connect(m_family, &FamilyConnectionsState::changed, this, &KeepsakeEditorState::changed);
}

void KeepsakeEditorState::setCondition(const QString &condition)
{
    m_condition = condition;
    emit changed();
}

// An index outside the list is ignored. Only the list entry goes: the copied file stays on disk,
// and the stored record keeps the path until the next save.
void KeepsakeEditorState::removeImage(int index)
{
    if (index >= 0 && index < m_images.size()) {
        m_images.removeAt(index);
        emit changed();
    }
}

void KeepsakeEditorState::removeDocument(int index)
{
    if (index >= 0 && index < m_documents.size()) {
        m_documents.removeAt(index);
        emit changed();
    }
}

// The folder depends on folderName, so antique photos end up in Antiques/Images. Records hold the
// resulting paths, so changing the name would affect later copies only.
QString KeepsakeEditorState::imageFolder() const
{
    return paths::join({StandardFolders::documents(), QStringLiteral("Keldmark Veyra"), m_config.folderName,
                        QStringLiteral("Images")});
}

QString KeepsakeEditorState::documentFolder() const
{
    return paths::join({StandardFolders::documents(), QStringLiteral("Keldmark Veyra"), m_config.folderName,
                        QStringLiteral("Documents")});
}

// Copies a batch through async::run and appends the new paths to the list that the member pointer
// names. The work lambda captures values and touches no member; the list changes only in the
// result callback. done runs after success and failure alike, so it does not tell them apart.
void KeepsakeEditorState::copyFiles(const QStringList &sources, const QString &folder, const QString &prefix,
                                    bool numberByPosition, bool onlyExisting, QStringList KeepsakeEditorState::*list,
                                    std::function<void()> done)
{
    async::run(
        this,
        [sources, folder, prefix, numberByPosition, onlyExisting] {
            if (!QDir().mkpath(folder))
                throw StateError(QStringLiteral("Could not create %1.").arg(folder));
            QStringList copies;
            for (int i = 0; i < sources.size(); ++i) {
                const QString &source = sources[i];
                // Empty paths are skipped in any case. A path without a file is skipped only with
                // onlyExisting; otherwise the copy below fails on it and ends the batch.
                if (source.isEmpty() || (onlyExisting && !QFileInfo(source).isFile()))
                    continue;
                // Helps to keep names apart when time stamps are equal. For the sources "", a, b
                // the position gives 1 and 2, while counting finished copies gives 0 and 1.
                const QString counter = QString::number(numberByPosition ? i : int(copies.size()));
                const QString target = QDir(folder).filePath(
                    keepsake_rules::copyName(prefix, keepsake_rules::nowMicros(), counter, source));
                // QFile::copy does not overwrite: it returns false when the target already exists,
                // and the batch then fails.
                if (!QFile::copy(source, target))
                    throw StateError(QStringLiteral("Could not copy %1.").arg(source));
                copies.append(target);
            }
            return copies;
        },
        [this, list, done](QStringList copies) {
            // If all sources were skipped there is nothing to redraw, yet done still runs.
            if (!copies.isEmpty()) {
                (this->*list) += copies;
                emit changed();
            }
            if (done)
                done();
        },
        [done](const std::exception_ptr &) {
            // The copies made so far stay in the folder; none of this add reaches the list.
            if (done)
                done();
        });
}

void KeepsakeEditorState::addImages(const QStringList &sources, std::function<void()> done)
{
    copyFiles(sources, imageFolder(), catalog_edits::keepsakeKindName(m_config.kind), false, false,
              &KeepsakeEditorState::m_images, std::move(done));
}

void KeepsakeEditorState::addDocuments(const QStringList &sources, std::function<void()> done)
{
    copyFiles(sources, documentFolder(), catalog_edits::keepsakeKindName(m_config.kind), false, false,
              &KeepsakeEditorState::m_documents, std::move(done));
}

void KeepsakeEditorState::importInitialImages(std::function<void()> done)
{
    if (m_initialImagePaths.isEmpty()) {
        if (done)
            done();
        return;
    }
    // The list is emptied before the copying starts, so a second call finds nothing and cannot add
    // the pictures twice.
    const QStringList paths = std::exchange(m_initialImagePaths, {});
    // Unlike addImages(), this passes over a vanished file instead of failing the rest, and it
    // numbers the copies by their position in the given list.
    copyFiles(paths, imageFolder(), catalog_edits::keepsakeKindName(m_config.kind) + QStringLiteral("_quick"), true,
              true, &KeepsakeEditorState::m_images, std::move(done));
}

QString KeepsakeEditorState::buildResearchQuery(const KeepsakeForm &form) const
{
    const auto pick = [this](const QString &field, const QString &saved) {
        // Typed text wins if anything but spaces is left. With a blank title field and a saved
        // title "Mantel clock", the query uses "Mantel clock" when researchFallsBackToRecord is on
        // and no title when it is off.
        const QString typed = field.trimmed();
        return typed.isEmpty() && m_config.researchFallsBackToRecord ? saved.trimmed() : typed;
    };
    return keepsake_rules::researchQuery(pick(form.title, m_record.title), pick(form.year, m_record.year),
                                         pick(form.description, m_record.description));
}

// Only the two amounts can make a form invalid; a blank title passes.
KeepsakeEditorState::Validation KeepsakeEditorState::validate(const KeepsakeForm &form)
{
    return {keepsake_rules::isValidAmount(form.purchasePrice), keepsake_rules::isValidAmount(form.estimatedValue)};
}

// Joins three sources: the id from m_record, the typed fields from the form, and the images,
// documents and condition from this object. m_record itself is not changed, so a failed save
// leaves nothing to undo here.
KeepsakeRecord KeepsakeEditorState::recordFrom(const KeepsakeForm &form) const
{
    KeepsakeRecord r;
    r.id = m_record.id;
    r.title = form.title.trimmed();
    r.description = form.description.trimmed();
    r.year = form.year.trimmed();
    r.acquiredFrom = form.acquiredFrom.trimmed();
    r.purchasePrice = keepsake_rules::parseMoney(form.purchasePrice);
    r.estimatedValue = keepsake_rules::parseMoney(form.estimatedValue);
    r.notes = form.notes.trimmed();
    r.imagePaths = m_images;
    r.condition = m_condition;
    r.conditionNotes = form.conditionNotes.trimmed();
    r.provenance = form.provenance.trimmed();
    r.appraisalSource = form.appraisalSource.trimmed();
    r.valuationDate = form.valuationDate.trimmed();
    r.documentPaths = m_documents;
    return r;
}

// Only Started leads to a callback. For NotReady and Invalid the return value is the whole answer,
// and nothing has changed.
KeepsakeEditorState::SaveStart KeepsakeEditorState::save(const KeepsakeForm &form, std::function<void()> onSaved,
                                                         std::function<void(const QString &)> onFailed)
{
    if (!canSave())
        return SaveStart::NotReady;
    if (!validate(form).ok())
        return SaveStart::Invalid;
    // Set before the signal, so listeners that redraw on changed() already see the save as
    // running.
    m_saving = true;
    emit changed();
    // The record is a snapshot, so edits made while the save runs do not get into it.
    const KeepsakeRecord record = recordFrom(form);
    const KeepsakeKind kind = m_config.kind;
    m_family->saveWithRecord([record,
                              kind] { return catalog_edits::saveKeepsake(DatabaseHelper::instance(), kind, record); },
                             [this, onSaved, onFailed](std::optional<qint64> storedId, const QString &error) {
                                 // An id can arrive together with an error, when the record was
                                 // stored but its links were not. Keeping it makes the next save
                                 // update that record instead of inserting a second one.
                                 if (storedId)
                                     m_record.id = storedId;
                                 m_saving = false;
                                 emit changed();
                                 if (!error.isEmpty()) {
                                     if (onFailed)
                                         onFailed(m_config.saveFailure + error);
                                 } else if (onSaved) {
                                     onSaved();
                                 }
                             });
    return SaveStart::Started;
}

// Without an id nothing happens and onDeleted is not called. Otherwise it runs only after a
// successful deletion, so the caller can close the editor there.
void KeepsakeEditorState::remove(std::function<void()> onDeleted)
{
    if (!m_record.id)
        return;
    const qint64 id = *m_record.id;
    const KeepsakeKind kind = m_config.kind;
    async::run(
        this, [kind, id] { catalog_edits::deleteKeepsake(DatabaseHelper::instance(), kind, id); },
        [onDeleted] {
            if (onDeleted)
                onDeleted();
        },
        [](const std::exception_ptr &) {});
}

// Opens the first address, then calls itself for the rest after pauseMs until the list is empty.
// With four addresses and a pause of 500 they open at about 0, 500, 1000 and 1500 ms, and finished
// runs at about 2000.
void launchInSequence(QObject *guard, const QStringList &urls, std::function<bool(const QUrl &)> launch,
                      std::function<void()> failed, std::function<void()> finished, int pauseMs)
{
    if (urls.isEmpty()) {
        if (finished)
            finished();
        return;
    }
    QPointer<QObject> alive(guard);
    // A refused address does not stop the sequence, so failed may run several times. StrictMode
    // makes a malformed address an invalid QUrl instead of repairing it.
    if (!launch(QUrl(urls.first(), QUrl::StrictMode)) && failed && alive)
        failed();
    const QStringList rest = urls.mid(1);
    // guard is the timer's context object: if it is destroyed during the pause, the timer does not
    // fire, and neither the remaining addresses nor finished follow.
    QTimer::singleShot(pauseMs, guard, [guard, rest, launch, failed, finished, pauseMs] {
        launchInSequence(guard, rest, launch, failed, finished, pauseMs);
    });
}
