#pragma once

#include "models/sports_card.h"
#include "screens/common/image_picker.h"

#include <QDialog>

#include <functional>
#include <optional>

class FamilyConnectionsState;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The owner's values of one card: status, quantity, grade, storage, value, a front and a
// back image (the back kept as the "Back image: " line of the notes) and notes, beside the
// card's catalog lines. Writes nothing: "Save Card" hands back the updated card.
class CardDetailDialog : public QDialog {
    Q_OBJECT

public:
    CardDetailDialog(const SportsCard &card, std::function<void()> searchEbay, ImagePicker pickImage = {},
                     QWidget *parent = nullptr);

    // The card the fields make now.
    SportsCard updatedCard() const;
    const std::optional<SportsCard> &result() const { return m_result; }
    FamilyConnectionsState &family() { return *m_family; }

    // "Save Card": the family links first (the changed people only), then the dialog closes
    // with the updated card. A failed link write keeps the dialog open.
    void save();

private:
    void refreshImages();
    void chooseImage(bool back);

    SportsCard m_card;
    std::function<void()> m_searchEbay;
    ImagePicker m_pickImage;
    QString m_status;
    QString m_imagePath;
    QString m_backImagePath;
    QButtonGroup *m_statusGroup;
    QLineEdit *m_quantity;
    QLineEdit *m_grade;
    QLineEdit *m_storage;
    QLineEdit *m_value;
    QPlainTextEdit *m_notes;
    QTabWidget *m_tabs;
    QLabel *m_front;
    QLabel *m_back;
    QPushButton *m_chooseFront;
    QPushButton *m_chooseBack;
    QPushButton *m_removeFront;
    QPushButton *m_removeBack;
    QPushButton *m_save;
    FamilyConnectionsState *m_family;
    std::optional<SportsCard> m_result;
};
