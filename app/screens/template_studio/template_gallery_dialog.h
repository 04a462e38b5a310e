#pragma once

#include "page_designs/template_gallery_entries.h"

#include <QDialog>
#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

// The template gallery: page previews of every starter design under theme headings, the Air
// Force designs first and the studio's records after them; tapping a tile closes the dialog
// with that entry.
namespace template_studio {

// One design drawn as a design page over an empty page in a box whose width is 1.25 times its
// height, at the proportions of the design's own page format.
class GalleryPreview : public QWidget {
    Q_OBJECT

public:
    GalleryPreview(OrderedJson design, QWidget *parent = nullptr);
    static constexpr double kAspect = 1.25;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;
    // Where the page is drawn inside the widget.
    QRectF pageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    OrderedJson m_design;
    QImage m_rendered;
};

class TemplateGalleryDialog : public QDialog {
    Q_OBJECT

public:
    // hasBookPhotos false adds the line that asks for book photos.
    TemplateGalleryDialog(QWidget *parent, std::vector<page_designs::TemplateGalleryEntry> entries, bool hasBookPhotos);
    // The entry whose tile was tapped; nullopt when closed without a choice.
    std::optional<int> chosenIndex() const { return m_chosen; }
    const std::vector<page_designs::TemplateGalleryEntry> &entries() const { return m_entries; }
    // Presses the tile of an entry, as a tap would.
    void choose(int index);

private:
    std::vector<page_designs::TemplateGalleryEntry> m_entries;
    std::optional<int> m_chosen;
};

// Shows the gallery modally; the index of the chosen entry, or nullopt.
std::optional<int> runTemplateGallery(QWidget *parent, const std::vector<page_designs::TemplateGalleryEntry> &entries,
                                      bool hasBookPhotos);

} // namespace template_studio
