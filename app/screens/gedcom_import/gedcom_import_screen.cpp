/*
 * Shows the page for choosing a GEDCOM file, previewing its counts and running a relationship
 * repair or a full import. The work is left to GedcomImportState: buttons call into it, its
 * changed() signal makes refresh() copy the whole state into the widgets, and its imported()
 * signal opens the result dialog. The widgets are built once and then only filled, shown or
 * hidden. The page ends with false from the back button and with true after the result dialog,
 * through the route stack or, failing that, through finished().
 */
#include "screens/gedcom_import/gedcom_import_screen.h"

#include "platform/file_selection.h"
#include "platform/plugin_registry.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_icons.h"
#include "theme/quenmoor_widgets.h"
#include "theme/route_stack.h"

#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

using namespace page_style;

namespace {

// The widest the centred column gets, in pixels; build() lets it shrink below this on a narrow
// page.
constexpr int kColumnWidth = 760;

QColor cream(double opacity = 1.0)
{
    return quenmoor::withOpacity(quenmoor::kCream, opacity);
}

// Draws at 18, the same size pageButton sets as its icon size, so change the two together.
QIcon themeIcon(const QString &name, const QColor &color)
{
    return QIcon(quenmoorIcons::pixmap(name, color, 18, 2.0));
}

// A filled button carries the buttonStyle property and a cream icon; a plain one gets a gold icon
// and no property.
QPushButton *pageButton(const QString &text, const QString &iconName, bool filled, QWidget *parent)
{
    auto *result = new QPushButton(text, parent);
    if (filled)
        result->setProperty("buttonStyle", QStringLiteral("filled"));
    result->setIcon(themeIcon(iconName, filled ? cream() : gold()));
    result->setIconSize(QSize(18, 18));
    result->setCursor(Qt::PointingHandCursor);
    result->setMinimumHeight(40);
    return result;
}

// Returns the card and hands back its layout through column, so the caller's pointer is
// overwritten and may start as null.
QFrame *paddedCard(QWidget *parent, QVBoxLayout *&column)
{
    QFrame *frame = card(parent, 8);
    column = new QVBoxLayout(frame);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(10);
    return frame;
}

// The platform's picker for one ".ged" file.
GedcomImportState::FilePicker systemPicker(QWidget *parent)
{
    // The picker is kept by the state and called later, so it holds a guarded pointer: if the
    // widget has been destroyed by then, it reads as null instead of dangling.
    QPointer<QWidget> guard(parent);
    return [guard]() -> std::optional<QString> {
        FileSelectionOptions options;
        options.title = QStringLiteral("Choose GEDCOM File");
        options.typeGroups = {{QStringLiteral("GEDCOM"), {QStringLiteral("ged")}}};
        return nativePlugins::fileSelection()->openFile(guard, options);
    };
}

} // namespace

// The state is created before build() runs, because build() connects to its signals and ends with
// a refresh() that reads it. It is a child of the page and is deleted with it.
GedcomImportScreen::GedcomImportScreen(QWidget *parent)
    : QWidget(parent), m_state(new GedcomImportState(systemPicker(this), this))
{
    build();
}

// Same page with the picker and the import service supplied by the caller, so no system dialog is
// tied to it.
GedcomImportScreen::GedcomImportScreen(GedcomImportState::FilePicker picker,
                                       std::shared_ptr<const GedcomImportService> service, QWidget *parent)
    : QWidget(parent), m_state(new GedcomImportState(std::move(picker), std::move(service), this))
{
    build();
}

// Makes one "label, number" line of the preview and stores the number's label in the caller's
// member. The number stays blank until refresh() fills it from a preview.
QWidget *GedcomImportScreen::row(const QString &label, QLabel *&number, QWidget *parent)
{
    auto *line = new QWidget(parent);
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->addWidget(page_style::label(label, 15, QFont::Normal, cream(0.9), false, line), 1);
    number = page_style::label(QString(), 15, QFont::Bold, cream(), false, line);
    number->setObjectName(QStringLiteral("previewCount_") + label);
    layout->addWidget(number);
    return line;
}

