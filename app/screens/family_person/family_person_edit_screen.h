#pragma once

#include "screens/family_person/family_person_edit_state.h"

#include <QWidget>

#include <array>

class QComboBox;
class QLabel;
class QPushButton;

// The person form ("Add Person" / "Edit Person"): the portrait with its photo button, the
// ten text fields, the Sex drop-down and "Save Person". Saving closes the route with the
// new id or the rows changed; a failed save shows the message and stays usable.
class FamilyPersonEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit FamilyPersonEditScreen(std::optional<FamilyPerson> person, QWidget *parent = nullptr);

    FamilyPersonEditState &state() { return *m_state; }
    QWidget *fieldEditor(FamilyPersonEditState::Field field) const { return m_editors[field]; }
    QLabel *fieldErrorLabel(FamilyPersonEditState::Field field) const { return m_errors[field]; }
    QComboBox *sexBox() const { return m_sex; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *photoButton() const { return m_photo; }
    void save();
    void pickPhoto();

signals:
    // The store answered: the new id or the rows changed (before the route closes).
    void saved(qint64 result);

private:
    void refresh();
    QWidget *field(FamilyPersonEditState::Field field, const QString &label, int lines = 1);

    FamilyPersonEditState *m_state;
    std::array<QWidget *, FamilyPersonEditState::FieldCount> m_editors{};
    std::array<QLabel *, FamilyPersonEditState::FieldCount> m_errors{};
    QLabel *m_portrait = nullptr;
    QPushButton *m_photo = nullptr;
    QComboBox *m_sex = nullptr;
    QPushButton *m_save = nullptr;
    bool m_checked = false;
};
