#pragma once

#include "models/cofra_photo.h"
#include "models/photo_catalog_metadata.h"
#include "photo_library/photo_library_types.h"
#include "services/photo_metadata/photo_metadata.h"
#include "services/photo_metadata/photo_metadata_write_service.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PhotoLibraryState;

// Writing the catalog's people, tags, location and description back into the photo files
// themselves, after a bulk edit and as a batch over the whole library, and proving every
// write by reading the file again. Both go through one writer loop (one ExifTool process
// writing per run and one reading back beside it, a checked backup before each write, the
// read-back and its verification). The
// catalog is never changed here, and neither is a file's capture date: the catalog's date
// stays in the catalog. The writer keeps a backup of each file it touches.
namespace photo_write_back {

// What did not come back as it was written, as field names in this order: "Description",
// "Tags / keywords", "People", "Location". People are checked as their "Person: <name>"
// keywords, tags and people ignoring letter case, description and location exactly.
QStringList verificationFailures(const PhotoCatalogMetadata &written, const PhotoMetadata &readBack);

// The photos to write, in the given order, each with its whole stored record: those that
// are supported files and whose record (in catalog) has portable data.
struct Batch {
    QList<CofraPhoto> photos;
    PhotoCatalogByPath records;

    bool isEmpty() const { return photos.isEmpty(); }
};
Batch portableBatch(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog);

struct Outcome {
    int written = 0; // photos that were attempted
    int verified = 0;
    int problems = 0;
};

// Writes, reads back and verifies each photo of the batch, in order; a write without a
// confirmed backup is a problem too. One ExifTool session writes the whole run. Failures
// are counted, never thrown. Blocks: call it off the UI thread.
Outcome writeAndVerify(const Batch &batch);

struct Report {
    QString text;
    int milliseconds = 4000;
};
// The message for the outcome; none when nothing was attempted.
std::optional<Report> report(const Outcome &outcome);

// The photo's kind of file can carry portable metadata (".jpg", ".png", ".tif", ".webp"...).
bool isSupportedFile(const CofraPhoto &photo);

// What the write preview counts, from memory: the library, the photos with catalog data,
// those of them in supported files, and the eligible plans (people, tags, a location or a
// description; a date alone never counts), with the photos per field.
struct PreviewCounts {
    int photosInLibrary = 0;
    int withMetadata = 0;
    int supported = 0;
    QList<PhotoMetadataWritePlan> eligible;
    int description = 0;
    int tags = 0;
    int people = 0;
    int location = 0;
};
bool isEligible(const PhotoMetadataWritePlan &plan);
PreviewCounts previewCounts(const QList<CofraPhoto> &photos, const PhotoCatalogByPath &catalog);

// The record handed to the writer for a plan: its people, tags, location and description.
PhotoCatalogMetadata recordToWrite(const PhotoMetadataWritePlan &plan);

// One published state of a running batch.
struct BatchProgress {
    int total = 0;
    int processed = 0;
    int verified = 0;
    int failed = 0;
    int skipped = 0;
    QString currentFileName;
    bool operator==(const BatchProgress &) const = default;
};
// One line of the report.
struct BatchFailure {
    QString fileName;
    QString message;
    bool operator==(const BatchFailure &) const = default;
};
struct BatchResult {
    BatchProgress progress;
    QList<BatchFailure> failures;
};

// Writes, reads back and verifies each plan in order; a missing file is skipped, every
// failure is counted and reported and the batch goes on. publish gets a value before and
// after each photo (on the worker). Blocks: call it off the UI thread.
BatchResult runBatch(const QList<PhotoMetadataWritePlan> &plans,
                     const std::function<void(const BatchProgress &)> &publish = {});

// The texts of the preview, the confirmation and the report.
inline constexpr int kReportLines = 20;
QString writeButtonText(int eligible);
QString confirmationText(int eligible);
QString reportTitle(const BatchProgress &progress);
// "<k> additional items also need review." past the first 20 lines; none otherwise.
std::optional<QString> additionalItemsText(qsizetype lines);

} // namespace photo_write_back

// The dialogs of the write-back. The page gives the widget implementation; without one the
// preview answers no and nothing is written.
class PhotoMetadataWritePrompts {
public:
    virtual ~PhotoMetadataWritePrompts() = default;
    // "Metadata Write Preview": true only for "Write <n> Photos".
    virtual bool preview(const photo_write_back::PreviewCounts &counts) = 0;
    // "Write metadata to original photos?": true only for "Write Metadata".
    virtual bool confirm(int eligible) = 0;
    // The progress dialog "Writing Photo Metadata": opened by the first value, redrawn by
    // each further one, closed by closeProgress().
    virtual void showProgress(const photo_write_back::BatchProgress &progress) = 0;
    virtual void closeProgress() = 0;
    // The report; closed is called once the user has closed it.
    virtual void showReport(const photo_write_back::BatchResult &result, std::function<void()> closed) = 0;
};

// The Metadata Write Preview on the page state: the counts, the two confirmations, the
// batch on a worker with its progress, the report, and a rescan without intake once any
// write verified.
class PhotoMetadataWriteBack {
public:
    explicit PhotoMetadataWriteBack(PhotoLibraryState &state);

    void setPrompts(std::shared_ptr<PhotoMetadataWritePrompts> prompts) { m_prompts = std::move(prompts); }
    bool running() const { return m_running; }

    using Done = std::function<void()>;
    void openMetadataWritePreview(Done done = {});
    void runMetadataWriteBatch(const QList<PhotoMetadataWritePlan> &plans, Done done = {});

private:
    PhotoLibraryState &m_state;
    std::shared_ptr<PhotoMetadataWritePrompts> m_prompts;
    bool m_running = false;
};
