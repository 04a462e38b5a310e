#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>

class QLineEdit;
class QListWidget;

namespace photo_detail {

// The "Edit Photo Location" dialog: one field with the known locations that contain the
// typed text listed under it. Every change of the text is handed to onTextChanged so the
// screen's Location row follows the typing; accept() means Save.
class LocationEditDialog : public QDialog {
    Q_OBJECT

public:
    LocationEditDialog(const QString &photoPath, const QString &location, const QStringList &knownLocations,
                       std::function<void(const QString &)> onTextChanged, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QListWidget *optionList() const { return m_options; }
    QStringList shownOptions() const;

    // Every known location for a blank text, else those whose lower-cased text contains
    // the trimmed, lower-cased text, in list order.
    static QStringList options(const QString &text, const QStringList &knownLocations);

private:
    void refreshOptions();

    QStringList m_known;
    QLineEdit *m_field;
    QListWidget *m_options;
    std::function<void(const QString &)> m_onTextChanged;
};

} // namespace photo_detail
