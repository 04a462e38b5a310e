#pragma once

#include "screens/family_person/family_person_state.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// A person's page (the person hub): the title bar with its three buttons, the header with
// portrait, names, life span and the life-events box, the quick-action bar, the
// relationships card, the life timeline and the biography and research notes. Draws
// FamilyPersonState, opens the pages and dialogs of the area and reloads after each.
class FamilyPersonScreen : public QWidget {
    Q_OBJECT
public:
    explicit FamilyPersonScreen(FamilyPerson person, QWidget *parent = nullptr);

    FamilyPersonState &state() { return *m_state; }

    // The page's actions (also reached through its buttons).
    void edit();
    void addRelationship(const QString &relation);
    void showRelationshipMenu(QWidget *anchor);
    void openRelative(const FamilyPerson &relative);
    void searchNewspaperArchive();
    void openVisualTree();
    void openFanChart();
    void showLifeEventEditor(const std::optional<FamilyLifeEvent> &existing);
    void showEventLinkedPhotos(const QStringList &paths);
    // The connections card's openers.
    // over: a dialog of the page that stays open; it steps aside while the photo is shown.
    void openPhotoDetails(int position, QDialog *over = nullptr);
    void showAllPhotos();
    void openLinkedVideo(const QString &path);
    void openLinkedDocument(const QString &path);
    void openLinkedStory(const QuenmoorStory &story);
    void openSportsCard(const SportsCard &card);
    void openPersonGroup(qint64 groupId, const QString &name);
    void manageLinkedDocuments();
    void manageLinkedKeldmarks();
    void linkKnownPerson();
    void showPhotoIdentityManager();
    // Scrolls the section to 8 % below the top of the view; nothing when it is not built.
    void scrollToSection(const QString &sectionName);

    QScrollArea *scrollArea() const { return m_scroll; }
    // The dialog opened last (tests and screenshots).
    QDialog *lastDialog() const { return m_lastDialog; }

    // The relationship picker the page opens (tests replace it).
    using PickerOpener = std::function<void(QWidget *context, const FamilyPerson &person, const QString &relation,
                                            std::function<void(std::optional<FamilyPerson>)> closed)>;
    void setPickerOpener(PickerOpener opener) { m_pickerOpener = std::move(opener); }

private:
    void rebuild();
    // Puts the page back at the position it had before its last rebuild, as far as the
    // rebuilt page reaches; tried again as the page grows, until the user scrolls.
    void restoreScroll();
    QWidget *buildHeader();
    QWidget *buildQuickActions();
    QWidget *textCard(const QString &title, const QString &text);
    void notBuilt(const QString &page);
    void openFile(const QString &path, const QString &missing, const QString &failed);
    void showDialog(QDialog *dialog);

    FamilyPersonState *m_state;
    class QuenmoorAppBar *m_bar = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_list = nullptr;
    QPointer<QDialog> m_lastDialog;
    PickerOpener m_pickerOpener;
    // The scroll position to restore after a rebuild; -1 when none is waiting.
    int m_keptScroll = -1;
};
