#pragma once

#include "models/cofra_photo.h"

#include <QObject>

#include <functional>
#include <memory>

class PhotoGallery;
class PhotosScreenState;

// What the people screen gets from the photo library page when the page opens it.
struct PhotoPeopleCallbacks {
    // The whole-library face scan and the people cleanup; each calls done once finished.
    std::function<void(std::function<void()> done)> libraryFaceScan;
    std::function<void(std::function<void()> done)> peopleCleanup;
    std::function<void()> faceRecognitionHealth;
    // Moves the photos to the Photo Trash with one confirmation; answers how many moved.
    std::function<void(const QList<CofraPhoto> &, std::function<void(int)>)> movePhotosToTrash;
    bool embedded = false;
};

// The other photo screens, pushed as routes over the shell. The page's widgets implement
// it with the window's navigator; each closed callback runs once the pushed screen is
// gone. The default pushes nothing and says in the message bar that the screen is not
// built yet (and then never calls back).
class PhotoScreenRoutes {
public:
    virtual ~PhotoScreenRoutes() = default;

    void setNotice(std::function<void(const QString &)> notice) { m_notice = std::move(notice); }

    // The single-photo screen on photos at startIndex, with the trash callback (moves the
    // shown photo to the Photo Trash after a confirmation and answers whether it moved).
    using TrashCallback = std::function<void(const CofraPhoto &, std::function<void(bool)>)>;
    virtual void openPhotoDetail(const QList<CofraPhoto> &photos, int startIndex, TrashCallback trash,
                                 std::function<void()> closed)
    {
        Q_UNUSED(photos)
        Q_UNUSED(startIndex)
        Q_UNUSED(trash)
        Q_UNUSED(closed)
        notBuilt(QStringLiteral("The photo detail screen"));
    }
    // The batch editor on photos; closed(true) when it applied changes.
    virtual void openBatchEditor(const QList<CofraPhoto> &photos, std::function<void(bool)> closed)
    {
        Q_UNUSED(photos)
        Q_UNUSED(closed)
        notBuilt(QStringLiteral("The batch editor"));
    }
    virtual void openWholeLibraryFaceScan(const QList<CofraPhoto> &photos, std::function<void()> closed)
    {
        Q_UNUSED(photos)
        Q_UNUSED(closed)
        notBuilt(QStringLiteral("Scan Library for Faces"));
    }
    virtual void openPeople(const PhotoPeopleCallbacks &callbacks, std::function<void()> closed)
    {
        Q_UNUSED(callbacks)
        Q_UNUSED(closed)
        notBuilt(QStringLiteral("The People screen"));
    }
    // "Confirm large batch action" with the text; true for "Continue", false for "Cancel"
    // or any other way of closing it. The headless default answers false.
    virtual void confirmLargeBatch(const QString &text, std::function<void(bool)> answer)
    {
        Q_UNUSED(text)
        answer(false);
    }

protected:
    void notBuilt(const QString &screen) const
    {
        if (m_notice)
            m_notice(screen + QStringLiteral(" is not built yet."));
    }

private:
    std::function<void(const QString &)> m_notice;
};

// The hand-offs from the gallery to the other photo screens, and what the page reloads
// when each closes: the single-photo screen and the face scan and people screens give a
// fresh catalog map; the batch editor, when it applied changes, also the confirmed
// locations and the map placements, then the edited photos' portable metadata is written
// back, the selection cleared and the organizer counts reloaded. After every wait the
// page must still be open; a failing catalog read keeps the previous map.
class PhotoHandoffs {
public:
    PhotoHandoffs(PhotosScreenState &state, PhotoGallery &gallery);

    void setRoutes(std::shared_ptr<PhotoScreenRoutes> routes);
    PhotoScreenRoutes &routes() { return *m_routes; }

    // Writes the catalog data of the edited photos back into their files and reports in
    // the message bar; calls done when finished. By default the photos that are supported
    // files with portable data are written and verified on a worker (photo_write_back).
    using WriteBack = std::function<void(const QList<CofraPhoto> &, std::function<void()>)>;
    void setPortableWriteBack(WriteBack writeBack) { m_writeBack = std::move(writeBack); }

    // The position of the first photo with photo's path; 0 when it is not in the list.
    static int startIndex(const CofraPhoto &photo, const QList<CofraPhoto> &photos);
    void openPhoto(const CofraPhoto &photo, const QList<CofraPhoto> &photos);
    void openBatchEditor();
    // The face scan; closed runs once its screen has gone and the catalog map is read again.
    void openWholeLibraryFaceScan(std::function<void()> closed = {});
    void openPeople();
    // What the People screen gets from the page, as a page of its own or embedded in the
    // page's people workspace.
    PhotoPeopleCallbacks peopleCallbacks(bool embedded);

    // True at once for 100 photos or fewer; otherwise asks "Confirm large batch action".
    // False when the page has closed.
    void confirmLargeLocationChange(int count, const QString &action, std::function<void(bool)> answer);

private:
    void autoWritePortableMetadata(const QList<CofraPhoto> &photos, std::function<void()> done);
    // Loads the whole catalog map again and, when the page is still open, puts it in place.
    void reloadCatalogMap();
    // Reads the map placements of "photo_assigned_map_locations" again; a value that does
    // not decode changes nothing. Calls done in any case.
    void reloadAssignedMapLocations(std::function<void()> done);

    PhotosScreenState &m_state;
    PhotoGallery &m_gallery;
    std::shared_ptr<PhotoScreenRoutes> m_routes;
    WriteBack m_writeBack;
    QObject m_receiver;
};
