#pragma once

#include "book_pages/corkboard_editing.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

// The board of the editable corkboard: the heading, the cork board and one print per
// photo, stacked by its placement's stacking value. A tap selects a print and brings it
// forward; a drag moves it, the selected print's bottom-right handle resizes it and its
// top-right handle turns it. Everything it changes goes through corkboard_editing.
class CorkboardCanvas : public QWidget {
    Q_OBJECT
public:
    CorkboardCanvas(corkboard_editing::CorkboardEditing *editing, QWidget *parent = nullptr);

    void setHeading(const QString &title, const QString &subtitle);
    // The board's rectangle in the widget.
    QRectF boardRect() const;
    // A print's rectangle (unturned) and rotation in widget coordinates; nothing when the
    // photo has no placement.
    std::optional<QRectF> printRect(const QString &path) const;
    // Gives every photo without a placement the seed's place; false while the photos'
    // proportions are still being read.
    bool addDefaults();

signals:
    // The placements or the selection changed.
    void edited();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    enum class Grip { None, Print, Resize, Rotate };
    struct Hit {
        Grip grip = Grip::None;
        QString path;
    };
    Hit hitAt(const QPointF &point) const;
    void loadMissing();
    void paintPrint(QPainter &painter, const QString &path, const QRectF &print, double rotation, bool selected) const;

    corkboard_editing::CorkboardEditing *m_editing;
    QString m_title;
    QString m_subtitle;
    bool m_loading = false;
    Hit m_pressed;
    QPointF m_pressAt;
    QPointF m_last;
    bool m_dragging = false;
};

// The collage editor's live preview for the corkboard layout: the board on the book's
// page, the buttons that restack, turn and reset the selected print, and a hint. After
// every change it hands a copy of its placements to the editor.
class EditableCorkboard : public QWidget {
    Q_OBJECT
public:
    using TransformsChanged = std::function<void(const corkboard_editing::Placements &)>;

    EditableCorkboard(const QStringList &photoPaths, qint64 seed, const QString &title, const QString &subtitle,
                      const corkboard_editing::Placements &initialTransforms, TransformsChanged onTransformsChanged,
                      QWidget *parent = nullptr);
    ~EditableCorkboard() override;

    // The editor's current values: a new seed drops the board's placements and selection,
    // photos that left the page lose theirs.
    void setInputs(const QStringList &photoPaths, qint64 seed, const QString &title, const QString &subtitle);

    const corkboard_editing::CorkboardEditing &editing() const { return *m_editing; }
    CorkboardCanvas *canvas() const { return m_canvas; }

    static constexpr const char *kIdleHint = "Click a photo to select it, then drag to move.";
    static constexpr const char *kSelectedHint =
        "Drag to move \u2022 bottom-right resizes \u2022 top-right rotates \u2022 buttons rotate 5\u00b0";

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    std::unique_ptr<corkboard_editing::CorkboardEditing> m_editing;
    CorkboardCanvas *m_canvas = nullptr;
    QList<QPushButton *> m_selectionButtons;
    QLabel *m_hint = nullptr;
};
