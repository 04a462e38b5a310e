#pragma once

#include <QString>

#include <functional>

class SqlExecutor;

// What an export of the sync folder's outbox did.
struct LocalFolderExportResult {
    int exportedCount = 0; // packages written, or found already complete
    int errorCount = 0;    // changes that failed
    QString lastError;     // the text of the last failure, "" when none

    bool operator==(const LocalFolderExportResult &) const = default;
};

// The sync folder's outbox: one self-contained package folder per antique creation that
// waits in the change journal, for a later provider pass or another device to pick up.
//
//   <sync folder>/Keldmark Veyra/Outbox/<package>/manifest.json
//                                      /<package>/media/image_NN.ext
//                                      /.<package>.tmp/     a package being built
//
// A package is built in its ".tmp" folder (images copied and checked, the manifest written
// and flushed) and then renamed to its final name, never over anything already there, so a
// package exists under its final name only when it is complete; a reader that ignores names
// beginning with "." never sees a partial one. A build that fails removes its ".tmp" folder;
// one that was killed leaves it, and the next export of the same change replaces it. A
// package that exists is never rebuilt. The export itself writes nothing to the catalog but
// the device row's last-seen time; what becomes of an exported change is its caller's
// (catalog_edits::exportPendingAntiquePackages marks it processed).
namespace sync_outbox {

inline constexpr int kExaminedChanges = 100;

// The outbox of a sync folder.
QString outboxFolder(const QString &syncFolder);
// A change id with every character other than A-Z, a-z, 0-9, ".", "_" and "-" turned into
// "_" ("1234-abc:def/9" gives "1234-abc_def_9"); "sync_package" when that leaves nothing.
QString packageName(const QString &changeUuid);
// "image_" + position (from 1, at least two digits) + the source's extension as written
// (".JPEG"), "" when it has none.
QString imageFileName(int position, const QString &sourcePath);

// Called once a change's package is complete under its final name (written now or found
// there); a failure it raises counts as the change's error, and the package stays.
using PackageReady = std::function<void(const QString &changeUuid)>;

// Writes the packages of the pending antique creations among the 100 oldest pending changes
// (changes of every kind count towards the 100). A blank sync folder raises ArgumentError
// "A sync folder path is required."; failures of the folders, the device row or the journal
// read are raised; a failure of one change is counted and the export goes on. Blocks.
LocalFolderExportResult exportPendingAntiquePackages(SqlExecutor &db, const QString &syncFolder,
                                                     const PackageReady &ready = {});

// The points of a package's build, for tests that fail or inspect it there.
enum class Step { FoldersMade, ImageCopied, ManifestWritten, Renamed };
// Runs at each step with the change's package name; an exception it raises fails the build
// at that point. Empty: nothing runs.
void setStepHookForTesting(std::function<void(Step step, const QString &packageName)> hook);

} // namespace sync_outbox
