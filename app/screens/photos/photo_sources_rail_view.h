#pragma once

#include "photo_library/photo_sources_rail.h"

#include <QFrame>
#include <QPointer>

#include <memory>

class QPushButton;
class QVBoxLayout;
class PhotosScreenState;

// The dialogs of the sources rail over a page: the folder picker of the file-selection
// plugin and the removal question.
class PhotoSourceWidgetDialogs final : public PhotoSourceDialogs {
public:
    explicit PhotoSourceWidgetDialogs(QWidget *page) : m_page(page) {}
    void chooseFolder(const QString &title, std::function<void(std::optional<QString>)> answer) override;
    void confirmRemoval(const QString &title, const QString &text, std::function<void(bool)> answer) override;

private:
    QPointer<QWidget> m_page;
};

// The "PHOTO SOURCES" panel of the dashboard: a header bar with "Add Source", then the
// sources in their three groups (collapsible headers with counts) with one row per source
// (brand mark, label, "DOWNLOADED COPY", root path, photo count, the filter mark and the
// options menu). Rebuilt from the page state by refresh().
class PhotoSourcesRailView : public QFrame {
    Q_OBJECT
public:
    PhotoSourcesRailView(PhotosScreenState &state, PhotoSourcesRail &rail, QWidget *parent = nullptr);

    void refresh();
    // The Add Photo Source dialog (returns at once; a choice goes on after it closed).
    void showAddPhotoSourceDialog();

private:
    QWidget *groupHeader(const PhotoSourcesRail::RailGroup &group, QWidget *parent);
    QWidget *sourceRow(const SqlRow &source, QWidget *parent);

    PhotosScreenState &m_state;
    PhotoSourcesRail &m_rail;
    QPushButton *m_add = nullptr;
    QVBoxLayout *m_content = nullptr;
};
