#pragma once

#include "screens/photo_detail/photo_detail_state.h"

#include <QPointer>
#include <QWidget>

class ChipEditor;
class ExpandableTile;
class PhotoDetailFaceScan;
class PhotoViewer;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class QuenmoorAppBar;

// The single-photo screen: the photo large with zoom and pan, stepping through the list,
// and the photo's catalog record in the details pane (three fifths and two fifths of the
// width). Pushed as a route; it closes itself after leaving (back) or trashing, saving
// first when something changed. The arrow keys step through the photos unless a text
// field has the focus.
class PhotoDetailScreen : public QWidget, private PhotoDetailPrompts {
    Q_OBJECT

public:
    PhotoDetailScreen(QList<CofraPhoto> photos, int initialIndex, PhotoTrashCallback onTrashPhoto = {},
                      QWidget *parent = nullptr);
    ~PhotoDetailScreen() override;

    PhotoDetailState *state() const { return m_state; }
    // The back action: leaves after saving pending changes.
    void back();
    // The "Edit Photo Date" dialog.
    void editDetailDate();

    // Parts for tests.
    PhotoViewer *viewer() const { return m_viewer; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QWidget *detailsPane() const { return m_detailsPane; }
    QWidget *fileWriteProgress() const { return m_writing; }

signals:
    // The screen finished and wants to be closed (when it is not on a route stack).
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // PhotoDetailPrompts
    void pickIdentity(const QStringList &knownNames, const DetectedFaceRecord &face,
                      std::function<void(std::optional<PersonIdentitySelection>)> done) override;
    void askCorrectPerson(const QString &currentName, const QStringList &suggestions,
                          std::function<void(std::optional<QString>)> done) override;
    void confirm(const QString &title, const QString &text, const QString &acceptLabel,
                 std::function<void(bool)> done) override;

    QWidget *buildPhotoPane();
    QWidget *buildDetailsPane();
    QPlainTextEdit *textArea(const QString &placeholder, std::function<void(const QString &)> onChange);
    void scheduleRefresh();
    void refresh();
    void refreshZoom();
    void replaceContent(QVBoxLayout *slot, QWidget *content);
    void finishLeaving();

    PhotoDetailState *m_state = nullptr;
    QuenmoorAppBar *m_appBar = nullptr;
    QStackedWidget *m_body = nullptr;
    QLabel *m_errorText = nullptr;
    PhotoViewer *m_viewer = nullptr;
    QToolButton *m_zoomOut = nullptr;
    QToolButton *m_zoomIn = nullptr;
    QLabel *m_zoomLabel = nullptr;
    QToolButton *m_previous = nullptr;
    QToolButton *m_next = nullptr;
    QLabel *m_position = nullptr;
    QLabel *m_path = nullptr;
    QWidget *m_writing = nullptr;
    QWidget *m_detailsPane = nullptr;
    QStackedWidget *m_detailsStack = nullptr;
    QScrollArea *m_detailsScroll = nullptr;
    QVBoxLayout *m_dateSlot = nullptr;
    QVBoxLayout *m_locationSlot = nullptr;
    QVBoxLayout *m_peopleSlot = nullptr;
    QVBoxLayout *m_faceScanSlot = nullptr;
    QWidget *m_peopleSummary = nullptr;
    ChipEditor *m_tags = nullptr;
    PhotoDetailFaceScan *m_faceScan = nullptr;
    QVBoxLayout *m_evidenceSlot = nullptr;
    QVBoxLayout *m_embeddedSlot = nullptr;
    ExpandableTile *m_faceSection = nullptr;
    ExpandableTile *m_dateTools = nullptr;
    ExpandableTile *m_evidenceSection = nullptr;
    ExpandableTile *m_moreDetails = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QPlainTextEdit *m_backWriting = nullptr;
    QPlainTextEdit *m_notes = nullptr;
    bool m_refreshQueued = false;
    bool m_wasLoading = true;
};
