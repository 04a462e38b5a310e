#pragma once

#include "models/veyra_book_page.h"
#include "screens/books/book_workspace_reading.h"

#include <optional>

class QWidget;

namespace startup {

// Connects the book workspace to the page designer, the template studio and the collage
// editor, and the designer to the studio's records and gallery. Called once at start-up.
void installBookEditing();

// The collage editor on an existing page: the page's own photos, layout, seed, texts and
// layout record; the page with its collage columns rewritten, or nothing when cancelled.
std::optional<VeyraBookPage> editCollagePage(QWidget *parent, const books::BookEditingHooks::CollageEdit &edit);

} // namespace startup
