#pragma once

#include "screens/stories/stories_state.h"

#include <QImage>
#include <QWidget>

class QLineEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace stories {

// The 250 x 214 cover preview of a story card: the photo, page 1 of a PDF (with a "PDF"
// badge), page 1 of a Word file's converted PDF (with a "WORD" badge), or the ruled
// placeholder with its caption. Decoding, rendering and conversion run off the UI thread.
class StoryCoverView : public QWidget {
    Q_OBJECT
public:
    explicit StoryCoverView(const CoverPreview &cover, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {250, 214}; }
    bool pending() const { return m_pending; }
    bool showsPicture() const { return !m_image.isNull(); }
    // The caption shown (placeholder or "PREPARING WORD PREVIEW"); '' while a picture shows.
    QString caption() const;
    QString extensionLine() const;

signals:
    void settled();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Decodes the photo or renders the PDF's first page at path off the UI thread.
    void showRendered(const QString &path);
    void showImage(const QImage &image);
    CoverPreview m_cover;
    QImage m_image;
    bool m_pending = false;
    QString m_badge;
};

// The shell's Stories page, the family story archive.
class StoriesPage : public QWidget {
    Q_OBJECT
public:
    explicit StoriesPage(QWidget *parent = nullptr);
    StoriesState &state() { return *m_state; }
    QLineEdit *searchField() const { return m_search; }
    QList<StoryCoverView *> coverViews() const;
    // Opens the editor of one story, or of a new one; reloads after a save.
    void edit(std::optional<QuenmoorStory> story = std::nullopt);
    void openStory(qint64 storyId);
    void remove(const QuenmoorStory &story);

private:
    void rebuild();
    // Adds the next cards of the list; more follow as the list is scrolled towards its end.
    void buildMore(int count);
    QWidget *card(const QuenmoorStory &story);
    int m_built = 0;
    QScrollArea *m_scroll = nullptr;
    StoriesState *m_state;
    QLineEdit *m_search;
    QStackedLayout *m_stack;
    QVBoxLayout *m_list;
    QWidget *m_listHost;
};

} // namespace stories
