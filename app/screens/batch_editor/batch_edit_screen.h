#pragma once

#include "screens/batch_editor/batch_edit_dialogs.h"
#include "screens/batch_editor/batch_edit_state.h"

#include <QHash>
#include <QWidget>

class CircularProgressIndicator;
class QCheckBox;
class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStringListModel;
class FlowLayout;

// The batch metadata editor: the selected photos at the left, the five field cards at the
// right and the apply bar at the foot. Closes its route after a successful apply (closed
// with true); the back action closes it with false.
class BatchEditScreen : public QWidget {
    Q_OBJECT

public:
    // prompts: the dialogs to ask with; null for the screen's own modal dialogs.
    explicit BatchEditScreen(QList<CofraPhoto> photos, BatchEditServices services = {},
                             BatchEditPrompts *prompts = nullptr, QWidget *parent = nullptr);
    ~BatchEditScreen() override;

    BatchEditState &state() { return *m_state; }
    QPushButton *applyButton() const { return m_apply; }

signals:
    void closed(bool applied);

private:
    struct Card {
        QCheckBox *check = nullptr;
        QWidget *body = nullptr;
        QCheckBox *removeCurrent = nullptr;
    };

    QWidget *buildPhotoList();
    QWidget *buildCards();
    QWidget *fieldCard(BatchEditState::Field field, const QString &title, const QString &subtitle, QWidget *fieldRow);
    QWidget *withRemoveCurrent(BatchEditState::Field field, QWidget *input);
    QWidget *peopleRow();
    QWidget *dateRow();
    void refresh();
    void refreshChips();
    void loadThumbnails(int from);
    void close(bool applied);

    BatchEditDialogs m_dialogs;
    BatchEditState *m_state = nullptr;
    QHash<int, Card> m_cards;
    QLineEdit *m_people = nullptr;
    QPushButton *m_addFromTree = nullptr;
    QPushButton *m_linkIdentified = nullptr;
    QWidget *m_chips = nullptr;
    FlowLayout *m_chipLayout = nullptr;
    QLineEdit *m_tags = nullptr;
    QComboBox *m_dateType = nullptr;
    QLineEdit *m_date = nullptr;
    QLineEdit *m_location = nullptr;
    QStringListModel *m_locationModel = nullptr;
    QCompleter *m_locationCompleter = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_apply = nullptr;
    CircularProgressIndicator *m_spinner = nullptr;
    QList<QLabel *> m_thumbnails;
};
