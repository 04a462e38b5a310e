#pragma once

#include "duplicates/photo_exact_review_state.h"

#include <QDialog>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace exact_review_view {
// The picture cropped to fill a box of the size.
QPixmap cropped(const QImage &image, int width, int height);
} // namespace exact_review_view

// The exact duplicates review (980 x 720): the header, the bulk toolbar, one group card at
// a time, and the footer with the navigation and "Done". Every way of closing it goes
// through the state's finish, so the result is always whether anything changed.
class ExactDuplicatesDialog final : public QDialog {
    Q_OBJECT
public:
    ExactDuplicatesDialog(const ExactDuplicateReview &review, QWidget *parent = nullptr);
    ~ExactDuplicatesDialog() override;

    ExactDuplicatesDialogState &state() { return *m_state; }
    void reject() override;

signals:
    void closedWith(bool changed);

private:
    void rebuild();
    QWidget *groupCard(const ExactDuplicatesDialogState::Group &group, QWidget *parent);
    QWidget *photoRow(const ExactDuplicatesDialogState::Group &group, const CofraPhoto &photo, QWidget *parent);
    QWidget *thumbnail(const CofraPhoto &photo, QWidget *parent);
    void showThumbnail(QLabel *box, const CofraPhoto &photo);
    // The decoded thumbnail picture (null when it cannot be shown); none while decoding,
    // and then fill runs with it when it lands, as long as owner lives.
    const QImage *decoded(const QString &path, QWidget *owner, std::function<void(const QImage &)> fill);
    // The page of a Google Drive match (photo_exact_review_cloud_view.cpp).
    QWidget *cloudMatchView(const ExactDuplicatesDialogState::CloudMatchView &view, QWidget *parent);
    QWidget *cloudCopyRow(const ExactDuplicatesDialogState::CloudMatchView &view, int index, QWidget *parent);
    QWidget *cloudPreview(const QString &path, QWidget *parent);

    std::unique_ptr<ExactReviewPrompts> m_prompts;
    std::unique_ptr<ExactDuplicatesDialogState> m_state;
    QPushButton *m_rescan = nullptr;
    QProgressBar *m_cloudProgress = nullptr;
    QLabel *m_cloudStatus = nullptr;
    QLabel *m_cloudError = nullptr;
    QLabel *m_signIn = nullptr;
    QPushButton *m_preview = nullptr;
    QPushButton *m_review = nullptr;
    QCheckBox *m_includeSynced = nullptr;
    QLabel *m_selected = nullptr;
    QPushButton *m_clear = nullptr;
    QPushButton *m_delete = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPushButton *m_previous = nullptr;
    QLabel *m_position = nullptr;
    QPushButton *m_next = nullptr;
    QHash<QString, QImage> m_thumbnails;
    QSet<QString> m_decoding;
    struct WaitingThumbnail {
        QPointer<QWidget> owner;
        std::function<void(const QImage &)> fill;
    };
    QMultiHash<QString, WaitingThumbnail> m_waitingThumbnails;
    bool m_finished = false;
};

// The page's exact duplicate review, shown over the page.
class PhotoDuplicateReviewDialogs final : public PhotoDuplicateReviews {
public:
    explicit PhotoDuplicateReviewDialogs(QWidget *page) : m_page(page) {}
    void showExactDuplicates(const ExactDuplicateReview &review, std::function<void(bool)> closed) override;

private:
    QPointer<QWidget> m_page;
};
