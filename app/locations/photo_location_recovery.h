#pragma once

#include "core/json.h"
#include "locations/photo_location_recovery_rules.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PhotoLibraryState;
class SqlExecutor;

// The dialogs of location recovery (the rules and texts are in photo_location_recovery_rules.h). The page gives the widget implementation; without one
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
    explicit PhotoLocationRecovery(PhotoLibraryState &state);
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

    PhotoLibraryState &m_state;
    std::shared_ptr<PhotoLocationRecoveryPrompts> m_prompts;
};
