/*
 * Builds the pieces of an editor's form as unparented widget trees, plus two callbacks for the end
 * of a save. The input builders hand back small structs whose pointers lead into one tree: widget
 * is its root and owns the rest, so the caller places widget in a layout and uses the other
 * pointers only while it lives. Nothing here checks or stores input; the editor reads the fields
 * itself. The callbacks hold the editor weakly, so they may outlive it.
 */
#include "screens/common/page_kit_forms.h"

#include "screens/common/page_kit.h"
#include "screens/common/page_messages.h"
#include "screens/common/page_style.h"
#include "theme/route_stack.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace page_style;

namespace page_kit {

QWidget *sectionHeading(const QString &title, const QString &explanation)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(title, 20, 700, role(quenmoor::kCream)));
    column->addWidget(text(explanation, 13, 400, role(quenmoor::kSecondaryText)));
    return box;
}

// Reads whichever input textField created; a default-constructed field has neither, so this must
// not be called on one.
QString TextField::text() const
{
    return line ? line->text() : box->toPlainText();
}

TextField textField(const QString &label, const QString &hint, const QString &value, int lines,
                    const QString &objectName)
{
    TextField field;
    field.widget = new QWidget;
    auto *column = new QVBoxLayout(field.widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(label, 12, 500, role(quenmoor::kSecondaryText)));
    if (lines <= 1) {
        field.line = new QLineEdit(value);
        field.line->setObjectName(objectName);
        field.line->setPlaceholderText(hint);
        field.line->setStyleSheet(inputSheet());
        column->addWidget(field.line);
    } else {
        field.box = new QPlainTextEdit(value);
        field.box->setObjectName(objectName);
        field.box->setPlaceholderText(hint);
        field.box->setStyleSheet(inputSheet());
        field.box->setTabChangesFocus(true);
        const int line = field.box->fontMetrics().lineSpacing();
        // The height is fixed, so longer text scrolls inside: with a line spacing of 18, three
        // lines give 3 * 18 + 20 = 74 pixels.
        field.box->setFixedHeight(line * lines + 20);
        column->addWidget(field.box);
    }
    return field;
}

bool AmountField::showValid(bool valid) const
{
    error->setVisible(!valid);
    return valid;
}

AmountField amountField(const QString &label, const QString &value, const QString &objectName)
{
    AmountField field;
    field.widget = new QWidget;
    auto *column = new QVBoxLayout(field.widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(text(label, 12, 500, role(quenmoor::kSecondaryText)));
    auto *row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(text(QStringLiteral("$"), 15, 600, role(quenmoor::kCream), false));
    field.edit = new QLineEdit(value);
    field.edit->setObjectName(objectName);
    // Only a hint for on-screen keyboards: other characters can still be typed or pasted, so the
    // caller has to check the text and pass the outcome to showValid.
    field.edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    field.edit->setStyleSheet(inputSheet());
    row->addWidget(field.edit, 1);
    column->addLayout(row);
    field.error = text(QStringLiteral("Enter a valid amount"), 12, 500, QColor(0xE5, 0x73, 0x73));
    field.error->setObjectName(objectName + QStringLiteral("Error"));
    // While hidden it takes no room in the column; the form grows by this line when
    // showValid(false) shows it.
    field.error->hide();
    column->addWidget(field.error);
    return field;
}

QWidget *sideBySide(QWidget *left, QWidget *right)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->addWidget(left, 1, Qt::AlignTop);
    row->addWidget(right, 1, Qt::AlignTop);
    return box;
}

QWidget *card(QVBoxLayout *&body)
{
    QFrame *frame = page_style::card();
    body = new QVBoxLayout(frame);
    body->setContentsMargins(18, 16, 18, 18);
    body->setSpacing(10);
    return frame;
}

std::function<void()> closeWithTrue(QWidget *editor)
{
    // The route stack is looked up when the callback runs, so the callback can be made before the
    // editor is on a stack; without a stack nothing closes.
    return [self = QPointer<QWidget>(editor)] {
        if (self)
            if (RouteStack *routes = RouteStack::of(self))
                routes->close(self, true);
    };
}

std::function<void(const QString &)> showFailure(QWidget *editor)
{
    return [self = QPointer<QWidget>(editor)](const QString &message) {
        if (self)
            page_messages::show(self, message);
    };
}

} // namespace page_kit
