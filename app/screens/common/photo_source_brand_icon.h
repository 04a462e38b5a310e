#pragma once

#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

// The small brand mark beside a photo source: the Google Drive, OneDrive and iCloud marks
// drawn as vector paths on a 24 by 24 grid scaled to the box, or a folder outline in the
// theme's primary colour for any other source.
namespace photo_source_marks {

// The brand a mark draws for a type and display name: "google_drive", "onedrive",
// "icloud", or any other text (a folder outline).
QString resolvedBrandType(const QString &sourceType, const std::optional<QString> &displayName);

// Each paints its mark into the square of side min(width, height) at the box's top left.
void paintGoogleDrive(QPainter &painter, const QRectF &box);
void paintOneDrive(QPainter &painter, const QRectF &box);
void paintICloud(QPainter &painter, const QRectF &box);
// The mark of a resolved brand type; false (nothing painted) for a type without a mark.
bool paintMark(QPainter &painter, const QRectF &box, const QString &resolvedType);

} // namespace photo_source_marks

class PhotoSourceBrandIcon : public QWidget {
    Q_OBJECT
public:
    PhotoSourceBrandIcon(const QString &sourceType, const std::optional<QString> &displayName, double size,
                         QWidget *parent = nullptr);

    // The brand this icon draws ("google_drive", "onedrive", "icloud" or another type).
    QString resolvedType() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_sourceType;
    std::optional<QString> m_displayName;
    double m_size;
};
