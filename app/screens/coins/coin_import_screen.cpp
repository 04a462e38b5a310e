/*
 * Builds the coin import page and keeps it in step with its CoinImportState. The constructor lays
 * out a fixed part (header, choose button, sheet note) and an empty layout between button and
 * note. Each changed() signal makes render() refill that layout with the error, the progress bar
 * and the preview, read afresh from the state. The choose button goes straight to the state, while
 * the merge and replace buttons pass through import(), which asks for confirmation before the
 * state runs anything. The page holds no import data of its own.
 */
#include "screens/coins/coin_import_screen.h"

#include "screens/coins/coin_widgets.h"
#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_widgets.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace page_style;
using namespace page_kit;

CoinCollectionImportScreen::CoinCollectionImportScreen(WorkbookChooser chooser, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CoinCollectionImportScreen"));
    // The state is a child of the page, so it is destroyed with it. An empty std::function tests
    // false, which is how a page built without a chooser gets the system dialog.
    m_state = new CoinImportState(chooser ? std::move(chooser) : coin_widgets::systemWorkbookChooser(this), this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 24, 28, 24);
    column->setSpacing(16);
    outer->addWidget(scrollArea(content));

    QFrame *header = card();
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 18, 20, 18);
    headerRow->setSpacing(16);
    QLabel *upload = new QLabel;
    upload->setPixmap(svgIcon(QStringLiteral("file_upload"), gold()).pixmap(40, 40));
    headerRow->addWidget(upload, 0, Qt::AlignTop);
    auto *headerTexts = new QVBoxLayout;
    headerTexts->addWidget(capitals(QStringLiteral("IMPORT COIN COLLECTION"), gold(), 18));
    headerTexts->addWidget(text(QStringLiteral("Import your Keldmark Veyra Excel coin workbook (.xlsx)."), 14, 400,
                                role(quenmoor::kIvory)));
    headerRow->addLayout(headerTexts, 1);
    column->addWidget(header);

    m_choose = filledButton(pageIcon(PageIcon::FolderOpen, role(quenmoor::kOnGold)),
                            QStringLiteral("Choose Coin Workbook (.xlsx)"));
    m_choose->setObjectName(QStringLiteral("chooseWorkbookButton"));
    connect(m_choose, &QPushButton::clicked, m_state, &CoinImportState::chooseWorkbook);
    column->addWidget(m_choose, 0, Qt::AlignLeft);

    // Everything that depends on the state goes in here. The header, choose button and note stay
    // outside, so a refill leaves them in place.
    m_dynamic = new QVBoxLayout;
    m_dynamic->setSpacing(12);
    column->addLayout(m_dynamic);

    QLabel *note = text(QStringLiteral("Expected workbook sheets include Main List and, when present, Type Binder, "
                                       "Sets, and Albums-Bins."),
                        12, 400, role(quenmoor::kSecondaryText));
    column->addWidget(note);
    column->addStretch(1);

    // The signal reports later changes only, so the first drawing needs the direct call.
    connect(m_state, &CoinImportState::changed, this, &CoinCollectionImportScreen::render);
    render();
}

