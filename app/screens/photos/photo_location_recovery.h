#pragma once

#include "core/json.h"
#include "models/cofra_photo.h"
#include "screens/photos/photo_library_types.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PhotosScreenState;
class SqlExecutor;

// Location recovery repairs a place name that was given to many photos by mistake: the
// photos carrying the chosen name are taken in batches, each photo's catalog location
// becomes the GPS position embedded in its file (in the bracketed EXIF form) or empty,
// and its placement and location confirmation go. Every applied batch commits with its
// history rows and an undo snapshot in one transaction; batches undo one at a time,
// newest first. Photo files are only read.
namespace photo_location_recovery {

inline constexpr int kBatchSizes[] = {10, 100, 1000, 5000, 10000};

// Trimmed, lower case, each run of white space one space.
QString normalize(const QString &text);
// The placement's label, else the catalog location (both trimmed); "" with neither.
QString placeNameOf(const QString &path, const PhotoCatalogByPath &catalog,
                    const QHash<QString, PhotoMapPlacement> &placements);
// A name counts when it is not empty and is no GPS text of any form.
bool countsAsPlaceName(const QString &name);

// One assigned place name of the library: its normalised key, the first form met in index
// order and the number of photos whose place name it is.
struct PlaceName {
    QString key;
    QString label;
    int photos = 0;
    bool operator==(const PlaceName &) const = default;
};
// Every counting place name of the photos, ordered by label ignoring case.
QList<PlaceName> collectPlaceNames(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog,
                                   const QHash<QString, PhotoMapPlacement> &placements);
// The photo carries the chosen key in its catalog location or in its placement's label.
bool matchesTarget(const QString &path, const QString &key, const PhotoCatalogByPath &catalog,
                   const QHash<QString, PhotoMapPlacement> &placements);

// The shortest decimal text that reads back as the same double: a whole number keeps one
// decimal ("38.0"), magnitudes below 0.000001 take the exponent form ("1e-7").
QString shortestNumber(double value);
// A usable position (finite, within range, not 0/0) as "[41.5, 0, 0] N, [89.25, 0, 0] W";
// nullopt for anything else.
std::optional<QString> exifStyleLocation(std::optional<double> latitude, std::optional<double> longitude);

// One candidate of a preview.
struct PreviewRow {
    bool accessible = false;
    QString filePath;
    std::optional<double> lat;
    std::optional<double> lon;
    QString location;
};
// The review text of a preview: matched, original GPS, cleared and skipped counts.
QString reviewText(const QList<PreviewRow> &rows);

// The undo stack from its two settings: the stack key when it holds a value (an array;
// its object elements are kept), else the older single snapshot (an object, or nothing).
// Throws StateError for a value of the wrong form.
std::vector<OrderedJson> decodeUndoStack(const std::optional<QString> &stack, const std::optional<QString> &older);

} // namespace photo_location_recovery

// The dialogs of location recovery. The page gives the widget implementation; without one
// the choice is cancelled and every question answers no.
class PhotoLocationRecoveryPrompts {
public:
    virtual ~PhotoLocationRecoveryPrompts() = default;

    struct ChoiceModel {
        QList<photo_location_recovery::PlaceName> names;
        int undoBatches = 0;
        // The number of photos matching a key (confirmed ones included).
        std::function<int(const QString &key)> matchingCount;
    };
    enum class Action { Cancel, Undo, Preview };
    struct Choice {
        Action action = Action::Cancel;
        QString key;
        int batchSize = 10;
    };
    // "Build 235 — Location recovery".
    virtual Choice choose(const ChoiceModel &model) = 0;
    // While a preview reads its files: done of total (called on the UI thread).
    virtual void previewProgress(int done, int total)
    {
        Q_UNUSED(done)
        Q_UNUSED(total)
    }
    virtual void previewFinished() {}
    // "Review recovery preview": true only for "Apply this batch".
    virtual bool reviewPreview(const QString &text) = 0;
    // "Undo last recovery batch?": true only for "Undo batch".
    virtual bool confirmUndo(const QString &text) = 0;
};

// Location recovery on the page state: the choice, the preview (files read on a worker),
// the apply and the undo, each under the page's location batch flag. Memory changes only
// after the catalog committed; a failure shows its message and changes nothing.
class PhotoLocationRecovery {
public:
    explicit PhotoLocationRecovery(PhotosScreenState &state);
    ~PhotoLocationRecovery();

    void setPrompts(std::shared_ptr<PhotoLocationRecoveryPrompts> prompts) { m_prompts = std::move(prompts); }

    using Done = std::function<void()>;
    // The whole command: the choice, then the preview, review and apply, or the undo.
    void recoverLocationAssignments(Done done = {});
    // Undoes the newest batch after a confirmation.
    void undoLastRecoveryBatch(Done done = {});
    // Reads the undo stack (worker).
    static std::vector<OrderedJson> loadRecoveryUndoStack(SqlExecutor &db);

private:
    void preview(const QString &key, int batchSize, Done done);
    void apply(const QList<photo_location_recovery::PreviewRow> &batch, Done done);
    void finish(const Done &done);

    PhotosScreenState &m_state;
    std::shared_ptr<PhotoLocationRecoveryPrompts> m_prompts;
};
