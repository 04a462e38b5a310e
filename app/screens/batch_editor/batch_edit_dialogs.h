#pragma once

#include "screens/batch_editor/batch_edit_state.h"

class QDialog;
class QWidget;

// The batch editor's dialogs, each made by a function of its own so that it can be shown
// (and pictured) on its own; BatchEditDialogs asks them modally for the editor.
namespace batch_edit_dialogs {

// "Confirm bulk photo update": accepted means update.
QDialog *bulkUpdate(QWidget *parent, int count);
// The tree-person search; the chosen person is in the dialog's property "personIndex"
// (index into people) when accepted.
QDialog *familyPersonSearch(QWidget *parent, const QString &title, const QList<FamilyPerson> &people, bool personIcons);
// "Name shown in Photos"; the answer in the property "answer".
QDialog *photosName(QWidget *parent, const FamilyPerson &person, const QString &name);
// "Change name shown in Photos"; the answer in the property "answer".
QDialog *renameName(QWidget *parent, const QString &name);
// "Choose identified person"; the chosen name in the property "answer".
QDialog *identifiedPerson(QWidget *parent, const QList<BatchEditPrompts::IdentifiedRow> &rows);
// "Which face is <name>?"; the chosen face id in the property "faceId".
QDialog *whichFace(QWidget *parent, const batch_edit::FaceOffer &offer);

} // namespace batch_edit_dialogs

// The editor's questions as modal dialogs over the screen.
class BatchEditDialogs : public BatchEditPrompts {
public:
    explicit BatchEditDialogs(QWidget *parent) : m_parent(parent) {}

    bool confirmBulkUpdate(int count) override;
    std::optional<FamilyPerson> chooseFamilyPerson(const QString &title, const QList<FamilyPerson> &people,
                                                   bool personIcons) override;
    std::optional<QString> askPhotosName(const FamilyPerson &person, const QString &name) override;
    std::optional<QString> askRenamedName(const QString &name) override;
    std::optional<QString> chooseIdentifiedPerson(const QList<IdentifiedRow> &rows) override;
    std::optional<qint64> chooseFace(const batch_edit::FaceOffer &offer) override;

private:
    QWidget *m_parent;
};
