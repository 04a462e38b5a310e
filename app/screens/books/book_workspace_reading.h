#pragma once

#include "core/json.h"
#include "models/veyra_book_page.h"

#include <QHash>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class BookPageOperationsState;
class QWidget;

namespace books {

class BookWorkspaceScreen;

// What the workspace asks of the page designer, the template studio and the collage editor,
// which are built elsewhere and installed by the program at start-up. A hook left empty
// makes its edit do nothing.
struct BookEditingHooks {
    // The designer as a modal dialog: the design to edit (an empty object starts a blank
    // one), the photo paths it may place with where their faces are, and whether the page is
    // a free-form design page. Nothing when it was closed without saving; else the edited design.
    std::function<std::optional<OrderedJson>(QWidget *parent, const OrderedJson &design, const QStringList &photoPaths,
                                             const QHash<QString, QPointF> &faceFocus, bool isDesignPage)>
        pageDesigner;
    // Opens the template studio over the workspace and returns when it is closed.
    std::function<void(QWidget *parent)> templateStudio;
    // The collage editor on a page: the book photos, the page's existing photos, the book's
    // orientation. Nothing when cancelled; else the page with its collage columns rewritten.
    struct CollageEdit {
        VeyraBookPage page;
        QStringList bookPhotos;
        QStringList pagePhotos;
        QString bookOrientation;
    };
    std::function<std::optional<VeyraBookPage>(QWidget *parent, const CollageEdit &edit)> collageEditor;
};
// The hooks every workspace uses (set once by the program, or by a test).
BookEditingHooks &bookEditingHooks();

// The full-screen page "Template Studio — Design Workshop" with body as its centred content,
// pushed over from; returns when it is closed. A ready-made template studio hook for a body
// made by the designer.
void openTemplateStudioRoute(QWidget *from, const std::function<QWidget *(QWidget *parent)> &body);

// Puts the editing and reading of pages into the workspace: the page list's edit and tap,
// "Preview Book", "Read Book", "Template Studio", and the reader's hand-back for an edit
// followed by the reader anew on the edited page.
void installBookReading(BookWorkspaceScreen &screen, BookPageOperationsState *operations);

} // namespace books
