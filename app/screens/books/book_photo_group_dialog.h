#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

// "New photo group": one field (at most 60 characters), "Cancel" and "Create". "Create"
// and the Enter key close it with the trimmed text; anything else closes it without one.
class BookPhotoGroupDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 60;

    explicit BookPhotoGroupDialog(QWidget *parent = nullptr);

    // The trimmed name after "Create" or Enter; empty otherwise.
    QString name() const { return m_name; }
    QLineEdit *field() const { return m_field; }
    QPushButton *createButton() const { return m_create; }

private:
    QLineEdit *m_field = nullptr;
    QPushButton *m_create = nullptr;
    QString m_name;
};