void GedcomImportScreen::build()
{
    setObjectName(QStringLiteral("GedcomImportScreen"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *bar = new QuenmoorAppBar(QStringLiteral("GEDCOM Import & Repair"), this);
    auto *back = new QPushButton(bar);
    back->setObjectName(QStringLiteral("backButton"));
    back->setIcon(themeIcon(QStringLiteral("arrow_back"), QColor(0xFFD6DEE4)));
    back->setToolTip(QStringLiteral("Back"));
    back->setFlat(true);
    // Closes the page through its route stack. Without a stack, or when the stack's close()
    // returns false, the page reports the end itself through finished(false), so whoever shows it
    // outside a stack must listen to that signal.
    connect(back, &QPushButton::clicked, this, [this] {
        if (auto *stack = RouteStack::of(this); !stack || !stack->close(this, false))
            emit finished(false);
    });
    bar->setLeading(back);
    page->addWidget(bar);

    auto *content = new QWidget;
    auto *outer = new QHBoxLayout(content);
    outer->setContentsMargins(24, 28, 24, 28);
    auto *holder = new QWidget(content);
    holder->setMaximumWidth(kColumnWidth);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    outer->addStretch(1);
    // The large stretch gives the column nearly all the width until it reaches its maximum, and
    // the side stretches share the rest. With 510 pixels available it gets 500 and each side 5;
    // with 952 it stops at 760 and each side gets 96.
    outer->addWidget(holder, 100);
    outer->addStretch(1);

    auto *treeIcon = new QLabel(holder);
    treeIcon->setPixmap(quenmoorIcons::pixmap(QStringLiteral("family_tree"), gold(), 72, 2.0));
    treeIcon->setFixedSize(72, 72);
    treeIcon->setScaledContents(true);
    column->addWidget(treeIcon, 0, Qt::AlignHCenter);

    QLabel *title = label(QStringLiteral("Large GEDCOM Import"), 26, QFont::Bold, cream(), true, holder);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel *intro = label(QStringLiteral(
                              "Optimized for very large family trees. Relationships are written in batches."),
                          15, QFont::Normal, QColor::fromRgba(kGreyBlue), true, holder);
    intro->setAlignment(Qt::AlignCenter);
    column->addWidget(intro);

    m_chooseButton = pageButton(QStringLiteral("Choose GEDCOM File"), QStringLiteral("folder"), false, holder);
    m_chooseButton->setObjectName(QStringLiteral("chooseGedcomButton"));
    connect(m_chooseButton, &QPushButton::clicked, m_state, &GedcomImportState::chooseFile);
    column->addWidget(m_chooseButton, 0, Qt::AlignHCenter);

    QVBoxLayout *progressColumn = nullptr;
    // The card's layout comes back in progressColumn; the card itself is a child of holder and is
    // shown only while the state is busy.
    m_progressCard = paddedCard(holder, progressColumn);
    m_progressCard->setObjectName(QStringLiteral("progressCard"));
    auto *stageRow = new QHBoxLayout;
    m_stageLabel = label(QString(), 15, QFont::Bold, cream(), false, m_progressCard);
    m_stageLabel->setObjectName(QStringLiteral("progressStage"));
    m_percentLabel = label(QString(), 15, QFont::Normal, gold(), false, m_progressCard);
    m_percentLabel->setObjectName(QStringLiteral("progressPercent"));
    stageRow->addWidget(m_stageLabel, 1);
    stageRow->addWidget(m_percentLabel);
    progressColumn->addLayout(stageRow);
    m_progressBar = new QProgressBar(m_progressCard);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    // The percentage has its own label above the bar, so the bar's built-in text is turned off.
    m_progressBar->setTextVisible(false);
    m_progressBar->setFixedHeight(6);
    progressColumn->addWidget(m_progressBar);
    m_messageLabel = label(QString(), 14, QFont::Normal, QColor::fromRgba(kGreyBlue), true, m_progressCard);
    m_messageLabel->setObjectName(QStringLiteral("progressMessage"));
    progressColumn->addWidget(m_messageLabel);
    column->addWidget(m_progressCard);

    QVBoxLayout *errorColumn = nullptr;
    m_errorCard = paddedCard(holder, errorColumn);
    m_errorCard->setObjectName(QStringLiteral("errorCard"));
    m_errorLabel = label(QString(), 14, QFont::Normal, QColor(0xFFFFB4AB), true, m_errorCard);
    m_errorLabel->setObjectName(QStringLiteral("errorText"));
    // Error text may contain angle brackets; as plain text they are shown literally instead of
    // being read as markup.
    m_errorLabel->setTextFormat(Qt::PlainText);
    // Lets the user select the error with mouse or keyboard and copy it.
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    errorColumn->addWidget(m_errorLabel);
    column->addWidget(m_errorCard);

    QVBoxLayout *previewColumn = nullptr;
    m_previewCard = paddedCard(holder, previewColumn);
    m_previewCard->setObjectName(QStringLiteral("previewCard"));
    // Replaces the spacing of 10 from paddedCard, so the count lines sit closer together; the
    // larger gaps further down are added one by one.
    previewColumn->setSpacing(4);
    // Each call binds one count label member, which refresh() later writes to, so these rows must
    // exist before the first refresh().
    previewColumn->addWidget(row(QStringLiteral("Individuals"), m_individuals, m_previewCard));
    previewColumn->addWidget(row(QStringLiteral("Families"), m_families, m_previewCard));
    previewColumn->addWidget(row(QStringLiteral("Parent / child links"), m_parentChild, m_previewCard));
    previewColumn->addWidget(row(QStringLiteral("Spouse links"), m_spouses, m_previewCard));
    m_fileWarnings = label(QString(), 14, QFont::Normal, QColor(0xFFFFB4AB), true, m_previewCard);
    m_fileWarnings->setObjectName(QStringLiteral("fileWarnings"));
    m_fileWarnings->setTextFormat(Qt::PlainText);
    previewColumn->addSpacing(6);
    previewColumn->addWidget(m_fileWarnings);
    previewColumn->addSpacing(10);
    QLabel *note = label(QStringLiteral(
                             "Because your people are already imported, use Repair Relationships Only first."),
                         14, QFont::Normal, QColor::fromRgba(kGreyBlue), true, m_previewCard);
    previewColumn->addWidget(note);
    previewColumn->addSpacing(8);
    m_repairButton = pageButton(QStringLiteral("Repair Relationships Only"), QStringLiteral("link"), true,
                                m_previewCard);
    m_repairButton->setObjectName(QStringLiteral("repairButton"));
    // Both run buttons call the same run() and differ only in the mode, which comes back in
    // imported() and picks the result dialog's title.
    connect(m_repairButton, &QPushButton::clicked, this,
            [this] { m_state->run(GedcomImportMode::repairRelationships); });
    previewColumn->addWidget(m_repairButton);
    m_fullButton = pageButton(QStringLiteral("Full Import (Create Missing People)"), QStringLiteral("file_download"),
                              false, m_previewCard);
    m_fullButton->setObjectName(QStringLiteral("fullImportButton"));
    connect(m_fullButton, &QPushButton::clicked, this, [this] { m_state->run(GedcomImportMode::fullImport); });
    previewColumn->addWidget(m_fullButton);
    column->addWidget(m_previewCard);
    column->addStretch(1);

    page->addWidget(scrollArea(content, this), 1);

    // Connected last, when the widgets that refresh() touches exist.
    connect(m_state, &GedcomImportState::changed, this, &GedcomImportScreen::refresh);
    connect(m_state, &GedcomImportState::imported, this, &GedcomImportScreen::showResult);
    // The first call sets the starting visibility. Child widgets appear with their parent unless
    // hidden, so without it the progress, error and preview cards would all show on a new page.
    refresh();
}

// Copies the complete state into the widgets on each call and keeps nothing from the call before,
// so it can run any number of times and in any state.
void GedcomImportScreen::refresh()
{
    // While work is running the file choice and both run buttons are disabled, so a second run
    // can't be started from this page.
    const bool busy = m_state->isBusy();
    m_chooseButton->setEnabled(!busy);
    m_repairButton->setEnabled(!busy);
    m_fullButton->setEnabled(!busy);

    m_progressCard->setVisible(busy);
    m_stageLabel->setText(m_state->stage());
    m_messageLabel->setText(m_state->message());
    m_messageLabel->setVisible(!m_state->message().isEmpty());
    // With a known fraction the label shows whole percent and the bar moves in thousandths: 0.4267
    // gives "43%" and a bar value of 427 out of 1000.
    if (const std::optional<double> fraction = m_state->progress()) {
        m_percentLabel->setText(QString::number(std::lround(*fraction * 100)) + QLatin1Char('%'));
        m_progressBar->setRange(0, 1000);
        m_progressBar->setValue(int(std::lround(*fraction * 1000)));
    } else {
        m_percentLabel->clear();
        // A range from 0 to 0 switches QProgressBar to its busy animation, used when there is no
        // fraction; the branch above restores the real range before setting a value.
        m_progressBar->setRange(0, 0);
    }

    const std::optional<QString> &error = m_state->error();
    m_errorCard->setVisible(error.has_value());
    // The text is emptied when there is no error, so an old message doesn't stay in the hidden
    // card.
    m_errorLabel->setText(error ? QStringLiteral("Import error:\n\n") + *error : QString());

    const std::optional<GedcomPreview> &preview = m_state->preview();
    m_previewCard->setVisible(preview.has_value());
    // Without a preview the card is hidden and its labels keep their old numbers; they are
    // rewritten here before the next preview is seen.
    if (preview) {
        m_individuals->setText(QString::number(preview->individuals));
        m_families->setText(QString::number(preview->families));
        m_parentChild->setText(QString::number(preview->parentChildLinks));
        m_spouses->setText(QString::number(preview->spouseLinks));
        const QStringList warnings = GedcomImportState::fileWarnings(preview->endsBeforeLastRecord,
                                                                     preview->missingPersonReferences);
        // One warning per line; with none the label is hidden so it takes no room above the note.
        m_fileWarnings->setText(warnings.join(QLatin1Char('\n')));
        m_fileWarnings->setVisible(!warnings.isEmpty());
    }
}

// Runs on imported() and shows the outcome in a dialog owned by the page. The page stays open
// behind it and ends only when the dialog is closed.
void GedcomImportScreen::showResult(GedcomImportMode mode, const GedcomImportResult &result)
{
    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("gedcomResultDialog"));
    dialog->setWindowTitle(GedcomImportState::resultTitle(mode));
    // The dialog deletes itself once closed, so pointers to it must not be used after that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    layout->addWidget(
        label(GedcomImportState::resultTitle(mode), 18, QFont::Bold, QColor::fromRgba(kIvory), false, dialog));
    QLabel *text = label(GedcomImportState::resultText(result), 14, QFont::Normal, QColor::fromRgba(kGreyBlue), false,
                         dialog);
    text->setObjectName(QStringLiteral("gedcomResultText"));
    text->setTextFormat(Qt::PlainText);
    text->setMinimumWidth(320);
    layout->addWidget(text);
    auto *done = new QPushButton(QStringLiteral("Done"), dialog);
    done->setObjectName(QStringLiteral("gedcomResultDone"));
    done->setProperty("buttonStyle", QStringLiteral("filled"));
    // Enter presses Done, which accepts the dialog and so leads to the finished handler below.
    done->setDefault(true);
    connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addLayout(dialogButtons(nullptr, done));
    // Every way of closing the dialog ends the page with true.
    connect(dialog, &QDialog::finished, this, [this] {
        // Same fallback as the back button, but with true, which tells the opener that an import
        // or repair has finished.
        if (auto *stack = RouteStack::of(this); !stack || !stack->close(this, true))
            emit finished(true);
    });
    m_resultDialog = dialog;
    // open() makes the dialog modal to its window and returns at once, so control goes back to the
    // state that emitted imported() while the dialog is still showing.
    dialog->open();
}
