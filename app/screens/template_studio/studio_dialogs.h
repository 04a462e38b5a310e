#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;

// The template studio's questions: the name and category of a record being saved or
// published, the name of a duplicate, the name of a layout preset, and the confirmations
// before the studio replaces something. Each answers nothing when it is cancelled or closed.
namespace template_studio {

// "Save template draft" / "Publish local template": the fields "Template name" and "Category"
// prefilled, the page format, and for publishing a note that nothing else happens yet.
class StudioRecordDialog : public QDialog {
    Q_OBJECT

public:
    StudioRecordDialog(QWidget *parent, bool publish, const QString &name, const QString &category,
                       const QString &format);
    QString name() const;     // trimmed
    QString category() const; // trimmed

private:
    QLineEdit *m_name = nullptr;
    QLineEdit *m_category = nullptr;
};

// One name field under a title, with "Cancel" and the action ("Duplicate", "Save", "Load").
class StudioNameDialog : public QDialog {
    Q_OBJECT

public:
    StudioNameDialog(QWidget *parent, const QString &title, const QString &fieldLabel, const QString &value,
                     const QString &actionText);
    QString name() const; // trimmed

private:
    QLineEdit *m_name = nullptr;
};

struct RecordAnswer {
    QString name;
    QString category;
};
std::optional<RecordAnswer> askRecordFields(QWidget *parent, bool publish, const QString &name, const QString &category,
                                            const QString &format);
std::optional<QString> askDuplicateName(QWidget *parent, const QString &prefill);
// "Save layout preset" (load false) or "Load layout preset" (load true).
std::optional<QString> askPresetName(QWidget *parent, bool load);
// A confirmation with "Cancel" and the action; true only when the action was pressed.
bool confirmReplace(QWidget *parent, const QString &title, const QString &text, const QString &actionText);

} // namespace template_studio
