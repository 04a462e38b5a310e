#pragma once

#include "database/photo_person_name_store.h"
#include "models/cofra_photo.h"
#include "models/detected_face_record.h"
#include "models/family_person.h"
#include "models/photo_catalog_metadata.h"
#include "screens/photo_detail/people_identity_entries.h"
#include "screens/photo_detail/person_identity.h"
#include "services/photo_metadata/photo_metadata.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class GeocodingClient;
class PhotoFileWriteQueue;

// Moves the shown photo to the library's Photo Trash and tells, when done, whether it moved.
using PhotoTrashCallback = std::function<void(const CofraPhoto &photo, std::function<void(bool moved)> done)>;

// The questions the single-photo screen asks the user in the middle of an operation. The
// screen widget answers them with dialogs; tests answer them directly. Each answer may come
// later, on the UI thread.
class PhotoDetailPrompts {
public:
    virtual ~PhotoDetailPrompts() = default;
    // Who is this face? nullopt when the user cancelled.
    virtual void pickIdentity(const QStringList &knownNames, const DetectedFaceRecord &face,
                              std::function<void(std::optional<PersonIdentitySelection>)> done) = 0;
    // The corrected name of a face; nullopt when cancelled.
    virtual void askCorrectPerson(const QString &currentName, const QStringList &suggestions,
                                  std::function<void(std::optional<QString>)> done) = 0;
    // A yes/no question; true only for the accepting action.
    virtual void confirm(const QString &title, const QString &text, const QString &acceptLabel,
                         std::function<void(bool)> done) = 0;
};

// The state of the single-photo screen: one photo of a fixed list, its catalog record in
// working copies (the texts of the fields, the people and tags lists), what the file itself
// says, its faces and linked tree persons, zoom, stepping, and saving.
//
// Loading: every load raises the generation; its six reads run on worker threads and only
// the latest load, on a screen still open, writes the state. The place lookup of the
// embedded position belongs to the load that started it.
//
// Saving: save() stores the working copies (journaled for sync) in one catalog transaction
// and is serialised by saving(); stepping and leaving save first when something changed,
// and stay put when that save fails. When the portable fields changed, the file write
// that follows runs in the background (writingFile() while any is queued or running) on
// the process's PhotoFileWriteQueue: writes of one photo run one after another in the
// order of their saves, whichever screen made them, also after the screen closed, so two
// writes of one photo never overlap; stepping does not wait for them, leaving and
// trashing do. Each write reports its outcome as a message, also after stepping.
//
// UI thread. Work off it captures values only; results come back to this object and are
// dropped once close() was called.
class PhotoDetailState : public QObject {
    Q_OBJECT

public:
    static constexpr double kMinZoom = 1.0;
    static constexpr double kMaxZoom = 8.0;
    static constexpr double kZoomStep = 1.25;

    // photos must hold at least one photo; the index is clamped into the list.
    PhotoDetailState(QList<CofraPhoto> photos, int initialIndex, PhotoTrashCallback onTrashPhoto = {},
                     QObject *parent = nullptr);
    ~PhotoDetailState() override;

    void setPrompts(PhotoDetailPrompts *prompts) { m_prompts = prompts; }
    // The geocoder asked for the place of the embedded position (the session's by default).
    void setGeocodingClient(GeocodingClient *client) { m_geocoder = client; }

    // Starts the suggestions and the first load.
    void start();
    // The screen is gone: late results are dropped, nothing more is shown.
    void close();
    bool isOpen() const { return m_open; }

    // The list and the shown photo.
    const QList<CofraPhoto> &photos() const { return m_photos; }
    int index() const { return m_index; }
    const CofraPhoto &photo() const { return m_photos[m_index]; }
    bool canStepBack() const { return m_index > 0; }
    bool canStepForward() const { return m_index < m_photos.size() - 1; }
    int imageRevision() const { return m_imageRevision; }

    // Loading.
    bool loading() const { return m_loading; }
    const std::optional<QString> &loadError() const { return m_loadError; }
    int loadGeneration() const { return m_loadGeneration; }
    void loadPhoto(std::function<void()> done = {});
    // Reloads the photo after its pending edits were saved silently, so a reload after a
    // face change never drops what was typed; when that save fails nothing is reloaded.
    void reloadKeepingEdits(std::function<void()> done = {});