// Throws the previous widgets away and builds new ones from the state. It runs on every change, so
// pointers to widgets made here must not be kept between calls; m_choose outlives them because it
// sits outside m_dynamic and is merely updated.
void CoinCollectionImportScreen::render()
{
    clearLayout(m_dynamic);
    const CoinImportState &state = *m_state;
    m_choose->setEnabled(!state.isBusy());
    if (!state.error().isEmpty()) {
        QLabel *error = text(state.error(), 14, 500, QuenmoorTheme::dark().colors().error);
        error->setObjectName(QStringLiteral("importError"));
        m_dynamic->addWidget(error);
    }
    if (state.isBusy()) {
        auto *bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("importProgress"));
        // An equal minimum and maximum of 0 puts a QProgressBar in its busy mode, which fits a
        // task that reports no progress.
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->setFixedHeight(4);
        m_dynamic->addWidget(bar);
    }
    // The preview is tested apart from the busy flag because both can hold at once: while another
    // workbook is read or an import runs, the earlier preview stays on screen under the bar.
    if (!state.preview())
        return;
    QLabel *fileName = text(state.preview()->fileName, 16, 700, role(quenmoor::kCream));
    fileName->setObjectName(QStringLiteral("previewFileName"));
    m_dynamic->addWidget(fileName);
    QLabel *summary = text(state.summaryLine(), 14, 400, role(quenmoor::kIvory));
    summary->setObjectName(QStringLiteral("previewSummary"));
    m_dynamic->addWidget(summary);

    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("previewRows"));
    auto *rowColumn = new QVBoxLayout(rows);
    rowColumn->setContentsMargins(12, 6, 12, 6);
    rowColumn->setSpacing(0);
    const QList<CoinImportState::PreviewRow> previewRows = state.previewRows();
    for (qsizetype i = 0; i < previewRows.size(); ++i) {
        // Dividers go between rows, so n rows get n - 1 of them and none stands above the first.
        if (i > 0)
            rowColumn->addWidget(new QuenmoorDivider);
        auto *tile = new QWidget;
        auto *tileColumn = new QVBoxLayout(tile);
        tileColumn->setContentsMargins(4, 8, 4, 8);
        tileColumn->setSpacing(2);
        tileColumn->addWidget(text(previewRows[i].title, 14, 600, role(quenmoor::kCream), false));
        tileColumn->addWidget(text(previewRows[i].subtitle, 12, 400, role(quenmoor::kSecondaryText), false));
        rowColumn->addWidget(tile);
    }
    QScrollArea *list = scrollArea(rows);
    list->setObjectName(QStringLiteral("previewList"));
    list->setMaximumHeight(360);
    // The list is as tall as its rows up to 360 pixels and scrolls beyond that. Rows that need 150
    // give a minimum of 150; rows that need 4000 give 360, equal to the maximum set above.
    list->setMinimumHeight(std::min(360, rows->sizeHint().height()));
    QFrame *listCard = card();
    auto *listLayout = new QVBoxLayout(listCard);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->addWidget(list);
    m_dynamic->addWidget(listCard);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton *merge = outlinedButton(svgIcon(QStringLiteral("merge"), role(quenmoor::kCream)),
                                        QStringLiteral("Merge with Existing Collection"));
    merge->setObjectName(QStringLiteral("mergeButton"));
    QPushButton *replace = outlinedButton(pageIcon(PageIcon::Reset, role(quenmoor::kCream)),
                                          QStringLiteral("Replace Imported Coin List"));
    replace->setObjectName(QStringLiteral("replaceButton"));
    // Matters when an old preview is shown during a read or an import: the buttons stay visible
    // but cannot start a second run.
    merge->setEnabled(!state.isBusy());
    replace->setEnabled(!state.isBusy());
    connect(merge, &QPushButton::clicked, this, [this] { import(false); });
    connect(replace, &QPushButton::clicked, this, [this] { import(true); });
    buttons->addWidget(merge);
    buttons->addWidget(replace);
    buttons->addStretch(1);
    m_dynamic->addLayout(buttons);
}

// The confirmation's answer arrives in a callback, and the import's result in a second one inside
// it. Both can come after the page is gone, so both hold a guarded pointer instead of this.
void CoinCollectionImportScreen::import(bool replace)
{
    // The method is public, so it cannot rely on the buttons being disabled or on a preview being
    // there.
    if (!m_state->canImport())
        return;
    const CoinImportState::Confirmation texts = m_state->confirmation(replace);
    QPointer<CoinCollectionImportScreen> self(this);
    askConfirmation(this,
                    {replace ? QStringLiteral("replaceConfirmation") : QStringLiteral("mergeConfirmation"), texts.title,
                     texts.text, texts.action, QStringLiteral("confirmImportButton"), 420},
                    [self, replace](bool confirmed) {
                        // The pointer is tested first, since a null page has no state to run. A
                        // declined confirmation ends here with nothing changed.
                        if (!self || !confirmed)
                            return;
                        // runImport() checks canImport() again, so a state that became busy while
                        // the question was open starts nothing. Failures do not reach this
                        // callback; they appear as the error text that render() draws.
                        self->m_state->runImport(replace, [self](const QString &title, const QString &message) {
                            if (self)
                                showInfo(self, QStringLiteral("importResultDialog"), title, message);
                        });
                    });
}
