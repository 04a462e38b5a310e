/*
 * Gives the book workspace its ways into the page designer, the template studio and the collage
 * editor by filling one shared set of hooks. For a collage page the stored row becomes the
 * editor's inputs, the dialog runs modally, and what it returns is merged back into a copy of that
 * row for the caller.
 */
#include "main/book_editing_setup.h"

#include "screens/books/book_add_page.h"
#include "screens/books/collage_editor_dialog.h"
#include "screens/page_designer/designer_studio_hooks.h"
#include "screens/page_designer/page_designer_dialog.h"
#include "screens/template_studio/studio_hooks.h"

namespace startup {

std::optional<VeyraBookPage> editCollagePage(QWidget *parent, const books::BookEditingHooks::CollageEdit &edit)
{
    const VeyraBookPage &page = edit.page;
    collage_editor::CollageEditorInputs inputs;
    inputs.bookPhotoPaths = edit.bookPhotos;
    inputs.initialPhotoPaths = edit.pagePhotos;
    inputs.initialLayoutKey = page.collageLayoutKey;
    inputs.initialLayoutSeed = page.collageLayoutSeed;
    inputs.initialTitle = page.collageTitle;
    inputs.initialSubtitle = page.collageSubtitle;
    inputs.initialLayoutJson = page.collagePhotoLayoutJson;
    inputs.bookOrientation = edit.bookOrientation;
    inputs.isEditing = true;
    CollageEditorDialog dialog(std::move(inputs), parent);
    // An accepted dialog without a result counts as cancelled, so the dereference below has
    // something to read.
    if (dialog.exec() != QDialog::Accepted || !dialog.result())
        return std::nullopt;
    const collage_editor::CollagePageResult &result = *dialog.result();
    // The row built from the result serves only as a source for the six collage columns; starting
    // from a copy of page leaves its other columns as they were.
    VeyraBookPage edited = book_add_page::collageRow(page.bookId, result);
    VeyraBookPage row = page;
    row.collagePhotoPathsJson = edited.collagePhotoPathsJson;
    row.collageLayoutKey = edited.collageLayoutKey;
    row.collageLayoutSeed = edited.collageLayoutSeed;
    row.collageTitle = edited.collageTitle;
    row.collageSubtitle = edited.collageSubtitle;
    row.collagePhotoLayoutJson = edited.collagePhotoLayoutJson;
    return row;
}

void installBookEditing()
{
    books::BookEditingHooks &hooks = books::bookEditingHooks();
    hooks.pageDesigner = [](QWidget *parent, const OrderedJson &design, const QStringList &photoPaths,
                            const QHash<QString, QPointF> &faceFocus, bool isDesignPage) {
        // The designer takes isDesignPage before faceFocus, the reverse of the hook's own
        // parameter order.
        return page_designer::runPageDesigner(parent, design, photoPaths, isDesignPage, faceFocus);
    };
    hooks.templateStudio = [](QWidget *parent) {
        books::openTemplateStudioRoute(parent, [](QWidget *body) { return page_designer::createTemplateStudio(body); });
    };
    hooks.collageEditor = editCollagePage;
    page_designer::setStudioHooks(template_studio::designerStudioHooks());
}

} // namespace startup
