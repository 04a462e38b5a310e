#pragma once

#include <QString>

#include <functional>
#include <string>
#include <vector>

struct AppHostContext;
class QWidget;

// Start-up of the application code, in this order:
//   1. the UI bindings: the bundled assets, the US English locale;
//   2. the SQLite library is checked (an in-memory database opened and closed);
//   3. the SQL layer's factory is installed as the process-wide default;
//   4. the pending restore runs, before anything opens the catalog; when it fails the
//      application still starts and the root view's message bar tells why;
//   5. the root view QuenmoorCofraApp goes into the host's view.
// UI thread only.
namespace startup {

// What the restore step did: whether a restore was applied, and the message for the root
// view's message bar (empty when there is nothing to tell).
struct RestoreStepResult {
    bool restored = false;
    QString message;
};
// The step that applies a restore the user scheduled. It reports a failure in its message;
// anything it throws is caught and shown too. pending_restore.cpp holds the one default,
// the backup service's start-up restore.
using PendingRestoreStep = std::function<RestoreStepResult()>;
PendingRestoreStep defaultPendingRestoreStep();
// Replaces the step (tests); an empty step puts the default back.
void setPendingRestoreStep(PendingRestoreStep step);

struct PreparedStart {
    bool restored = false;
    // The message for the message bar when the restore failed; empty otherwise.
    QString restoreFailure;
    // Why the preferences could not be read and where the unreadable file is; empty when
    // they were read.
    QString preferencesProblem;
};

// The message shown when the catalog cannot be opened.
QString catalogOpenFailureMessage(const QString &path, const QString &reason);

// Steps 1 to 4. Throws when the SQLite library does not work.
PreparedStart prepare();
// The message shown when the restore failed with errorText.
QString restoreFailureMessage(const QString &errorText);

// How long after the shell is shown the metadata backlog starts over the catalog's index.
inline constexpr int kMetadataBacklogDelayMs = 4000;

// The arguments the host passed (the application code does not act on them).
const std::vector<std::string> &hostArguments();

} // namespace startup

// The whole start-up into the host's view; false when the application cannot start.
bool startApplication(AppHostContext &context);
// Calls callback once, on the UI thread, when the root view is laid out and ready to draw.
void requestNextFrame(std::function<void()> callback);
// The system's fonts changed: the theme's fonts are applied again.
void reloadSystemFonts();
