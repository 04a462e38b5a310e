#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QStringListModel;

// "Name this person": a name field with up to 8 known names offered as the user types.
// Choosing an offered name, or pressing Enter on a non-blank text, makes that text the
// dialog's name; typing alone does not. "Confirm Group" closes with the chosen name.
class FaceNameDialog : public QDialog {
    Q_OBJECT
public:
    FaceNameDialog(const QStringList &knownNames, const QString &initialName, QWidget *parent = nullptr);

    // The trimmed name the dialog closes with.
    const QString &chosenName() const { return m_chosen; }
    QLineEdit *field() const { return m_field; }
    QPushButton *confirmButton() const { return m_confirm; }
    QStringList offeredNames() const;
    // Takes an offered name as if the user picked it.
    void choose(const QString &name);

private:
    void refresh();

    QStringList m_known;
    QString m_chosen;
    QLineEdit *m_field = nullptr;
    QPushButton *m_confirm = nullptr;
    QStringListModel *m_options = nullptr;
};
