#pragma once

#include "services/google_drive_browser_service.h"

#include <functional>
#include <memory>

class QWidget;
class GooglePhotosPickerClient;

// The entry points of the cloud imports for the settings page's Google rows. Each flow
// holds the page's cloud-operation flag from its start to its end, so that no second cloud
// operation starts meanwhile; the page gives its flag and its reload through the hooks
// (without them the flows keep a flag of their own).
namespace cloud_imports {

struct Hooks {
    std::function<bool()> isBusy;
    std::function<void(bool busy)> setBusy;
    std::function<void()> reload; // the page's data after a source was recorded
};

// "Google Drive • Direct Connection": signs in and lists the Drive in the dialog "Google
// Drive connection", records the connected source, then opens the folder browser.
// driveClient: the client to use (tests); the real one when empty.
void connectGoogleDrive(QWidget *parent, Hooks hooks = {}, std::shared_ptr<GoogleDriveBrowserService> driveClient = {});

// "Select Google Photos": the confirmation, the progress dialog, the sign-in link, the
// import and its summary. client: the picker client to use (tests); the real one when empty.
void selectGooglePhotos(QWidget *parent, Hooks hooks = {}, std::shared_ptr<GooglePhotosPickerClient> client = {});

// The Drive folder browser on a listing, opened modal over parent; done runs when it closes.
void openDriveFolderBrowser(QWidget *parent, const GoogleDriveBrowseResult &listing, std::function<void()> done = {});

} // namespace cloud_imports
