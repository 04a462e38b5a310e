#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class PhotoDetailState;
class QDialog;
class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

// The small building blocks of the single-photo screen's details pane and its two
// read-only panels: what the file says about itself and the clues to when the photo was
// taken. Each is built anew from the state at every rebuild.
namespace photo_detail_panels {

// A card with one row: icon, bold label, the value (or "Not set") in at most two lines
// and a pencil; a click anywhere runs onTap.
QWidget *detailEditRow(const QIcon &icon, const QString &label, const QString &value, std::function<void()> onTap);

// Bold label over the selectable value; nullptr when the trimmed value is empty.
QWidget *embeddedRow(const QString &label, const QString &value);
// The GPS row (place, or "Finding city and state…", or the coordinates); nullptr without
// a position.
QWidget *embeddedGpsLocation(const PhotoDetailState &state);
// The heading "Embedded Photo Metadata" and, when the file was read, its rows and tags.
QWidget *embeddedMetadataBlock(const PhotoDetailState &state);

// One row of the date evidence: the label in a fixed column, the value ("Not available"
// when empty) and its explanation.
QWidget *dateEvidenceRow(const QString &label, const QString &value, const QString &explanation);
// The date evidence card of the shown photo.
QWidget *dateEvidenceCard(const PhotoDetailState &state);

// Titles a modal dialog of the screen and gives its column, the title already in it.
QVBoxLayout *dialogLayout(QDialog *dialog, const QString &title);

// Empties a layout, hiding its widgets at once and deleting them later.
void clearLayout(QLayout *layout);

// A label in the screen's text style.
QLabel *text(const QString &text, int pixelSize, int weight, bool secondary = false, bool selectable = false);

} // namespace photo_detail_panels
