/*
 * Carries out the edits of the single-photo screen against one shared PhotoDetailState: dialogs
 * collect a choice, which goes into the state or through a worker job into the catalog. A modal
 * exec() runs its own event loop and a worker answers later, so the state can be destroyed in
 * between; it is therefore held in a QPointer and tested again before use. The people card can
 * lead on to the tree picker, and the era estimate can hand over to the comparison with dated
 * photos.
 */
#include "screens/photo_detail/photo_detail_editing.h"

#include "catalog_edits/person_link_edits.h"
#include "core/async.h"
#include "core/errors.h"
#include "core/paths.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/person_link_store.h"
#include "screens/common/page_style.h"
#include "screens/photo_detail/era_estimate_dialog.h"
#include "screens/photo_detail/family_tree_people_picker.h"
#include "screens/photo_detail/location_edit_dialog.h"
#include "screens/photo_detail/people_identity_card.h"
#include "screens/photo_detail/photo_detail_state.h"
#include "screens/photo_detail/photo_editor_dialog.h"
#include "screens/photo_detail/photo_viewer.h"
#include "services/clip_visual_search_service.h"
#include "theme/quenmoor_theme.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace photo_detail {

// The comparison is exact and case-sensitive: " Beach " is stored as "Beach", and a later "beach"
// counts as a different tag. An empty or already held tag returns before setTags, so the state is
// not touched.
void addTag(PhotoDetailState &state, const QString &text)
{
    const QString tag = text.trimmed();
    if (tag.isEmpty() || state.tags().contains(tag))
        return;
    QStringList tags = state.tags();
    tags.append(tag);
    state.setTags(tags);
}

void removeTag(PhotoDetailState &state, const QString &tag)
{
    QStringList tags = state.tags();
    // The tag must match exactly, without trimming; one that is not in the list leaves the state
    // alone.
    if (tags.removeOne(tag))
        state.setTags(tags);
}

// The paths are compared as plain strings. With "/p/a.jpg" shown and "/p/a_edit.jpg" written, the
// text starts "Edited copy saved as a_edit.jpg."; equal paths mean that the original was
// overwritten.
QString editedPhotoMessage(const QString &writtenPath, const QString &shownPath, const QString &warning)
{
    QString message = writtenPath == shownPath
                          ? QStringLiteral("Original photo updated.")
                          : QStringLiteral("Edited copy saved as ") + paths::fileName(writtenPath)
                                + QStringLiteral(". Refresh or rescan the photo source to add it to the gallery.");
    if (!warning.isEmpty())
        message += QLatin1Char(' ') + warning;
    return message;
}

void editCurrentPhoto(PhotoDetailState &state, QWidget *parent)
{
    if (state.loading())
        return;
    QPointer<PhotoDetailState> guard(&state);
    // Copied before the dialog opens, because the comparison below needs the path the editor was
    // started with, whatever the state holds afterwards.
    const QString shown = state.photo().filePath;
    PhotoEditorDialog dialog(
        shown,
        [guard](const QString &text) {
            if (guard && guard->isOpen())
                emit guard->message(text);
        },
        parent);
    if (dialog.exec() != QDialog::Accepted || !guard || !guard->isOpen())
        return;
    const EditedPhotoSaveResult result = dialog.result();
    if (result.path.isEmpty())
        return;
    // Overwriting keeps the path, so a cache entry under it would still hold the old pixels. It is
    // evicted before the revision is raised, so that a redraw prompted by the revision cannot pick
    // it up again. A saved copy has another path and needs neither step.
    if (result.path == shown) {
        PhotoViewer::evictCachedImage(shown);
        guard->raiseImageRevision();
    }
    emit guard->message(editedPhotoMessage(result.path, shown, result.warning));
}

