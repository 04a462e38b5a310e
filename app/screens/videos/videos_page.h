#pragma once

#include "models/video_records.h"
#include "screens/videos/videos_screen_state.h"

#include <QPointer>
#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ExactVideoDuplicatesDialog;
class VideoTrashDialog;

// The Videos page of the shell: the banner, the collection health beside the search
// panel, the sources, review and quick-action panels beside the library (folder cards or
// a grid of video tiles), and the safety note. The search panel keeps its place for the
// page's life; the health panel and everything below the search panel are built again
// from the state whenever it changes.
class VideosPage : public QWidget {
    Q_OBJECT
public:
    explicit VideosPage(QWidget *parent = nullptr);
    ~VideosPage() override;

    VideosScreenState &state() { return *m_state; }
    // The visible list of the last redraw.
    const QList<VideoFile> &visibleList() const { return m_visible; }
    // Builds the panels again now (tests; the page itself rebuilds after each change).
    void rebuildNow();

    // The page's operations, as the controls start them.
    void addMediaSource();
    void editMetadata(const VideoFile &video);
    void editSelectedVideoMetadata();
    void renameVideo(const VideoFile &video);
    void moveVideo(const VideoFile &video);
    void moveSelectedVideosToTrash();
    void openVideoTrash();
    void reviewExactVideoDuplicates();
    void undoLastVideoMove();

    // The dialogs open at the moment (tests).
    QPointer<VideoTrashDialog> trashDialog;
    QPointer<ExactVideoDuplicatesDialog> duplicatesDialog;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRebuild();
    // A tool button whose menu sets one of the page's choices (the folder's filter or sort)
    // and rebuilds the page.
    class QToolButton *choiceButton(QWidget *parent, const QString &objectName, const QString &text,
                                    const QString &toolTip, QString &choice,
                                    const QList<std::pair<QString, QString>> &entries);
    void showMessage(const QString &text, int milliseconds = 4000);
    void syncSearchPanel();

    QWidget *buildHealth(QWidget *parent, double panelWidth);
    QWidget *buildSearchPanel();
    QWidget *buildSourcesPanel(QWidget *parent);
    QWidget *buildReviewPanel(QWidget *parent);
    QWidget *buildQuickActionsPanel(QWidget *parent);
    QWidget *buildLibraryPanel(QWidget *parent, double width);
    QWidget *buildVideoGrid(QWidget *parent, double width);
    QWidget *buildVideoFolders(QWidget *parent, double width);
    QWidget *buildBreadcrumbs(QWidget *parent);
    QWidget *buildEmptyState(QWidget *parent);
    QWidget *videoTile(const VideoFile &video, double width, QWidget *parent);

    VideosScreenState *m_state;
    QList<VideoFile> m_visible;
    bool m_rebuildPending = false;
    QStackedWidget *m_stack;
    QWidget *m_strip;
    QLabel *m_stripText;
    QScrollArea *m_scroll;
    QWidget *m_content = nullptr;
    QWidget *m_banner = nullptr;
    QWidget *m_errorSlot = nullptr;
    class QBoxLayout *m_topRow = nullptr;
    QWidget *m_health = nullptr;
    QWidget *m_body = nullptr;
    QWidget *m_searchPanel = nullptr;
    QLineEdit *m_search = nullptr;
    QToolButton *m_clearSearch = nullptr;
    QComboBox *m_source = nullptr;
    QComboBox *m_sort = nullptr;
    bool m_syncing = false;
};
