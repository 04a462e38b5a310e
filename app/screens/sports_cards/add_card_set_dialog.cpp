/*
 * Builds the form for picking one checklist set and redraws it from AddCardSetState. The user's
 * picks go to the state, which starts loads and emits changed(); refresh() then rewrites the
 * choosers, busy bars, error, summary and add button from the state's values, so the widgets hold
 * no choice of their own. The add button copies the state's result into m_result before accepting,
 * and choose() returns that copy once exec() ends.
 */
#include "screens/sports_cards/add_card_set_dialog.h"

#include "screens/common/page_style.h"
#include "screens/sports_cards/add_card_set_state.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A range of 0 to 0 makes QProgressBar show a moving busy indicator instead of a percentage.
QProgressBar *thinBar(QWidget *parent)
{
    auto *bar = new QProgressBar(parent);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedHeight(4);
    return bar;
}

QComboBox *chooser(QWidget *parent)
{
    auto *box = new QComboBox(parent);
    // The width hint follows the minimum of 30 characters rather than the longest entry, so a
    // refill with long names doesn't ask for a wider dialog.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    box->setMinimumContentsLength(30);
    return box;
}

} // namespace

AddCardSetDialog::AddCardSetDialog(QWidget *parent) : QDialog(parent), m_state(new AddCardSetState(this))
{
    setObjectName(QStringLiteral("AddCardSetDialog"));
    setWindowTitle(QStringLiteral("Add Sports Card Set"));
    setMinimumWidth(560);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(page_style::label(QStringLiteral("Add Sports Card Set"), 20, 700,
                                        page_style::role(quenmoor::kTitleText), false, this));

    m_pages = new QStackedWidget(this);
    auto *loading = new QWidget(m_pages);
    auto *loadingLayout = new QVBoxLayout(loading);
    auto *spinner = thinBar(loading);
    spinner->setFixedHeight(6);
    loadingLayout->addStretch(1);
    loadingLayout->addWidget(spinner);
    loadingLayout->addStretch(1);
    // Page 0 is the loading page and page 1 the form; refresh() selects them by number, so the
    // order of the two addWidget() calls matters.
    m_pages->addWidget(loading);

    auto *form = new QWidget(m_pages);
    auto *fields = new QFormLayout(form);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(10);
    m_sport = chooser(form);
    m_sport->setObjectName(QStringLiteral("sportChooser"));
    m_sport->addItem(QStringLiteral("Baseball"));
    m_year = chooser(form);
    m_year->setObjectName(QStringLiteral("yearChooser"));
    m_file = chooser(form);
    m_file->setObjectName(QStringLiteral("fileChooser"));
    m_set = chooser(form);
    m_set->setObjectName(QStringLiteral("setChooser"));
    m_filesBusy = thinBar(form);
    m_setsBusy = thinBar(form);
    // Puts a chooser and its busy bar in one form row. refresh() shows one of the two at a time,
    // so the row and its label stay while a load runs.
    auto stacked = [form](QWidget *a, QWidget *b) {
        auto *box = new QWidget(form);
        auto *column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(a);
        column->addWidget(b);
        return box;
    };
    fields->addRow(QStringLiteral("Sport"), m_sport);
    fields->addRow(QStringLiteral("Year"), m_year);
    fields->addRow(QStringLiteral("Brand / Checklist"), stacked(m_file, m_filesBusy));
    fields->addRow(QStringLiteral("Set"), stacked(m_set, m_setsBusy));

    m_error = page_style::label(QString(), 13, 500, QuenmoorTheme::dark().colors().error, true, form);
    m_error->setObjectName(QStringLiteral("addSetError"));
    m_error->setTextFormat(Qt::PlainText);
    fields->addRow(m_error);

    m_summary = page_style::card(form);
    auto *summary = new QHBoxLayout(m_summary);
    summary->setContentsMargins(14, 12, 14, 12);
    summary->setSpacing(12);
    summary->addWidget(page_style::iconLabel(PageIcon::Baseball, 34, page_style::gold(0.9), m_summary), 0,
                       Qt::AlignTop);
    auto *summaryText = new QVBoxLayout;
    m_summaryTitle = page_style::label(QString(), 15, 700, page_style::role(quenmoor::kTitleText), true, m_summary);
    m_summarySet = page_style::label(QString(), 13, 500, page_style::role(quenmoor::kCream), true, m_summary);
    m_summaryCount = page_style::label(QString(), 12, 500, page_style::role(quenmoor::kSecondaryText), true, m_summary);
    for (QLabel *label : {m_summaryTitle, m_summarySet, m_summaryCount}) {
        label->setTextFormat(Qt::PlainText);
        summaryText->addWidget(label);
    }
    summary->addLayout(summaryText, 1);
    fields->addRow(m_summary);
    m_pages->addWidget(form);
    layout->addWidget(m_pages, 1);

    layout->addWidget(
        page_style::label(QStringLiteral("Checklist source: CardLists. Downloaded catalog data is kept "
                                         "separate from your Owned/Need, grade, storage, and value data."),
                          12, 400, page_style::role(quenmoor::kSecondaryText), true, this));

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_add = new QPushButton(pageIcon(PageIcon::Add, page_style::role(quenmoor::kIvory)), QString(), this);
    m_add->setObjectName(QStringLiteral("addSetButton"));
    m_add->setDefault(true);
    layout->addLayout(page_style::dialogButtons(cancel, m_add));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The result is read at the click, and without one the dialog stays open. It is copied before
    // accept(), because that runs done(), which closes the state.
    connect(m_add, &QPushButton::clicked, this, [this] {
        m_result = m_state->result();
        if (m_result)
            accept();
    });

    // activated fires for a user's pick only. refresh() refills these boxes and sets their index
    // in code, so currentIndexChanged would feed each refill back into the state as a new choice.
    connect(m_year, &QComboBox::activated, this, [this](int index) { m_state->chooseYear(index); });
    connect(m_file, &QComboBox::activated, this, [this](int index) { m_state->chooseFile(index); });
    connect(m_set, &QComboBox::activated, this, [this](int index) { m_state->chooseSet(index); });
    connect(m_state, &AddCardSetState::changed, this, &AddCardSetDialog::refresh);
    // The first refresh() shows the loading page; start() comes last so that changed() is already
    // connected when the first answer arrives.
    refresh();
    m_state->start();
}

