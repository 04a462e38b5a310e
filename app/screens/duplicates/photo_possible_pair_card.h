#pragma once

#include "duplicates/photo_possible_review_rules.h"

#include <QCache>
#include <QFrame>
#include <QImage>
#include <QSet>

#include <functional>

class QCheckBox;
class QHBoxLayout;
class QVariantAnimation;

// The previews of the pair cards: each file decoded once off the UI thread at 600 pixels
// wide, kept in a bounded cache; ready(path) when a decode lands.
class PossibleDuplicatePreviews final : public QObject {
    Q_OBJECT
public:
    enum class Status { Pending, Ready, Broken };
    static constexpr int kDecodeWidth = 600;

    explicit PossibleDuplicatePreviews(QObject *parent = nullptr);
    // The image when it is there; a miss starts its decode.
    Status image(const QString &path, QImage &out);

signals:
    void ready(const QString &path);

private:
    QCache<QString, QImage> m_images;
    QSet<QString> m_decoding;
    QSet<QString> m_broken;
};

// One side of a pair: the header with its chips, the preview, the file name, the detail
// rows and the actions. Drawn with the red or green emphasis of its selection and the
// recommendation; a change of emphasis fades over 160 ms.
class PossibleDuplicatePhotoPanel final : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(bool)> selectedChanged;
        std::function<void()> remove;
        std::function<void()> mergeKeep;
    };
    PossibleDuplicatePhotoPanel(const QString &side, const CofraPhoto &photo, const QString &sourceName,
                                const PhotoCatalogMetadata *metadata, bool recommendedKeep, bool recommendedRemove,
                                PossibleDuplicatePreviews &previews, Actions actions, QWidget *parent = nullptr);

    void setSelection(bool selected, bool otherSelected);
    const possible_review::PanelLook &look() const { return m_look; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateChips();

    QString m_side;
    bool m_recommendedKeep;
    bool m_recommendedRemove;
    bool m_selected = false;
    bool m_otherSelected = false;
    bool m_initialised = false;
    possible_review::PanelLook m_look;
    possible_review::PanelLook m_from;
    qreal m_progress = 1.0;
    QVariantAnimation *m_fade = nullptr;
    QHBoxLayout *m_chips = nullptr;
    QCheckBox *m_check = nullptr;
};

// One pair in the review: the title with the similarity and "Not a Match", the banner with
// the recommendation and the sources, and the LEFT (first) and RIGHT (second) panels. It
// keeps no state of its own: the dialog owns the selection and runs every action.
class PossibleDuplicatePairCard final : public QFrame {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(bool)> toggleFirst;
        std::function<void(bool)> toggleSecond;
        std::function<void()> notMatch;
        std::function<void()> removeFirst;
        std::function<void()> removeSecond;
        std::function<void()> mergeKeepFirst;
        std::function<void()> mergeKeepSecond;
    };
    PossibleDuplicatePairCard(const PossibleDuplicatePair &pair, const PhotoCatalogByPath &catalogByPath,
                              const SqlRows &photoSources, PossibleDuplicatePreviews &previews, Actions actions,
                              QWidget *parent = nullptr);

    void setSelection(bool firstSelected, bool secondSelected);
    PossibleDuplicatePhotoPanel *left() const { return m_left; }
    PossibleDuplicatePhotoPanel *right() const { return m_right; }

private:
    PossibleDuplicatePhotoPanel *m_left = nullptr;
    PossibleDuplicatePhotoPanel *m_right = nullptr;
};