    // What was loaded.
    const std::optional<PhotoMetadata> &embeddedMetadata() const { return m_embeddedMetadata; }
    const std::optional<PhotoCatalogMetadata> &catalogMetadata() const { return m_catalogMetadata; }
    const QList<FamilyPerson> &familyPeople() const { return m_familyPeople; }
    const QList<DetectedFaceRecord> &faces() const { return m_faces; }
    const QList<DetectedFaceRecord> &namedFaces() const { return m_namedFaces; }
    const QList<DetectedFaceRecord> &confirmedFaces() const { return m_confirmedFaces; }
    const QList<PhotoPersonNameLink> &personAliases() const { return m_personAliases; }
    const QString &gpsPlaceLabel() const { return m_gpsPlaceLabel; }
    bool resolvingGpsPlace() const { return m_resolvingGpsPlace; }
    const QStringList &peopleSuggestions() const { return m_peopleSuggestions; }
    const QStringList &tagSuggestions() const { return m_tagSuggestions; }
    const QStringList &locationSuggestions() const { return m_locationSuggestions; }
    PeopleIdentityInputs peopleIdentityInputs() const;

    // The working copies.
    const QStringList &people() const { return m_people; }
    const QStringList &tags() const { return m_tags; }
    const QString &dateCertainty() const { return m_dateCertainty; }
    const QString &dateText() const { return m_dateText; }
    const QString &locationText() const { return m_locationText; }
    const QString &descriptionText() const { return m_descriptionText; }
    const QString &backWritingText() const { return m_backWritingText; }
    const QString &notesText() const { return m_notesText; }
    void setDateCertainty(const QString &certainty);
    void setDateText(const QString &text);
    void setLocationText(const QString &text);
    // The user keeps the location field as shown: a place name that the geocoder put there
    // for display becomes the user's and is saved.
    void keepShownLocation();
    // The place name the geocoder put into the field, for display only; empty once the user
    // took it or typed over it.
    const QString &displayedPlaceLabel() const { return m_displayedPlaceLabel; }
    void setDescriptionText(const QString &text);
    void setBackWritingText(const QString &text);
    void setNotesText(const QString &text);
    void setTags(const QStringList &tags);
    // The tree persons linked to the photo, as read back after their links changed.
    void setFamilyPeople(const QList<FamilyPerson> &people);
    // The file was rewritten: the photo view reads it again.
    void raiseImageRevision();
    // Adds a trimmed name not yet listed and saves silently, without waiting.
    void addPerson(const QString &name);
    // Drops the name from the working list; saved with the next save.
    void removePerson(const QString &name);

    // The date as the Edit Photo Date dialog found it, to put back on cancel.
    struct DateSnapshot {
        QString certainty;
        QString text;
    };
    DateSnapshot dateSnapshot() const { return {m_dateCertainty, m_dateText}; }
    void restoreDate(const DateSnapshot &snapshot);

    // The record the screen would store now, what differs from the loaded one, and the
    // date text it would store.
    PhotoCatalogMetadata currentCatalogMetadata() const;
    QStringList changedMetadataFields(const PhotoCatalogMetadata &record) const;
    QString storedDate() const;
    bool hasPendingChanges() const;

    // Saves the working copies; done(true) when the catalog took them (the file write, when
    // one is needed, is queued then and reports on its own).
    bool saving() const { return m_saving; }
    void save(bool showMessage = true, std::function<void(bool)> done = {});

    // The background file writes of this screen: whether any is queued or running, and how
    // a photo's queue is drained when this screen starts it (the worker pool by default;
    // the drain may run on any thread, and delivers back here).
    bool writingFile() const { return m_fileWritesPending > 0; }
    using FileWriteRunner = std::function<void(std::function<void()> drain)>;
    void setFileWriteRunner(FileWriteRunner runner) { m_fileWriteRunner = std::move(runner); }

    // Zoom of the photo view: the scale (1 to 8) and the pan offset.
    double photoZoom() const { return m_photoZoom; }
    double transformScale() const { return m_transformScale; }
    QPointF transformOffset() const { return m_transformOffset; }
    bool canZoomOut() const { return m_photoZoom > 1.001; }
    bool canZoomIn() const { return m_photoZoom < 7.999; }
    bool canPan() const { return m_photoZoom > 1.001; }
    QString zoomLabel() const;
    void setPhotoZoom(double target);
    void zoomIn() { setPhotoZoom(m_photoZoom * kZoomStep); }
    void zoomOut() { setPhotoZoom(m_photoZoom / kZoomStep); }
    void fitPhotoToWindow();
    // The viewer's own zooming and panning (wheel, drag).
    void setTransform(double scale, QPointF offset);

