#pragma once

#include "screens/coins/coin_detail_state.h"
#include "screens/common/image_picker.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The page of one coin, opened as a route: key fields read-only, the photo with its
// chooser, status, storage, grade and notes. A save closes the route with the updated
// coin (a QVariant holding ImportedCoin); Back closes it with nothing.
class CoinDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit CoinDetailScreen(const ImportedCoin &coin, ImagePicker picker = {}, QWidget *parent = nullptr);
    CoinDetailState &state() { return *m_state; }

    void save();

private:
    void renderPhoto();
    void renderSaving();

    CoinDetailState *m_state;
    ImagePicker m_picker;
    QVBoxLayout *m_photoArea;
    QPushButton *m_chooseImage;
    QComboBox *m_status;
    QLineEdit *m_storage;
    QLineEdit *m_grade;
    QPlainTextEdit *m_notes;
    QPushButton *m_save;
};
