#pragma once

#include "book_pages/collage_editor_state.h"
#include "book_pages/collage_page_renderer.h"
#include "screens/books/book_face_focus.h"
#include "screens/books/editable_corkboard.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>
#include <optional>

class CollagePagePreview;
class PhotoThumbnailCache;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

// How the editor's thumbnails frame a photo as they cut it to fill: the crop the user set,
// else the photo's confirmed faces at the centre, else centred.
using CollageThumbnailFraming = std::function<collage_layout::VeyraPhotoCrop(const QString &path)>;

// A book photo in the editor's grid: the photo cut to fill the tile and a round checkbox at
// its top right; a click toggles it.
class CollagePhotoChoice : public QWidget {
    Q_OBJECT
public:
    CollagePhotoChoice(const QString &path, PhotoThumbnailCache *thumbnails, CollageThumbnailFraming framing = {},
                       QWidget *parent = nullptr);
    const QString &path() const { return m_path; }
    void setChecked(bool checked);
    bool isChecked() const { return m_checked; }

signals:
    void toggled(const QString &path, bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_path;
    PhotoThumbnailCache *m_thumbnails;
    CollageThumbnailFraming m_framing;
    bool m_checked = false;
};

// The ordered selection as a row of thumbnails, each labelled with its position; an item
// dragged along the row is put in at the gap it is dropped on.
class CollagePositionStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kItemWidth = 90;
    static constexpr int kItemGap = 8;

    CollagePositionStrip(PhotoThumbnailCache *thumbnails, CollageThumbnailFraming framing = {},
                         QWidget *parent = nullptr);
    void setPaths(const QStringList &paths);
    // The index a drop at x is put in at, counted before the dragged item is taken out.
    int insertionIndex(double x) const;
    QSize sizeHint() const override;

signals:
    void reordered(int oldIndex, int newIndex);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_paths;
    PhotoThumbnailCache *m_thumbnails;
    CollageThumbnailFraming m_framing;
    int m_pressed = -1;
    bool m_dragging = false;
    double m_dragX = 0;
};

// "Add Collage Page" / "Edit Collage Page": the heading texts, the layout, typography and
// style, the photos and their order and captions, framing and crops, and for the corkboard
// where each print lies, beside a live preview of the page. It writes nothing: "Add
// Collage" or "Save Changes" hands back the page's photos, layout, seed, heading and
// layout record.
class CollageEditorDialog : public QDialog {
    Q_OBJECT
public:
    // The framing chooser: "fill", "fit", "crop" or nothing when dismissed.
    using FramingChooser = std::function<std::optional<QString>(QWidget *parent)>;
    // The crop dialog: the applied crop or nothing.
    using CropRunner = std::function<std::optional<collage_layout::VeyraPhotoCrop>(
        QWidget *parent, const QString &path, const collage_layout::VeyraPhotoCrop &crop, double frameAspect)>;

    static constexpr int kContentWidth = 1080;
    static constexpr int kContentHeight = 720;
    static constexpr int kColumnWidth = 315;
    static constexpr double kPreviewAspect = 1.35;

    explicit CollageEditorDialog(collage_editor::CollageEditorInputs inputs, QWidget *parent = nullptr,
                                 collage_editor::CollageEditorState::Clock clock = {});
    ~CollageEditorDialog() override;

    const collage_editor::CollageEditorState &state() const { return m_state; }
    collage_editor::CollageEditorState &state() { return m_state; }
    const std::optional<collage_editor::CollagePageResult> &result() const { return m_result; }

    void setFramingChooser(FramingChooser chooser) { m_chooseFraming = std::move(chooser); }
    void setCropRunner(CropRunner runner) { m_runCrop = std::move(runner); }

    // The framing flow for a photo of the preview: the chooser, then for "crop" the crop
    // dialog; answers that come after the editor closed are dropped.
    void editPhotoCrop(const QString &path, double frameAspect);
    // Redraws every control and the preview from the state.
    void rebuild();

    CollagePagePreview *pagePreview() const { return m_pagePreview; }
    EditableCorkboard *corkboard() const { return m_corkboard; }

    // The "Photo framing" chooser shown as a small modal dialog.
    static std::optional<QString> askFraming(QWidget *parent);

private:
    void buildColumn(QVBoxLayout *column, QWidget *content);
    void rebuildCaptions();
    void rebuildPreview();
    collage_page::CollagePageData previewPage() const;
    collage_layout::VeyraPhotoCrop thumbnailFraming(const QString &path) const;

    collage_editor::CollageEditorState m_state;
    std::optional<collage_editor::CollagePageResult> m_result;
    FramingChooser m_chooseFraming;
    CropRunner m_runCrop;
    PhotoThumbnailCache *m_thumbnails = nullptr;
    BookFaceFocus *m_faces = nullptr;

    QLineEdit *m_title = nullptr;
    QLineEdit *m_subtitle = nullptr;
    QComboBox *m_layout = nullptr;
    QComboBox *m_font = nullptr;
    QComboBox *m_theme = nullptr;
    QComboBox *m_background = nullptr;
    QSlider *m_captionSize = nullptr;
    QSlider *m_gap = nullptr;
    QSlider *m_margin = nullptr;
    QLabel *m_captionSizeLabel = nullptr;
    QLabel *m_gapLabel = nullptr;
    QLabel *m_marginLabel = nullptr;
    QLabel *m_selectedCount = nullptr;
    QList<CollagePhotoChoice *> m_choices;
    QPushButton *m_shuffle = nullptr;
    CollagePositionStrip *m_strip = nullptr;
    QWidget *m_stripScroll = nullptr;
    QLabel *m_stripEmpty = nullptr;
    QVBoxLayout *m_captionFields = nullptr;
    QHash<QString, QWidget *> m_captionRows;
    QLabel *m_exactCount = nullptr;
    QWidget *m_corkboardShuffle = nullptr;

    QWidget *m_previewArea = nullptr;
    QLabel *m_previewEmpty = nullptr;
    CollagePagePreview *m_pagePreview = nullptr;
    QPointer<EditableCorkboard> m_corkboard;

    QPushButton *m_fullPreview = nullptr;
    QPushButton *m_save = nullptr;
};