    // Stepping and leaving.
    void move(int delta, std::function<void()> done = {});
    bool exiting() const { return m_exiting; }
    bool allowPop() const { return m_allowPop; }
    void saveAndExit();
    void moveToTrash();

    // The face and identity operations of the people identity card.
    void identifyFace(const DetectedFaceRecord &face);
    void changeFacePerson(const DetectedFaceRecord &face);
    void markFaceUnidentified(const DetectedFaceRecord &face);
    void removeIdentityFromPhoto(const PersonIdentityLabel &label);

    // Records the full-file identity of a photo with people (blocks; any thread).
    static void ensureLabeledPhotoIdentity(const QString &path, bool force);

signals:
    void changed();
    // Only the zoom or pan changed.
    void transformChanged();
    void message(const QString &text);
    // The screen may close now (after leaving or trashing).
    void closeRequested();
    // A load finished; the view may decode the neighbours' images (paths that exist).
    void neighboursReady(const QStringList &paths);

private:
    struct LoadResults;
    struct FileWrites;
    struct FileWriteOutcome;
    // What a save tells: everything, only the outcome of its file write, or only failures.
    enum class SaveReport { All, FileOutcome, FailuresOnly };
    void saveWorkingCopies(SaveReport report, std::function<void(bool)> done);
    void queueFileWrite(const PhotoCatalogMetadata &saved, const QStringList &changedFields, SaveReport report);
    void finishFileWrite(const FileWriteOutcome &outcome);
    // Runs then once no file write is queued or running (at once when none is).
    void whenFileWritesDone(std::function<void()> then);
    void finishLoad(int generation, const LoadResults &results);
    void resolveEmbeddedGpsLocation(const PhotoMetadata &metadata, int generation);
    void loadSuggestions();
    void saveCatalogMetadataWithSync(const PhotoCatalogMetadata &record, std::function<void(bool)> done);
    void finishExit();
    // Without the library page's trash action: the same question and the same Photo Trash,
    // done here (the file moves, its original place is recorded, its index row goes).
    void moveToOwnTrash();

    QList<CofraPhoto> m_photos;
    PhotoTrashCallback m_onTrashPhoto;
    PhotoDetailPrompts *m_prompts = nullptr;
    GeocodingClient *m_geocoder = nullptr;
    bool m_open = true;

    int m_index = 0;
    int m_imageRevision = 0;
    bool m_loading = true;
    int m_loadGeneration = 0;
    std::optional<QString> m_loadError;

    std::optional<PhotoMetadata> m_embeddedMetadata;
    std::optional<PhotoCatalogMetadata> m_catalogMetadata;
    QList<FamilyPerson> m_familyPeople;
    QList<DetectedFaceRecord> m_faces;
    QList<DetectedFaceRecord> m_namedFaces;
    QList<DetectedFaceRecord> m_confirmedFaces;
    QList<PhotoPersonNameLink> m_personAliases;
    QString m_gpsPlaceLabel;
    bool m_resolvingGpsPlace = false;
    QStringList m_peopleSuggestions;
    QStringList m_tagSuggestions;
    QStringList m_locationSuggestions;

    QStringList m_people;
    QStringList m_tags;
    QString m_dateCertainty = QStringLiteral("Approximate");
    QString m_dateText;
    // The date fields as the stored date opened in them: unchanged, the stored text is kept
    // as it was (an EXIF-form date with its time of day and its status).
    DateSnapshot m_loadedDate;
    QString m_displayedPlaceLabel;
    QString m_locationText;
    QString m_descriptionText;
    QString m_backWritingText;
    QString m_notesText;

    bool m_saving = false;
    std::shared_ptr<PhotoFileWriteQueue> m_writeQueue;
    FileWriteRunner m_fileWriteRunner;
    int m_fileWritesPending = 0;
    QList<std::function<void()>> m_afterFileWrites;
    bool m_fileWriteFailed = false; // since the last leave began
    bool m_exiting = false;
    bool m_allowPop = false;

    double m_photoZoom = 1.0;
    double m_transformScale = 1.0;
    QPointF m_transformOffset;
};
