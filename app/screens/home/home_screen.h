#pragma once

#include "screens/common/image_picker.h"
#include "screens/home/home_state.h"

#include <QWidget>

#include <functional>

class ElidedLabel;
class ProfileAvatar;
class QBoxLayout;
class QLabel;
class QVBoxLayout;

// The shell's four callbacks of the home page.
struct HomeCallbacks {
    std::function<void()> onOpenCollections;
    std::function<void()> onOpenPhotos;
    std::function<void()> onOpenFamilyTree;
    std::function<void()> onOpenBook;
};

// The home page: the banner, the rows that lead to photos, the family tree, all
// collections and the book, and the personal panel with the profile and the counts of the
// catalog. Loads fresh values on every visit; changes nothing in the shell itself.
class HomeScreen : public QWidget {
    Q_OBJECT

public:
    explicit HomeScreen(HomeCallbacks callbacks, QWidget *parent = nullptr);

    HomeState &state() { return *m_state; }
    void setImagePicker(ImagePicker picker) { m_pickImage = std::move(picker); }

    // The profile dialog, then the photo flows it leads to.
    void editHomeProfile();
    // The photo source sheet; then runs once the chosen flow has ended.
    void chooseProfilePhotoSource(std::function<void()> then = {});
    void chooseFromKeldmarkPhotos(std::function<void()> then = {});
    void changeProfilePhoto(std::function<void()> then = {});

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildHero();
    // Side by side when both panels fit the width at their least, else one above the other.
    void arrangePanels();
    QWidget *buildContinueExploring();
    QWidget *buildMyVeyraPanel();
    QWidget *exploreRow(const QColor &accent, const QString &art, const QString &title, const QString &text, int icon,
                        const std::function<void()> &onTap, bool last);
    QWidget *personalStatCard(const QColor &accent, int icon, const QString &title, const std::function<void()> &onTap,
                              QList<ElidedLabel *> &lines, int lineCount);
    void refresh();

    HomeCallbacks m_callbacks;
    HomeState *m_state = nullptr;
    QWidget *m_panelRow = nullptr;
    QBoxLayout *m_panels = nullptr;
    QWidget *m_exploring = nullptr;
    QWidget *m_personal = nullptr;
    ImagePicker m_pickImage;
    ProfileAvatar *m_avatar = nullptr;
    ElidedLabel *m_name = nullptr;
    ElidedLabel *m_tagline = nullptr;
    QList<ElidedLabel *> m_familyLines;
    QList<ElidedLabel *> m_archiveLines;
    QList<ElidedLabel *> m_storyLines;
    QWidget *m_statRow = nullptr;
};
