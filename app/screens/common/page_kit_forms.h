#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

// The form blocks of the record editors (keepsakes, custom collection items): headings,
// labelled inputs, cards and what an editor does when its save ends.
namespace page_kit {

// A large bold title with the explanation under it in the secondary colour.
QWidget *sectionHeading(const QString &title, const QString &explanation);

// A labelled text input: one line (lines == 1) or a box of up to lines lines.
struct TextField {
    QWidget *widget = nullptr;
    QLineEdit *line = nullptr;
    QPlainTextEdit *box = nullptr;
    QString text() const;
};
TextField textField(const QString &label, const QString &hint, const QString &value, int lines,
                    const QString &objectName);

// A labelled amount input with a "$" prefix and its error line ("Enter a valid amount").
struct AmountField {
    QWidget *widget = nullptr;
    QLineEdit *edit = nullptr;
    QLabel *error = nullptr;
    // Shows or hides the error; returns valid.
    bool showValid(bool valid) const;
};
AmountField amountField(const QString &label, const QString &value, const QString &objectName);

// Two widgets side by side with equal widths.
QWidget *sideBySide(QWidget *left, QWidget *right);

// A card with padding; body receives its column.
QWidget *card(QVBoxLayout *&body);

// What an editor does once its save or delete is done: its route closes with true (the
// list behind it reloads). Nothing once the editor is gone.
std::function<void()> closeWithTrue(QWidget *editor);
// How an editor shows a failed save: in the message bar over it.
std::function<void(const QString &)> showFailure(QWidget *editor);

} // namespace page_kit
