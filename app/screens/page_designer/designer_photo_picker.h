// "Choose a photo": the modal picker through which the page designer asks for one of the
// book's photos, with a filter over the paths and a grid of tiles decoded at 280 pixels
// wide off the UI thread.
#pragma once

#include "page_designs/designed_page_renderer.h"

#include <QDialog>
#include <QPointer>
#include <QStringList>

#include <optional>

class QGridLayout;
class QLabel;
class QLineEdit;
class PhotoThumbnailCache;

namespace page_designer {

class DesignerPhotoPicker : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTileDecodeWidth = 280;

    // The tiles crop each photo around its faces when faceFocus holds them.
    explicit DesignerPhotoPicker(const QStringList &paths, QWidget *parent = nullptr,
                                 page_designs::DesignFaceFocus faceFocus = {});
    ~DesignerPhotoPicker() override;

    // The filter text; every change lists the matching photos again.
    void setQuery(const QString &query);
    const QStringList &listedPaths() const { return m_listed; }
    QString countText() const;
    // Closes the picker with that path (a tile's tap).
    void choose(const QString &path);
    const std::optional<QString> &chosen() const { return m_chosen; }

    // Opens the picker over the paths and waits; the chosen path, or nullopt.
    static std::optional<QString> choosePhoto(QWidget *parent, const QStringList &paths,
                                              const page_designs::DesignFaceFocus &faceFocus = {});

private:
    void rebuild();

    QStringList m_paths;
    QStringList m_listed;
    page_designs::DesignFaceFocus m_faceFocus;
    QString m_query;
    std::optional<QString> m_chosen;
    QLineEdit *m_filter = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_grid = nullptr;
    QGridLayout *m_gridLayout = nullptr;
    PhotoThumbnailCache *m_thumbnails = nullptr;
};

} // namespace page_designer
