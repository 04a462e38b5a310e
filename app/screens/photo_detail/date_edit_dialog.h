#pragma once

#include "screens/photo_detail/photo_detail_state.h"

#include <QDialog>
#include <QPointer>

class QBoxLayout;
class QComboBox;
class QLineEdit;
class QPushButton;

// The "Edit Photo Date" dialog: how certain the date is and the date itself, edited on the
// screen's own fields as the user types. Save closes it and saves the photo's record;
// anything else closing it puts back the certainty and text it found.
class DateEditDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kContentWidth = 510;
    static constexpr int kSideBySideWidth = 430;
    static constexpr int kMenuWidth = 145;

    DateEditDialog(PhotoDetailState *state, QWidget *parent = nullptr);

    // Opens the dialog over parent; returns at once.
    static DateEditDialog *open(PhotoDetailState *state, QWidget *parent);

    QComboBox *certaintyMenu() const { return m_certainty; }
    QLineEdit *dateField() const { return m_field; }
    QPushButton *saveButton() const { return m_save; }
    // Lays the menu and the field out for a content width (stacked below 430).
    void layoutForWidth(int width);
    bool stacked() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();

    QPointer<PhotoDetailState> m_state;
    PhotoDetailState::DateSnapshot m_before;
    bool m_saved = false;
    QWidget *m_content = nullptr;
    QBoxLayout *m_fields = nullptr;
    QComboBox *m_certainty = nullptr;
    QLineEdit *m_field = nullptr;
    QPushButton *m_save = nullptr;
};
