/*
 * Keeps one postcard's editing state and carries out its image copies, save and delete. An image
 * is copied into the postcard folder as soon as it is chosen, but its path reaches the record only
 * through postcardFrom() at the next save. Saving hands the record's own save function to the
 * family connections state, whose result brings back the id and any error. Progress is announced
 * through changed(), while the callers' callbacks learn of the outcome.
 */
#include "screens/keepsakes/postcard_editor_state.h"

#include "catalog_edits/keepsake_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/paths.h"
#include "core/standard_folders.h"
#include "database/database_helper.h"
#include "screens/keepsakes/keepsake_rules.h"

#include <QDir>
#include <QFile>

PostcardForm PostcardForm::of(const Postcard &p)
{
    // A missing amount becomes empty text and 0 becomes "0.00", so parseMoney can tell the two
    // apart again on save.
    const auto amount = [](const std::optional<double> &v) { return v ? keepsake_rules::amountText(*v) : QString(); };
    return {p.title, p.description, p.year, p.acquiredFrom, amount(p.purchasePrice), amount(p.estimatedValue), p.notes};
}

// The later initialisers read m_postcard, so it has to stay declared before them in the class:
// members are initialised in declaration order. No postcard means a blank one without an id.
PostcardEditorState::PostcardEditorState(std::optional<Postcard> postcard, QObject *parent)
    : QObject(parent), m_postcard(postcard.value_or(Postcard{})), m_openedForEdit(m_postcard.id.has_value()),
      m_front(m_postcard.frontImagePath), m_back(m_postcard.backImagePath)
{
    m_family = new FamilyConnectionsState(familyConfig(), m_postcard.id, this);
    // canSave() depends on the family connections' loading, so their changes have to reach this
    // object's listeners too.
    connect(m_family, &FamilyConnectionsState::changed, this, &PostcardEditorState::changed);
}

FamilyConnectionsConfig PostcardEditorState::familyConfig()
{
    return {QStringLiteral("postcard"), QStringLiteral("Family Connections"),
            QStringLiteral("Connect this postcard to the sender, recipient, owner, or other family members who are "
                           "part of its story."),
            QStringLiteral("Open Family Tree person"), catalog_edits::FamilyLinkMode::Difference};
}

QString PostcardEditorState::imageFolder()
{
    return paths::join({StandardFolders::documents(), QStringLiteral("Keldmark Veyra"), QStringLiteral("Postcards"),
                        QStringLiteral("Images")});
}

void PostcardEditorState::chooseImage(Side side, const QString &source, std::function<void()> done)
{
    // done is called here as well as after a copy that succeeds or fails, so a caller can rely on
    // it to learn that the request has ended.
    if (source.isEmpty()) {
        if (done)
            done();
        return;
    }
    const QString sideName = side == Side::Front ? QStringLiteral("front") : QStringLiteral("back");
    async::run(
        this,
        [source, sideName] {
            const QString folder = imageFolder();
            // mkpath also succeeds when the folder already exists.
            if (!QDir().mkpath(folder))
                throw StateError(QStringLiteral("Could not create %1.").arg(folder));
            // The time and side keep copies apart, for example
            // "postcard_1700000000000000_front.jpg" for a front image picked from a ".jpg" file.
            const QString name = QStringLiteral("postcard_%1_%2%3")
                                     .arg(QString::number(keepsake_rules::nowMicros()), sideName,
                                          keepsake_rules::fileExtension(source));
            const QString target = QDir(folder).filePath(name);
            // QFile::copy refuses to overwrite, so an existing file of that name leads to the
            // error and is left intact.
            if (!QFile::copy(source, target))
                throw StateError(QStringLiteral("Could not copy %1.").arg(source));
            return target;
        },
        [this, side, done](QString target) {
            (side == Side::Front ? m_front : m_back) = target;
            emit changed();
            if (done)
                done();
        },
        [done](const std::exception_ptr &) {
            if (done)
                done();
        });
}

Postcard PostcardEditorState::postcardFrom(const PostcardForm &form) const
{
    Postcard p;
    // A postcard that was stored before keeps its id; a new one has none until its first save.
    p.id = m_postcard.id;
    p.title = form.title.trimmed();
    p.description = form.description.trimmed();
    p.year = form.year.trimmed();
    p.acquiredFrom = form.acquiredFrom.trimmed();
    // parseMoney gives nothing for blank and unreadable text alike, so save() has to refuse
    // unreadable amounts before calling this, or they would be stored as no amount.
    p.purchasePrice = keepsake_rules::parseMoney(form.purchasePrice);
    p.estimatedValue = keepsake_rules::parseMoney(form.estimatedValue);
    p.frontImagePath = m_front;
    p.backImagePath = m_back;
    p.notes = form.notes.trimmed();
    return p;
}

PostcardEditorState::SaveStart PostcardEditorState::save(const PostcardForm &form, std::function<void()> onSaved,
                                                         std::function<void(const QString &)> onFailed)
{
    if (!canSave())
        return SaveStart::NotReady;
    if (!keepsake_rules::isValidAmount(form.purchasePrice) || !keepsake_rules::isValidAmount(form.estimatedValue))
        return SaveStart::Invalid;
    // Set before the work starts, so that a second save() meanwhile returns NotReady.
    m_saving = true;
    emit changed();
    // The record is built now and copied into the task, so later typing or image choices do not
    // alter what is being saved.
    const Postcard postcard = postcardFrom(form);
    m_family->saveWithRecord([postcard] { return catalog_edits::savePostcard(DatabaseHelper::instance(), postcard); },
                             [this, onSaved, onFailed](std::optional<qint64> storedId, const QString &error) {
                                 // The id is kept even when an error comes with it, so another try
                                 // refers to the record already stored and does not start from a
                                 // new one.
                                 if (storedId)
                                     m_postcard.id = storedId;
                                 // The flag is cleared and announced before the callbacks, because
                                 // a successful save may close the editor.
                                 m_saving = false;
                                 emit changed();
                                 if (!error.isEmpty()) {
                                     if (onFailed)
                                         onFailed(QStringLiteral("Could not save postcard: ") + error);
                                 } else if (onSaved) {
                                     onSaved();
                                 }
                             });
    return SaveStart::Started;
}

void PostcardEditorState::remove(std::function<void()> onDeleted)
{
    // Without an id nothing is deleted and onDeleted is not called.
    if (!m_postcard.id)
        return;
    const qint64 id = *m_postcard.id;
    async::run(
        this, [id] { catalog_edits::deletePostcard(DatabaseHelper::instance(), id); },
        [onDeleted] {
            if (onDeleted)
                onDeleted();
        },
        [](const std::exception_ptr &) {});
}
