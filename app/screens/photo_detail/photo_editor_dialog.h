#pragma once

#include "screens/photo_detail/photo_editor_model.h"
#include "services/photo_edit_saving.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;
class CircularProgressIndicator;

namespace photo_detail {

class FreeformCropOverlay;

// The preview of the image editor: the photo with the colour matrix, the turns and the
// straighten angle, boxed to the crop preset; takes the freeform drag while the tool is on.
class PhotoEditorPreview : public QWidget {
    Q_OBJECT

public:
    static constexpr int kInset = 18;

    PhotoEditorPreview(PhotoEditorModel &model, const QString &photoPath, QWidget *parent = nullptr);
    QRect contentRect() const;
    bool hasPicture() const { return !m_source.isNull(); }
    void refresh();

signals:
    void edited();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage coloured() const;
    QPointF normalized(QPointF position) const;

    PhotoEditorModel &m_model;
    QImage m_source;
    QString m_refusal; // why the decode guard refused the photo, if it did
    mutable QImage m_coloured;
    mutable std::pair<double, double> m_colouredFor{0, 0};
    FreeformCropOverlay *m_overlay;
};

// The modal image editor for one photo: rotate, straighten, crop presets, a freeform crop,
// brightness and contrast, then save as a copy or (JPEG and PNG) in place of the original.
// The save runs on a worker thread; a failure keeps the dialog open with its settings.
class PhotoEditorDialog : public QDialog {
    Q_OBJECT

public:
    // showMessage puts a text in the screen's message bar.
    PhotoEditorDialog(const QString &photoPath, std::function<void(const QString &)> showMessage,
                      QWidget *parent = nullptr);

    // The answer of the "Save photo edits" question: nullopt for none, true to replace.
    using SaveChoice = std::function<std::optional<bool>(bool replaceable)>;
    void setSaveChoiceForTesting(SaveChoice choice) { m_saveChoice = std::move(choice); }

    PhotoEditorModel &model() { return m_model; }
    bool saving() const { return m_saving; }
    // What the save wrote (empty until a save succeeded).
    const EditedPhotoSaveResult &result() const { return m_result; }
    void save();
    void refresh();

    void reject() override;

private:
    QWidget *buildHeader();
    QWidget *buildControls();
    QWidget *buildFooter();
    QWidget *slider(const QString &label, double value, double minimum, double maximum, int divisions,
                    std::function<void(double)> onChange, std::function<QString(double)> valueLabel = {});
    std::optional<bool> askSaveChoice(bool replaceable);
    void layoutBody();

    QString m_photoPath;
    std::function<void(const QString &)> m_showMessage;
    SaveChoice m_saveChoice;
    PhotoEditorModel m_model;
    bool m_saving = false;
    EditedPhotoSaveResult m_result;

    PhotoEditorPreview *m_preview = nullptr;
    QWidget *m_controls = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPushButton *m_reset = nullptr;
    QPushButton *m_close = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_saveButton = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_freeform = nullptr;
    QPushButton *m_clearFreeform = nullptr;
    QList<QPushButton *> m_presetChips;
    QList<std::function<void()>> m_sliderResets;
};

} // namespace photo_detail
