#pragma once

#include "book_pages/collage_page_renderer.h"

#include <QDialog>

class CollagePagePreview;

// "Collage Preview": a saved collage page shown whole, as large as fits an area of 820 by
// 680, at the book's page shape (8.5 by 11 upright for "portrait", 11 by 8.5 otherwise).
// It changes nothing and closes with no result.
class SavedCollagePreviewDialog : public QDialog {
    Q_OBJECT
public:
    explicit SavedCollagePreviewDialog(const collage_page::CollagePageData &page, QWidget *parent = nullptr);

    CollagePagePreview *pagePreview() const { return m_preview; }
    // The page's size inside the 820 by 680 area.
    static QSizeF pageSize(const QString &bookOrientation);

private:
    CollagePagePreview *m_preview;
};
