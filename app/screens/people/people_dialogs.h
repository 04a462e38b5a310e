#pragma once

#include "models/detected_face_record.h"
#include "models/family_person.h"

#include <QStringList>

#include <optional>

class QWidget;

// The People screen's small dialogs. Each asks and answers; the screen acts on the answer.
// They run through people_widgets::runDialog, which tests replace.
namespace people_dialogs {

// "Rename Person": the new name trimmed, or nothing.
std::optional<QString> askRename(QWidget *parent, const QString &name);
// "Merge identified people": the chosen name to keep; candidates are (name, shown text).
std::optional<QString> askMergeTarget(QWidget *parent, const QString &line,
                                      const QList<std::pair<QString, QString>> &candidates);
enum class LinkAction { Cancel, Remove, Change };
// "Family Tree Link" for a linked name.
LinkAction askManageLink(QWidget *parent, const QString &name, const FamilyPerson &person);
// The tree person picker (720 by 680) over the given persons.
std::optional<FamilyPerson> pickTreePerson(QWidget *parent, const QString &title, const QList<FamilyPerson> &people);
// "Change Photo Date" or "Change Photo Location": the text trimmed, or nothing.
std::optional<QString> askPhotoField(QWidget *parent, bool isDate, const QString &current);
// "Change face identity": the corrected name, or nothing.
std::optional<QString> askChangeFaceName(QWidget *parent, const DetectedFaceRecord &face, const QStringList &names);

} // namespace people_dialogs
