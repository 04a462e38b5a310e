/*
 * Holds the edit state of one photo and turns it into the PhotoEditSettings value that settings()
 * returns. Setters clamp their input, and pointer positions pass through normalizedPoint() to
 * become fractions of the content area before startDrag(), updateDrag() and endDrag() shape the
 * freeform rectangle. A preset ratio and a freeform rectangle exclude each other: choosing a
 * preset drops the rectangle, and a drag can only begin while the tool is on, which forces the
 * preset to original.
 */
#include "screens/photo_detail/photo_editor_model.h"

#include "core/paths.h"

#include <algorithm>
#include <cmath>

QString PhotoEditorModel::presetLabel(CropPreset preset)
{
    switch (preset) {
    case CropPreset::square:
        return QStringLiteral("Square");
    case CropPreset::fourThree:
        return QStringLiteral("4:3");
    case CropPreset::sixteenNine:
        return QStringLiteral("16:9");
    case CropPreset::original:
        break;
    }
    return QStringLiteral("Original");
}

// Original gives nullopt, so settings() then carries no ratio.
std::optional<double> PhotoEditorModel::presetRatio(CropPreset preset)
{
    switch (preset) {
    case CropPreset::square:
        return 1.0;
    case CropPreset::fourThree:
        return 4.0 / 3.0;
    case CropPreset::sixteenNine:
        return 16.0 / 9.0;
    case CropPreset::original:
        break;
    }
    return std::nullopt;
}

bool PhotoEditorModel::replaceable(const QString &photoPath)
{
    const QString extension = paths::extensionLower(photoPath);
    return extension == QLatin1String(".jpg") || extension == QLatin1String(".jpeg")
           || extension == QLatin1String(".png");
}

QString PhotoEditorModel::saveQuestion(bool replaceable)
{
    return replaceable ? QStringLiteral("Save a new edited copy and keep the original, or replace the original photo? "
                                        "Replacing changes the original file.")
                       : QStringLiteral("This photo format cannot safely be replaced by this editor. Save an edited "
                                        "JPEG copy instead.");
}

QString PhotoEditorModel::footerHint() const
{
    return hasEdits() ? QStringLiteral("Edited copy will be saved next to the original.")
                      : QStringLiteral("Make an adjustment to create an edited copy.");
}

void PhotoEditorModel::setStraightenDegrees(double degrees)
{
    m_straightenDegrees = std::clamp(degrees, -kStraightenLimit, kStraightenLimit);
}

void PhotoEditorModel::setBrightness(double value)
{
    m_brightness = std::clamp(value, -kAdjustLimit, kAdjustLimit);
}

void PhotoEditorModel::setContrast(double value)
{
    m_contrast = std::clamp(value, -kAdjustLimit, kAdjustLimit);
}

void PhotoEditorModel::choosePreset(CropPreset preset)
{
    m_cropPreset = preset;
    m_freeformCrop.reset();
    m_freeformCropActive = false;
}

// Turning the tool off keeps the drawn rectangle, so it still counts in hasEdits() and settings().
void PhotoEditorModel::toggleFreeformCrop()
{
    m_cropPreset = CropPreset::original;
    m_freeformCropActive = !m_freeformCropActive;
    if (!m_freeformCropActive)
        m_freeformDragStart.reset();
}

// The tool stays on, but a drag in progress ends here: updateDrag() ignores moves until the next
// startDrag().
void PhotoEditorModel::clearFreeformCrop()
{
    m_freeformCrop.reset();
    m_freeformDragStart.reset();
}

QPointF PhotoEditorModel::normalizedPoint(QPointF position, QSizeF area)
{
    // A floor of 1 keeps an empty area from dividing by zero. In a 300 by 200 area, (150, -20)
    // becomes (0.5, 0).
    const double width = std::max(area.width(), 1.0);
    const double height = std::max(area.height(), 1.0);
    return {std::clamp(position.x() / width, 0.0, 1.0), std::clamp(position.y() / height, 0.0, 1.0)};
}

void PhotoEditorModel::startDrag(QPointF normalized)
{
    if (!m_freeformCropActive)
        return;
    m_freeformDragStart = normalized;
    m_freeformCrop = NormalizedCropRect{normalized.x(), normalized.y(), normalized.x(), normalized.y()};
}

void PhotoEditorModel::updateDrag(QPointF normalized)
{
    if (!m_freeformCropActive || !m_freeformDragStart)
        return;
    const QPointF start = *m_freeformDragStart;
    // Sorting the corners lets the drag go in any direction: from (0.6, 0.7) to (0.2, 0.9) gives
    // 0.2, 0.7, 0.6, 0.9.
    m_freeformCrop = NormalizedCropRect{std::min(start.x(), normalized.x()), std::min(start.y(), normalized.y()),
                                        std::max(start.x(), normalized.x()), std::max(start.y(), normalized.y())};
}

void PhotoEditorModel::endDrag()
{
    m_freeformDragStart.reset();
}

// Slider values within 0.01 of zero count as untouched, so 0.005 is no edit while 0.02 is one.
bool PhotoEditorModel::hasEdits() const
{
    return m_quarterTurns != 0 || std::abs(m_straightenDegrees) > 0.01 || std::abs(m_brightness) > 0.01
           || std::abs(m_contrast) > 0.01 || m_cropPreset != CropPreset::original || m_freeformCrop.has_value();
}

// Assigning a fresh object restores every field's initial value, the tool and drag included, while
// references to this model stay valid.
void PhotoEditorModel::reset()
{
    *this = PhotoEditorModel();
}

PhotoEditSettings PhotoEditorModel::settings() const
{
    PhotoEditSettings settings;
    settings.quarterTurns = m_quarterTurns;
    settings.straightenDegrees = m_straightenDegrees;
    settings.brightness = m_brightness;
    settings.contrast = m_contrast;
    settings.cropRatio = presetRatio(m_cropPreset);
    settings.freeformCrop = m_freeformCrop;
    return settings;
}