// The dialog writes each text it reports straight into the state, so the screen follows while it
// is open. Accepting therefore has no text left to copy and only keeps and saves it, while
// cancelling has to put the remembered text back.
void editDetailLocation(PhotoDetailState &state, QWidget *parent)
{
    if (state.loading())
        return;
    QPointer<PhotoDetailState> guard(&state);
    const QString remembered = state.locationText();
    LocationEditDialog dialog(
        state.photo().filePath, remembered, state.locationSuggestions(),
        [guard](const QString &text) {
            // An unchanged text is not set again, which spares the state a pointless update.
            if (guard && guard->locationText() != text)
                guard->setLocationText(text);
        },
        parent);
    const bool saved = dialog.exec() == QDialog::Accepted;
    if (!guard || !guard->isOpen())
        return;
    if (saved) {
        guard->keepShownLocation();
        guard->save();
    } else {
        guard->setLocationText(remembered);
    }
}

// The actions may be called after the state is gone; the guard then turns them into no-ops. The
// parent is held as a plain pointer, so it has to outlive the card that uses these actions.
PeopleIdentityCardActions peopleCardActions(QPointer<PhotoDetailState> guard, QWidget *parent)
{
    PeopleIdentityCardActions actions;
    actions.addPerson = [guard](const QString &name) {
        if (guard)
            guard->addPerson(name);
    };
    actions.removePerson = [guard](const QString &name) {
        if (guard)
            guard->removePerson(name);
    };
    actions.chooseFamilyTreePeople = [guard, parent] {
        if (guard)
            chooseFamilyTreePeople(*guard, parent);
    };
    actions.identifyFace = [guard](const DetectedFaceRecord &face) {
        if (guard)
            guard->identifyFace(face);
    };
    actions.changeFacePerson = [guard](const DetectedFaceRecord &face) {
        if (guard)
            guard->changeFacePerson(face);
    };
    actions.markFaceUnidentified = [guard](const DetectedFaceRecord &face) {
        if (guard)
            guard->markFaceUnidentified(face);
    };
    actions.removeIdentity = [guard](const PersonIdentityLabel &label) {
        if (guard)
            guard->removeIdentityFromPhoto(label);
    };
    return actions;
}

// The card's actions work on the state directly while the dialog is open. Close does not undo
// them, it merely skips save(); Save is what triggers the state's save.
void editDetailPeople(PhotoDetailState &state, QWidget *parent)
{
    QPointer<PhotoDetailState> guard(&state);
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("editPeopleDialog"));
    dialog.setWindowTitle(QStringLiteral("Edit People"));
    dialog.setStyleSheet(QStringLiteral("QDialog#editPeopleDialog { background: %1; }")
                             .arg(quenmoor::css(quenmoor::role(quenmoor::kPanel))));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 22, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(
        page_style::label(QStringLiteral("Edit People"), 20, QFont::Bold, quenmoor::role(quenmoor::kTitleText)));
    auto *scroll = new QScrollArea(&dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFixedSize(610, 500);
    layout->addWidget(scroll);
    // The card follows the state; it is rebuilt after the action that changed it returned.
    const auto rebuild = [guard, scroll, parent] {
        // QScrollArea::setWidget deletes the card it held before, so each call replaces the whole
        // card with one built from the current state.
        if (guard)
            scroll->setWidget(new PeopleIdentityCard(guard->peopleIdentityInputs(), guard->peopleSuggestions(),
                                                     peopleCardActions(guard, parent)));
    };
    rebuild();
    // Queued because the change usually starts in a button of the card itself: a direct call would
    // delete that card while its own click handler is still running.
    const QMetaObject::Connection follow = QObject::connect(&state, &PhotoDetailState::changed, &dialog, rebuild,
                                                            Qt::QueuedConnection);
    auto *close = new QPushButton(QStringLiteral("Close"), &dialog);
    auto *save = new QPushButton(QStringLiteral("Save"), &dialog);
    layout->addLayout(page_style::dialogButtons(close, save));
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(save, &QPushButton::clicked, &dialog, &QDialog::accept);
    const bool saved = dialog.exec() == QDialog::Accepted;
    // Disconnected before save(), so that changes signalled from there queue no further rebuilds
    // for a dialog that is about to go.
    QObject::disconnect(follow);
    if (saved && guard && guard->isOpen())
        guard->save();
}

