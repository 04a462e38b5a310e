/*
 * Builds the two modal dialogs of the book library, one that collects the data of a new book and
 * one that confirms a deletion. Neither changes a book itself: the first leaves its data in
 * result(), the second only its accepted or rejected state, and the opener acts on that. The scope
 * buttons are made in the order of kScopes, and the index shared by that array and m_scopes turns
 * a button back into its scope.
 */
#include "screens/books/book_library_dialogs.h"

#include "screens/books/book_card_widget.h"

#include "screens/common/page_icons.h"
#include "screens/common/page_kit.h"
#include "theme/quenmoor_theme.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace books {

namespace {

// The order of the radio buttons: entry i here belongs to button i in m_scopes. A scope left out
// of this array cannot be chosen, and scopeButton() returns null for it.
constexpr VeyraBookScope kScopes[] = {VeyraBookScope::People, VeyraBookScope::Branch, VeyraBookScope::Generations};

QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(QuenmoorTheme::dark().font(QuenmoorTextRole::LabelLarge));
    label->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kSecondaryText)));
    return label;
}

} // namespace

NewBookDialog::NewBookDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("newBookDialog"));
    setWindowTitle(QStringLiteral("Create New Veyra Book"));
    setModal(true);
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    auto *outer = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Create New Veyra Book"), this);
    heading->setFont(theme.font(QuenmoorTextRole::HeadlineSmall));
    heading->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
    outer->addWidget(heading);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    // With the dialog opening 560 wide, this leaves 40 for the outer margins and a vertical scroll
    // bar together.
    content->setFixedWidth(520);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 8, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(fieldLabel(QStringLiteral("Book name"), content));
    m_name = new QLineEdit(content);
    m_name->setObjectName(QStringLiteral("newBookName"));
    m_name->setPlaceholderText(QStringLiteral("The Hartwell Family Story"));
    m_name->setStyleSheet(page_kit::inputSheet());
    layout->addWidget(m_name);
    layout->addWidget(fieldLabel(QStringLiteral("Subtitle (optional)"), content));
    m_subtitle = new QLineEdit(content);
    m_subtitle->setObjectName(QStringLiteral("newBookSubtitle"));
    m_subtitle->setPlaceholderText(QStringLiteral("Four generations of family, stories, and keepsakes"));
    m_subtitle->setStyleSheet(page_kit::inputSheet());
    layout->addWidget(m_subtitle);
    layout->addSpacing(8);
    auto *follow = new QLabel(QStringLiteral("What will this book follow?"), content);
    follow->setFont(theme.font(QuenmoorTextRole::TitleMedium, QFont::Bold));
    follow->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
    layout->addWidget(follow);
    // A button group is exclusive by default, so checking one scope unchecks the others. It does
    // not own the buttons, which belong to the content widget.
    auto *group = new QButtonGroup(this);
    for (VeyraBookScope scope : kScopes) {
        auto *choice = new QRadioButton(veyra_book_scope::label(scope), content);
        choice->setObjectName(QStringLiteral("newBookScope_") + veyra_book_scope::name(scope));
        choice->setIcon(pageIcon(bookScopeIcon(scope), quenmoor::gold()));
        choice->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kBodyText)));
        // One scope is checked from the start and the group never lets the last one be unchecked,
        // so the user can leave this choice alone.
        choice->setChecked(scope == VeyraBookScope::People);
        group->addButton(choice);
        m_scopes.append(choice);
        layout->addWidget(choice);
    }
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("newBookCancel"));
    // With auto-default off, Cancel does not take over the default role when it gets the focus,
    // and Create Book stays the button that Enter presses from the text fields.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_create = page_kit::filledButton(pageIcon(PageIcon::OpenBook, quenmoor::role(quenmoor::kOnGold)),
                                      QStringLiteral("Create Book"));
    m_create->setObjectName(QStringLiteral("newBookCreate"));
    m_create->setDefault(true);
    connect(m_create, &QPushButton::clicked, this, &NewBookDialog::tryCreate);
    actions->addWidget(cancel);
    actions->addWidget(m_create);
    outer->addLayout(actions);
    resize(560, 460);
    // Runs once control is back in the event loop, when the opener has had its turn to show the
    // dialog. With m_name as the context, the call is dropped if the field is gone by then.
    QTimer::singleShot(0, m_name, qOverload<>(&QWidget::setFocus));
}

QRadioButton *NewBookDialog::scopeButton(VeyraBookScope scope) const
{
    for (qsizetype i = 0; i < m_scopes.size(); ++i) {
        if (kScopes[i] == scope)
            return m_scopes.at(i);
    }
    return nullptr;
}

void NewBookDialog::tryCreate()
{
    // A name of spaces only counts as empty, and "  Our Story " is stored as "Our Story".
    const QString name = m_name->text().trimmed();
    if (name.isEmpty())
        return; // refused silently: the dialog stays open
    NewBookData data;
    data.title = name;
    data.subtitle = m_subtitle->text().trimmed();
    for (qsizetype i = 0; i < m_scopes.size(); ++i) {
        if (m_scopes.at(i)->isChecked())
            data.scope = kScopes[i];
    }
    // Set before accept(), which emits accepted at once: the library screen reads result() in its
    // handler for that signal.
    m_result = data;
    accept();
}

DeleteBookDialog::DeleteBookDialog(const QString &title, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("deleteBookDialog"));
    setWindowTitle(QStringLiteral("Delete this book?"));
    setModal(true);
    const QuenmoorTheme theme = QuenmoorTheme::dark();
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Delete this book?"), this);
    heading->setFont(theme.font(QuenmoorTextRole::HeadlineSmall));
    heading->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kTitleText)));
    auto *text = new QLabel(messageFor(title), this);
    text->setObjectName(QStringLiteral("deleteBookMessage"));
    // The message holds the user's own title. With automatic format detection, a title with HTML
    // tags in it could be formatted instead of shown as typed.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    // A wrapping label has no single natural size; the fixed width settles where the lines break,
    // and the height follows from it.
    text->setFixedWidth(440);
    text->setStyleSheet(quenmoor::textColorSheet(quenmoor::role(quenmoor::kBodyText)));
    layout->addWidget(heading);
    layout->addWidget(text);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("deleteBookCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *confirm = page_kit::filledButton(pageIcon(PageIcon::Delete, quenmoor::role(quenmoor::kOnGold)),
                                           QStringLiteral("Delete Book"));
    confirm->setObjectName(QStringLiteral("deleteBookConfirm"));
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    actions->addWidget(cancel);
    actions->addWidget(confirm);
    layout->addLayout(actions);
}

QString DeleteBookDialog::messageFor(const QString &title)
{
    // Static, so the wording can be had without building a dialog. The title goes in as given, and
    // an empty one leaves just the pair of quotes.
    return QStringLiteral("“") + title
           + QStringLiteral("” and its Veyra Book pages will be deleted. Your original family-tree people, photos, "
                            "and other Keldmark Veyra items will not be deleted.");
}

} // namespace books
