#pragma once

#include "book_pages/collage_editor_state.h"
#include "models/veyra_book_page.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The road of a new page: the page templates the add-page dialog offers, what each kind
// needs of the book before its setup dialog opens, the row each kind writes and the
// message that confirms it. Headless; the workspace shows the dialogs and hands the rows
// to the page operations.
namespace book_add_page {

struct TemplateChoice {
    QString pageType;
    QString title;
    QString description;
    bool available = true;
};
// The ten choices, in the dialog's order; the last three are "Coming later".
const QList<TemplateChoice> &templateChoices();

// Why a page of the type cannot be added now, or nothing: the people kinds need a chosen
// person, a collage two offered photos. Tested before any dialog opens.
std::optional<QString> refusal(const QString &pageType, int chosenPeople, int offeredPhotos);

// The book's saved photos that the dialogs offer: in the book's order, each not blank and
// with a file at that moment.
QStringList offeredPhotos(const QStringList &bookPhotos, const std::function<bool(const QString &)> &fileExists = {});

// The message bar's text once a page of the type is saved; empty for the kinds that show
// none (document and designed pages).
QString confirmation(const QString &pageType);

// A row of the type with every other column at its filler value.
VeyraBookPage fillerRow(qint64 bookId, const QString &pageType);
// A cover's row starts with the book role in its layout object.
VeyraBookPage coverRow(qint64 bookId);
// A document page from the add-page dialog: the trimmed path as its photo when the file is
// an image the page can show (else no photo), the title and subtitle, and the six-key
// material object ("classic" beside a transcription, "feature" for the scan alone).
VeyraBookPage documentRow(qint64 bookId, const QString &path, const QString &title, const QString &subtitle,
                          const QString &body, bool withStory);
// "Browse Keldmark Page Designs": a blank "Custom Page" for the page designer.
VeyraBookPage designRow(qint64 bookId);

// What the collage editor opens with for a new page: the offered book photos, no page
// photos, "balanced" without a seed, the title "Family Memories", an empty record.
collage_editor::CollageEditorInputs newCollageInputs(const QStringList &offeredPhotos, const QString &bookOrientation);
// A new collage page from what the editor handed back: its photos as a compact list, its
// layout key, seed, heading and layout record.
VeyraBookPage collageRow(qint64 bookId, const collage_editor::CollagePageResult &result);

} // namespace book_add_page