// Works in two worker jobs with the picker between them: the first reads the tree people, the
// second stores the chosen links and reads them back. The links go into the catalog at once and do
// not wait for the state's save().
void chooseFamilyTreePeople(PhotoDetailState &state, QWidget *parent)
{
    QPointer<PhotoDetailState> guard(&state);
    QPointer<QWidget> host(parent);
    async::run(
        &state, [] { return DatabaseHelper::instance().familyTree().getFamilyPeople(); },
        [guard, host](QList<FamilyPerson> people) {
            if (!guard || !guard->isOpen())
                return;
            // The ids ticked when the picker opens. A person without an id cannot be matched to a
            // tree entry and is left out.
            QList<qint64> linked;
            for (const FamilyPerson &person : guard->familyPeople())
                if (person.id)
                    linked.append(*person.id);
            FamilyTreePeoplePickerDialog dialog(people, linked, host);
            if (dialog.exec() != QDialog::Accepted || !guard)
                return;
            const QList<qint64> chosen = dialog.selectedIds();
            const QString path = guard->photo().filePath;
            // Storing and reading back happen in the same job, so the state receives what the
            // catalog holds afterwards instead of assuming that the selection was taken over as it
            // was.
            async::run(
                guard.data(),
                [chosen, path] {
                    DatabaseHelper &db = DatabaseHelper::instance();
                    catalog_edits::setLinkedPeople(db, catalog_edits::LinkedItem::photo(path), chosen);
                    return db.personLinks().getFamilyPeopleForPhoto(path);
                },
                [guard](QList<FamilyPerson> now) {
                    if (!guard->isOpen())
                        return;
                    guard->setFamilyPeople(now);
                    emit guard->message(FamilyTreePeoplePickerDialog::linkedMessage(int(now.size())));
                },
                [](const std::exception_ptr &error) {
                    qWarning().noquote() << "PHOTO DETAIL: the family tree links were not stored:" << errorText(error);
                });
        },
        [](const std::exception_ptr &error) {
            qWarning().noquote() << "PHOTO DETAIL: the family tree people could not be read:" << errorText(error);
        });
}

// The estimate itself saves nothing. Its outcome either fills the date fields, opens the
// comparison with dated photos, or is dropped.
void estimatePhotoEra(PhotoDetailState &state, QWidget *parent)
{
    QPointer<PhotoDetailState> guard(&state);
    const QString path = state.photo().filePath;
    EraEstimateDialog dialog(path, EraEstimateSteps::installed(), parent);
    dialog.exec();
    if (!guard || !guard->isOpen())
        return;
    switch (dialog.outcome()) {
    case EraEstimateDialog::Outcome::useLeadingDecade:
        // The screen may have moved to another photo while the dialog was open; the path check
        // keeps the decade of one photo from landing in the fields of another. An empty label is
        // ignored too.
        if (guard->photo().filePath == path && !dialog.leadingLabel().isEmpty()) {
            guard->setDateCertainty(QStringLiteral("Decade"));
            guard->setDateText(dialog.leadingLabel());
            emit guard->message(
                QStringLiteral("Suggested decade filled in. Review the date and save the photo details to keep it."));
        }
        break;
    case EraEstimateDialog::Outcome::compareDatedPhotos:
        compareDatedReferencePhotos(*guard, parent);
        break;
    case EraEstimateDialog::Outcome::closed:
        break;
    }
}

// The comparison runs on a worker with a copy of the path, and both the result and the failure are
// shown over the host widget. Either is dropped if the screen has closed or the host is gone by
// then.
void compareDatedReferencePhotos(PhotoDetailState &state, QWidget *parent)
{
    QPointer<PhotoDetailState> guard(&state);
    QPointer<QWidget> host(parent);
    const QString path = state.photo().filePath;
    async::run(
        &state,
        [path] {
            ClipVisualSearchService clip;
            // The service is created and disposed within the job. Both ways out dispose it, and
            // the rethrow passes the error on to the failure handler below.
            try {
                EraReferenceComparison comparison = EraReferenceService().compare(path, clip);
                clip.dispose();
                return comparison;
            } catch (...) {
                clip.dispose();
                throw;
            }
        },
        [guard, host](EraReferenceComparison comparison) {
            if (guard->isOpen() && host)
                showReferenceComparison(host, comparison);
        },
        [guard, host](const std::exception_ptr &error) {
            if (guard->isOpen() && host)
                showReferenceComparisonFailure(host, errorText(error));
        });
}

} // namespace photo_detail
