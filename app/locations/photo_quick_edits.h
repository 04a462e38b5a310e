#pragma once

#include "catalog_edits/photo_tile_edits.h"
#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PhotoLibraryState;
class SqlExecutor;

// How a tile finds and writes its date.
namespace photo_quick_dates {

// The certainty kinds, in the order the date dialog offers them.
const QStringList &kinds();
// The hint of the date field for a kind.
QString hintFor(const QString &kind);

// The date a tile shows and the file-name date (with the tile edits that store them).
using catalog_edits::filenameDateSuggestion;
using catalog_edits::tileDateEvidence;
// "Jul 4, 1956", "Jul 1956", "1956", "Add date", or the text unchanged.
QString cardDisplayDate(const QString &text);

struct KindAndValue {
    QString kind;
    QString value;
    bool operator==(const KindAndValue &) const = default;
};
KindAndValue quickDateTypeAndValue(const QString &text);
// The text stored for a kind and a typed value; "" saves nothing.
QString quickStoredDate(const QString &kind, const QString &typed);

} // namespace photo_quick_dates

// The dialogs of the quick edits. The page gives the widget implementation; without one
// every question answers no and every dialog closes without a result.
class PhotoQuickEditPrompts {
public:
    virtual ~PhotoQuickEditPrompts() = default;
    // "Change Photo Date": the stored date's kind and value; the stored text, or nothing.
    virtual std::optional<QString> askDate(const photo_quick_dates::KindAndValue &start) = 0;
    // "Change Photo Location": the starting text and the suggestions; the trimmed text.
    virtual std::optional<QString> askLocation(const QString &start, const QStringList &suggestions) = 0;
    // "Remove Keldmark Veyra date?" / "… location?": true only for "Remove".
    virtual bool confirmRemoval(bool isDate) = 0;
    // "Confirm large batch action": true only for "Continue".
    virtual bool confirmLargeBatch(int count, const QString &action) = 0;
};

// The tile quick edits on the page state: change, confirm, unconfirm or remove one photo's
// date or location, and confirm or unconfirm those of every selected photo. Each action
// reads the record afresh, saves it, replaces it in the catalog map, clears the two cache
// keys and shows its message; a failed save shows the failure and leaves memory as it was.
class PhotoQuickEdits {
public:
    explicit PhotoQuickEdits(PhotoLibraryState &state);

    void setPrompts(std::shared_ptr<PhotoQuickEditPrompts> prompts) { m_prompts = std::move(prompts); }

    using Done = std::function<void()>;
    void editPhotoTileMetadata(const CofraPhoto &photo, bool isDate, Done done = {});
    void togglePhotoTileConfirmation(const CofraPhoto &photo, bool isDate, Done done = {});
    void clearPhotoTileMetadata(const CofraPhoto &photo, bool isDate, Done done = {});
    void bulkSetPhotoConfirmation(bool confirm, bool dates, Done done = {});
    // The bulk menu's values: "date_confirm", "date_unconfirm", "location_confirm", ...
    void bulkMenuChosen(const QString &value, Done done = {});
    bool confirmLargeLocationChange(int count, const QString &action);

    // Every non-blank catalog location, one per text ignoring case, sorted ignoring case.
    static QStringList locationSuggestions(const QList<PhotoCatalogMetadata> &records);
    // The first 6 suggestions containing the text, none while it is empty or the start.
    static QStringList matchingSuggestions(const QStringList &suggestions, const QString &text, const QString &start);
    // The bulk report: "3 locations confirmed · 2 missing values skipped · 1 failed".
    static QString bulkReport(int done, bool dates, bool confirm, int skipped, int failed);
    // Whether a bulk confirmation is being saved (a second one waits for it).
    bool bulkConfirmationBusy() const { return m_bulkConfirmationBusy; }

private:
    void showLocationDialog(const CofraPhoto &photo, const QString &start, const QStringList &suggestions, Done done);
    void afterSave(const PhotoCatalogMetadata &record, const QString &message);

    PhotoLibraryState &m_state;
    std::shared_ptr<PhotoQuickEditPrompts> m_prompts;
    bool m_bulkConfirmationBusy = false;
};