AddCardSetDialog::~AddCardSetDialog()
{
    // Covers a dialog destroyed without passing through done(). m_state is a child object, so it
    // is still alive here.
    m_state->close();
}

// accept() and reject() both end in done(), so this one override stops the loads for add, cancel
// and the window's close button alike.
void AddCardSetDialog::done(int code)
{
    m_state->close(); // open requests end with the dialog
    QDialog::done(code);
}

std::optional<SportsCardSetInstall> AddCardSetDialog::choose(QWidget *parent)
{
    AddCardSetDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // This result() hides QDialog::result() and gives the optional set, not the dialog code; it is
    // copied out before the local dialog is destroyed.
    return dialog.result();
}

void AddCardSetDialog::refresh()
{
    const AddCardSetState &s = *m_state;
    m_pages->setCurrentIndex(s.loadingYears() ? 0 : 1);
    // Adding items to an empty box selects the first by itself, so the state's index is set
    // afterwards; -1 leaves nothing selected.
    const auto fill = [](QComboBox *box, const QStringList &items, int selected) {
        box->clear();
        box->addItems(items);
        box->setCurrentIndex(selected);
    };
    fill(m_year, s.years(), s.selectedYear());
    QStringList brands;
    for (const RemoteChecklistFile &file : s.files())
        brands.append(file.brandForYear(s.yearText()));
    fill(m_file, brands, s.selectedFile());
    QStringList setNames;
    for (const RemoteSet &set : s.sets())
        setNames.append(set.name);
    fill(m_set, setNames, s.selectedSet());
    m_file->setVisible(!s.loadingFiles());
    m_filesBusy->setVisible(s.loadingFiles());
    m_set->setVisible(!s.loadingSets());
    m_setsBusy->setVisible(s.loadingSets());

    // cards() builds the rows afresh on each call, so one copy serves the count and the button.
    // With 132 rows the button reads "Add 132 Cards" and is enabled; with none it reads "Add Set"
    // and is disabled.
    const QList<SportsCard> cards = s.cards();
    m_error->setText(s.errorText());
    m_error->setVisible(!s.errorText().isEmpty());
    m_summary->setVisible(s.errorText().isEmpty() && s.selectedSet() >= 0);
    m_summaryTitle->setText(s.yearText() + QLatin1Char(' ') + s.brandText());
    m_summarySet->setText(s.setNameText());
    m_summaryCount->setText(QString::number(cards.size()) + QStringLiteral(" cards available to import"));
    m_add->setText(cards.isEmpty() ? QStringLiteral("Add Set") : QStringLiteral("Add %1 Cards").arg(cards.size()));
    m_add->setEnabled(!cards.isEmpty());
}
