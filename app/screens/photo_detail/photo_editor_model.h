#pragma once

#include "services/photo_edit_rendering.h"

#include <QPointF>
#include <QString>

#include <optional>

// The settings of the image editor while its dialog is open: turns, straighten, crop
// preset or freeform rectangle, brightness and contrast, and the freeform drag. Nothing is
// stored; Reset goes back to the first values.
class PhotoEditorModel {
public:
    enum class CropPreset { original, square, fourThree, sixteenNine };

    static constexpr double kStraightenLimit = 10;
    static constexpr double kAdjustLimit = 40;

    static QString presetLabel(CropPreset preset);
    static std::optional<double> presetRatio(CropPreset preset);
    // JPEG and PNG photos (extension compared without case) can be replaced.
    static bool replaceable(const QString &photoPath);
    // The question of the "Save photo edits" dialog.
    static QString saveQuestion(bool replaceable);
    // The footer's hint.
    QString footerHint() const;

    int quarterTurns() const { return m_quarterTurns; }
    double straightenDegrees() const { return m_straightenDegrees; }
    double brightness() const { return m_brightness; }
    double contrast() const { return m_contrast; }
    CropPreset cropPreset() const { return m_cropPreset; }
    const std::optional<NormalizedCropRect> &freeformCrop() const { return m_freeformCrop; }
    bool freeformCropActive() const { return m_freeformCropActive; }
    const std::optional<QPointF> &freeformDragStart() const { return m_freeformDragStart; }

    void rotateLeft() { --m_quarterTurns; }
    void rotateRight() { ++m_quarterTurns; }
    void setStraightenDegrees(double degrees);
    void setBrightness(double value);
    void setContrast(double value);
    // A preset removes the freeform rectangle and turns the freeform tool off.
    void choosePreset(CropPreset preset);
    // Back to Original; the tool on or off (off forgets the drag start, keeps the rectangle).
    void toggleFreeformCrop();
    void clearFreeformCrop();

    // Pointer positions in the preview's content area of the given size.
    static QPointF normalizedPoint(QPointF position, QSizeF area);
    void startDrag(QPointF normalized);
    void updateDrag(QPointF normalized);
    void endDrag();

    bool hasEdits() const;
    void reset();
    PhotoEditSettings settings() const;

private:
    int m_quarterTurns = 0;
    double m_straightenDegrees = 0;
    double m_brightness = 0;
    double m_contrast = 0;
    CropPreset m_cropPreset = CropPreset::original;
    std::optional<NormalizedCropRect> m_freeformCrop;
    bool m_freeformCropActive = false;
    std::optional<QPointF> m_freeformDragStart;
};
