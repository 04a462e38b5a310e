#pragma once

#include "models/family_person.h"
#include "models/quenmoor_story.h"
#include "screens/stories/stories_state.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class StoryRepository;

namespace stories {

// "Choose Family Tree People": a working copy of the chosen ids over every tree person.
class StoryPeopleChooserDialog : public QDialog {
    Q_OBJECT
public:
    StoryPeopleChooserDialog(QList<FamilyPerson> everyone, QSet<qint64> chosen, QWidget *parent = nullptr);
    QLineEdit *searchField() const { return m_search; }
    QList<FamilyPerson> matching() const;
    void setChosen(qint64 id, bool chosen);
    void clear();
    const QSet<qint64> &chosenIds() const { return m_chosen; }

private:
    void refresh();
    QList<FamilyPerson> m_everyone;
    QSet<qint64> m_chosen;
    QLineEdit *m_search;
    QLabel *m_count;
    QVBoxLayout *m_rows;
    QWidget *m_rowsHost;
    QPushButton *m_clear;
};

// "New Story" / "Edit Story" (920 x 760): the six texts, the linked people, the supporting
// files with a cover. Closes with accept() after a save, reject() otherwise.
class StoryEditorDialog : public QDialog {
    Q_OBJECT
public:
    StoryEditorDialog(std::optional<QuenmoorStory> story, StoryRepository &repository, QWidget *parent = nullptr);
    StoryEditorState &editorState() { return m_state; }
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *storyField() const { return m_text; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *peopleButton() const { return m_peopleButton; }
    QLabel *peopleStatusLabel() const { return m_peopleStatus; }
    bool saving() const { return m_saving; }
    // The picked file (the picker's answer) added to the list.
    void addPicked(const QString &path);
    void pick();
    void choosePeople();
    void chooseCover(const QString &path);
    void removeAttachment(const QString &path);
    void save();

signals:
    void loadedForTesting();

private:
    void refresh();
    std::optional<QuenmoorStory> m_story;
    StoryRepository &m_repository;
    StoryEditorState m_state;
    QList<FamilyPerson> m_allPeople;
    bool m_saving = false;
    QLineEdit *m_title, *m_date, *m_place, *m_source;
    QPlainTextEdit *m_text, *m_notes;
    QLabel *m_peopleStatus, *m_attachmentsLine;
    QPushButton *m_peopleButton, *m_save, *m_cancel;
    QWidget *m_chips, *m_attachments;
};

// Opens the editor of one story over parent (the person hub's way in); done(true) after a save.
void openStoryEditor(QWidget *parent, qint64 storyId, std::function<void(bool)> done = {});

} // namespace stories
