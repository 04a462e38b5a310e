/*
 * Provides the shared head of the book dialogs and a list dialog that closes on a single click.
 * The head is a free function that styles the dialog it is given and returns a layout for the
 * caller to place. The list dialog turns entries into clickable rows, and a click stores the row's
 * index and accepts. An entry is identified to the caller by its position alone, so the order of
 * the entries is part of the contract.
 */
#include "screens/books/book_structure_dialogs.h"

#include "screens/common/clickable_frame.h"
#include "screens/common/page_icons.h"
#include "screens/common/page_style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

// Call it after the object name and window title are set, since the style selector and the heading
// are built from them. It replaces any style sheet already on the dialog. The returned layout has
// no parent yet; adding it to the dialog's layout gives its widgets their parent.
QLayout *bookDialogHead(QDialog *dialog, PageIcon icon, int iconSize, const QString &line,
                        const QString &closeObjectName)
{
    dialog->setStyleSheet(
        QStringLiteral("QDialog#%1 { background: %2; }").arg(dialog->objectName(), css(role(quenmoor::kCanvas))));
    auto *head = new QHBoxLayout;
    head->setSpacing(12);
    auto *mark = new QLabel;
    mark->setPixmap(pageIconPixmap(icon, iconSize, QColor(quenmoor::kGold), dialog->devicePixelRatioF()));
    head->addWidget(mark, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(label(dialog->windowTitle(), 20, QFont::DemiBold, role(quenmoor::kTitleText)));
    texts->addWidget(label(line, 13, QFont::Normal, role(quenmoor::kSecondaryText)));
    head->addLayout(texts, 1);
    auto *close = new QToolButton;
    close->setObjectName(closeObjectName);
    close->setIcon(pageIcon(PageIcon::Clear, role(quenmoor::kSecondaryText)));
    close->setToolTip(QStringLiteral("Close"));
    close->setAutoRaise(true);
    // Closing from the head counts as a rejection, the same result as Escape.
    QObject::connect(close, &QToolButton::clicked, dialog, &QDialog::reject);
    head->addWidget(close, 0, Qt::AlignTop);
    return head;
}

BookChoiceDialog::BookChoiceDialog(const QString &title, const QList<Entry> &entries, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("bookChoiceDialog"));
    setWindowTitle(title);
    setModal(true);
    setStyleSheet(QStringLiteral("QDialog#bookChoiceDialog { background: %1; }").arg(css(role(quenmoor::kCanvas))));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(8);
    layout->addWidget(label(title, 17, QFont::DemiBold, role(quenmoor::kTitleText)));
    for (int index = 0; index < entries.size(); ++index) {
        const Entry &entry = entries.at(index);
        auto *row = new ClickableFrame;
        // Entries without an object name share one fallback. The name must be set before the next
        // statement, which builds the row's selectors from it.
        row->setObjectName(entry.objectName.isEmpty() ? QStringLiteral("bookChoice") : entry.objectName);
        row->setStyleSheet(QStringLiteral("QFrame#%1 { border-radius: 8px; } QFrame#%1:hover { background: %2; }")
                               .arg(row->objectName(), css(role(quenmoor::kPanelHover))));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 8, 10, 8);
        line->setSpacing(12);
        // Only explained entries get an icon, and it is picked by position, not content: index 0
        // shows photos, 1 layers, and 2 or later an open book.
        if (!entry.explanation.isEmpty()) {
            auto *icon = new QLabel;
            icon->setPixmap(pageIconPixmap(index == 0   ? PageIcon::PhotoLibrary
                                           : index == 1 ? PageIcon::Layers
                                                        : PageIcon::OpenBook,
                                           22, QColor(quenmoor::kGold), devicePixelRatioF()));
            line->addWidget(icon, 0, Qt::AlignTop);
        }
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(label(entry.title, 14, QFont::DemiBold, role(quenmoor::kBodyText)));
        if (!entry.explanation.isEmpty())
            texts->addWidget(label(entry.explanation, 12, QFont::Normal, role(quenmoor::kSecondaryText)));
        line->addLayout(texts, 1);
        // The index is captured by value, so each row keeps its own number after the loop has
        // moved on.
        connect(row, &ClickableFrame::clicked, this, [this, index] { choose(index); });
        layout->addWidget(row);
    }
    setMinimumWidth(420);
}

void BookChoiceDialog::choose(int index)
{
    // Stored before accept, so that code reacting to the accepted signal already finds the index.
    m_chosen = index;
    accept();
}

// The order here fixes both the icon and the reported index: "Add chapter cover" is index 1 and
// gets the layers icon. Moving an entry changes both.
QList<BookChoiceDialog::Entry> BookChoiceDialog::structureEntries()
{
    return {{QStringLiteral("Create chapter from photo group"),
             QStringLiteral("Make collage pages from the selected group photos"), QStringLiteral("structureChapter")},
            {QStringLiteral("Add chapter cover"), QStringLiteral("Create a divider before an existing chapter"),
             QStringLiteral("structureCover")},
            {QStringLiteral("Add back cover"), QStringLiteral("Finish the book with a separate rear cover"),
             QStringLiteral("structureBack")}};
}
