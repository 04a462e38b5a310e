#pragma once

#include "core/sql/sql_value.h"
#include "photo_library/photo_collaborators.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PhotoLibraryState;

// The photo sources rail of the dashboard, headless: the three groups of sources with
// their rows, the source filter a row toggles, adding a folder source (picker, then the
// source and its sync registration stored by catalog_edits::addPhotoSource, then a scan),
// rescanning one source and removing one (asked first, then catalog_edits::removePhotoSource:
// catalog data, faces and files stay).
namespace photo_sources {

// The groups of the rail in display order.
struct Group {
    QString key; // "imports", "windows_cloud", "local"
    QString header;
    QString subtitle;
};
const QList<Group> &groups();

// The group of a source row by its display name, root path and type.
QString groupForSource(const SqlRow &source);
// The label of a row: the last folder of a local folder's root, else the display name or
// "Photo Source".
QString rowLabel(const SqlRow &source);
// The display name, or "Photo Source" when it is blank.
QString displayNameOf(const SqlRow &source);

// The four choices of the Add Photo Source dialog, in order.
struct AddChoice {
    QString title;
    QString subtitle;
    QString pickerTitle;
    QString displayName;
    QString sourceType;
};
const QList<AddChoice> &addChoices();

} // namespace photo_sources

// Registers photo sources with the sync service as connected sources "photo_source_<id>"
// (worker; what the page's start-up and every add use).
class PhotoSourceSyncFoundation final : public PhotoSourceSyncRegistration {
public:
    void registerPhotoSource(const QString &displayName, const QString &rootPath, qint64 sourceId,
                             const QString &sourceType) override;
};

// What the rail asks the user; the page shows real dialogs, tests answer at once. Each
// answer comes back once, on the UI thread.
class PhotoSourceDialogs {
public:
    virtual ~PhotoSourceDialogs() = default;
    // A folder chosen under this title, or none when cancelled.
    virtual void chooseFolder(const QString &title, std::function<void(std::optional<QString>)> answer) = 0;
    // Yes or no to removing a source.
    virtual void confirmRemoval(const QString &title, const QString &text, std::function<void(bool)> answer) = 0;
};

class PhotoSourcesRail {
public:
    PhotoSourcesRail(PhotoLibraryState &state, std::shared_ptr<PhotoSourceDialogs> dialogs);

    struct RailGroup {
        photo_sources::Group group;
        bool collapsed = false;
        SqlRows sources; // in the catalog's order
    };
    // The groups that hold sources, in display order.
    QList<RailGroup> railGroups() const;
    bool isActiveFilter(const SqlRow &source) const;

    void toggleGroup(const QString &key);
    // A tap on a row: the row's source becomes the source filter, or stops being it.
    void toggleSourceFilter(const SqlRow &source);

    // Asks for a folder and stores, registers and scans it.
    void addFolderPhotoSource(const QString &pickerTitle, const QString &displayName, const QString &sourceType);
    // Rescans one source (nothing while a scan runs); no automatic intake afterwards.
    void refreshPhotoSource(const SqlRow &source);
    // Asks, then removes one source from the catalog.
    void removePhotoSource(const SqlRow &source);

private:
    PhotoLibraryState &m_state;
    std::shared_ptr<PhotoSourceDialogs> m_dialogs;
};
