#pragma once

#include "core/json.h"
#include "core/sql/sql_executor.h"
#include "models/veyra_book_page.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

class VeyraBookRepository;

// The page designer's hand-off, without widgets: the refresh of a page's stored design
// before the designer opens, and the save of what the designer returns (its checks, the
// backup, the write, the read-back and the continuation pages). The blocking functions run
// off the UI thread.
namespace book_design_save {

inline constexpr const char *kFailurePrefix = "Could not save page design: ";
// The key a returned design may carry with whole designs of pages that follow it.
inline constexpr const char *kContinuationKey = "_veyraContinuation";

// The stored design of a page, when its text is not empty and holds a JSON object. Errors
// of the read propagate.
std::optional<OrderedJson> readStoredDesign(SqlExecutor &catalog, qint64 bookId, qint64 pageId);

// Objects of "items" that are JSON objects with "templateRegion" true.
int drawnPhotoRegions(const OrderedJson &design);
// "Saved and verified • 2 drawn photo regions" ("region" for one).
QString savedMessage(int regions);
// What the message bar shows after the prefix for a failed save: "Bad state: " and the
// text for the refusals (state errors), the error's own text otherwise.
QString failureText(const std::exception_ptr &error);

struct SaveOutcome {
    OrderedJson saved; // the design as stored (without continuation entries)
    int regions = 0;
    QList<VeyraBookPage> continuationPages; // added after the page, with their ids
    QList<OrderedJson> continuationDesigns; // the design of each added page
};

// Saves the design the designer returned for page. The continuation entries are taken out
// first; then the design is checked and stored with its backup in one catalog transaction,
// read back and compared with what was written (a failure there leaves what was stored).
// The continuation pages ("Story continuation 1", ...) go right after the page in one book
// database transaction, and their designs into the catalog in one more. Throws the
// refusal's StateError, or the error of a store.
SaveOutcome saveReturnedDesign(SqlExecutor &catalog, VeyraBookRepository &books, qint64 bookId,
                               const VeyraBookPage &page, OrderedJson returned);

} // namespace book_design_save
