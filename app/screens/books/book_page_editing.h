#pragma once

#include "models/veyra_book_page.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The page editor's rules: which pages need the book's people, what a kind's setup dialog is
// given, and the row each dialog's result makes. Headless; the workspace opens the dialogs
// and stores the rows.
namespace book_page_editing {

inline constexpr const char *kChoosePeopleFirst = "Choose people for this book before editing pages.";
inline constexpr const char *kSavePhotoFirst = "Save at least one photo to this book before editing a collage.";
inline constexpr const char *kPageChangesSaved = "Page changes saved.";

// "Choose people for this book before editing pages." for a page that names persons while
// the book has none; nothing for covers, collages, material and design pages.
std::optional<QString> refusal(const VeyraBookPage &page, int selectedPeopleCount);

// The texts a material page's editor opens with, read leniently from its material object:
// each value as text, "" / "classic" / "ivory" when missing.
struct MaterialEditValues {
    QString body;
    QString designKey;
    QString paperKey;
};
MaterialEditValues materialEditValues(const QString &layoutJson);
// The material page with the edited texts: title and subtitle, and its material object
// (every other entry kept) with body, designKey and paperKey set.
VeyraBookPage materialEdited(VeyraBookPage page, const QString &title, const QString &subtitle, const QString &body,
                             const QString &designKey, const QString &paperKey);

// The cover dialog opens with the page's title, or the book's when the page has none.
QString coverInitialTitle(const VeyraBookPage &page, const QString &bookTitle);
// The cover with the dialog's title, subtitle and photo (empty for none); its role object
// stays, and the person, generation, collage photo, layout key and seed columns go back to
// their filler values.
VeyraBookPage coverEdited(VeyraBookPage page, const QString &title, const QString &subtitle,
                          const std::optional<QString> &photoPath);

// The texts of a JSON array text that name existing files, in order; none when the text is
// not a JSON array.
QStringList existingPhotoPaths(const QString &photoPathsJson, const std::function<bool(const QString &)> &exists);

} // namespace book_page_editing
