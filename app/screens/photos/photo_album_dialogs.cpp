/*
 * Turns the album questions into widgets: a name dialog, a chooser list, a confirmation and a
 * message with a Cancel action. The two dialogs built here open without blocking; their answer
 * travels from a button or Enter through accept or reject to the finished signal, whose handler
 * reads the dialog and calls done. For these two, a cancelled question arrives as an empty
 * optional, which is also the answer when the page widget is already gone. No album is changed
 * here; that is left to the callbacks.
 */
#include "screens/photos/photo_album_dialogs.h"

#include "screens/common/page_style.h"
#include "theme/quenmoor_widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QColor kIvory = QColor::fromRgba(page_style::kIvory);
const QColor kGrey = QColor::fromRgba(page_style::kGreyBlue);
const QColor kGold = QColor::fromRgba(page_style::kGold);

QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    // The fixed height keeps the layout from stretching the frame, so its background shows as a
    // thin rule.
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(page_style::css(page_style::gold(0.28))));
    return line;
}

} // namespace

PhotoAlbumNameDialog::PhotoAlbumNameDialog(const QString &title, const QString &initialValue, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("albumNameDialog"));
    setWindowTitle(title);
    setMinimumWidth(420);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 18, 22, 18);
    layout->setSpacing(12);
    layout->addWidget(page_style::label(title, 18, QFont::Bold, kIvory, false, this));
    layout->addWidget(page_style::label(QStringLiteral("Album name"), 12, QFont::Normal, kGrey, false, this));
    m_field = new QLineEdit(initialValue, this);
    m_field->setObjectName(QStringLiteral("albumNameField"));
    m_field->setPlaceholderText(QStringLiteral("e.g. Marnie Softball"));
    m_field->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 6px 8px; }")
                               .arg(page_style::css(page_style::gold(0.55))));
    connect(m_field, &QLineEdit::returnPressed, this, &PhotoAlbumNameDialog::save);
    layout->addWidget(m_field);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto *saveButton = new QPushButton(QStringLiteral("Save"), this);
    saveButton->setObjectName(QStringLiteral("albumNameSave"));
    saveButton->setProperty("filled", true);
    // Push buttons in a dialog are auto-default unless told otherwise, so Enter in the field could
    // also click one of them, even Cancel. With both switched off, Enter acts through
    // returnPressed alone.
    saveButton->setAutoDefault(false);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(saveButton, &QPushButton::clicked, this, &PhotoAlbumNameDialog::save);
    layout->addLayout(page_style::dialogButtons(cancel, saveButton));
    m_field->setFocus();
}

QString PhotoAlbumNameDialog::name() const
{
    return m_field->text().trimmed();
}

void PhotoAlbumNameDialog::save()
{
    // A blank name leaves the dialog open, so an accepted dialog has a usable name: "  Trip " is
    // accepted as "Trip", while three spaces do nothing.
    if (!name().isEmpty())
        accept();
}

PhotoAlbumChooser::PhotoAlbumChooser(const QList<PhotoAlbumDialogs::Choice> &albums, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("albumChooser"));
    setWindowTitle(QStringLiteral("Add to Album"));
    setMinimumWidth(380);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(4);
    layout->addWidget(page_style::label(QStringLiteral("Add to Album"), 18, QFont::Bold, kIvory, false, this));
    layout->addSpacing(8);
    // Builds one clickable row. The button has no text of its own; icon and labels are laid out
    // inside it, and the value is what choose() receives on a click.
    auto row = [this, layout](PageIcon icon, const QString &title, const QString &detail, const QString &value) {
        auto *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("albumChoice"));
        button->setProperty("choice", value);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setMinimumHeight(detail.isEmpty() ? 40 : 52);
        button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; border-radius: 4px; } "
                                             "QPushButton:hover { background: rgba(201, 166, 90, 0.12); }"));
        auto *inner = new QHBoxLayout(button);
        inner->setContentsMargins(10, 6, 10, 6);
        inner->setSpacing(12);
        inner->addWidget(page_style::iconLabel(icon, 22, kGold, button));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(page_style::label(title, 14, QFont::DemiBold, kIvory, false, button));
        if (!detail.isEmpty())
            texts->addWidget(page_style::label(detail, 12, QFont::Normal, kGrey, false, button));
        inner->addLayout(texts, 1);
        // The labels lie on top of the button and would take the mouse themselves; made
        // transparent, they let clicks and the hover style reach it.
        for (QLabel *label : button->findChildren<QLabel *>())
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The value is captured by copy because the reference passed to the row does not outlive
        // the call, while the click comes later.
        connect(button, &QPushButton::clicked, this, [this, value] { choose(value); });
        layout->addWidget(button);
    };
    for (const PhotoAlbumDialogs::Choice &album : albums)
        row(PageIcon::OpenBook, album.name, QStringLiteral("%1 photos").arg(album.storedCount), album.id);
    layout->addSpacing(4);
    layout->addWidget(divider(this));
    layout->addSpacing(4);
    // addSelectedToAlbum compares the answer with this exact text. Ids from newAlbumId begin with
    // "album_", so they cannot be mistaken for it.
    row(PageIcon::Add, QStringLiteral("Create New Album"), QString(), QStringLiteral("__new__"));
}

void PhotoAlbumChooser::choose(const QString &value)
{
    // Set before accept(), which emits finished: the handler in chooseAlbum reads the choice at
    // that moment.
    m_choice = value;
    accept();
}

void PhotoAlbumDialogWidgets::promptAlbumName(const QString &title, const QString &initialValue,
                                              std::function<void(std::optional<QString>)> done)
{
    // The page is held by a QPointer, which turns null when the widget is destroyed. The caller
    // still gets its answer, at once and as if cancelled.
    if (!m_page) {
        done(std::nullopt);
        return;
    }
    auto *dialog = new PhotoAlbumNameDialog(title, initialValue, m_page);
    // The dialog deletes itself after closing. That deletion is deferred to the event loop, so the
    // finished handler can still read the name.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? std::optional<QString>(dialog->name()) : std::nullopt);
    });
    dialog->open();
}

void PhotoAlbumDialogWidgets::chooseAlbum(const QList<Choice> &albums, std::function<void(std::optional<QString>)> done)
{
    if (!m_page) {
        done(std::nullopt);
        return;
    }
    auto *dialog = new PhotoAlbumChooser(albums, m_page);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The result code is not needed: the choice stays empty unless choose() ran, so Cancel or
    // Escape gives none.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, done = std::move(done)](int) { done(dialog->choice()); });
    dialog->open();
}

void PhotoAlbumDialogWidgets::confirmDeleteAlbum(const QString &name, std::function<void(bool)> done)
{
    // The promise about the photos holds because deleteAlbum removes just the album's entry from
    // the map.
    page_style::askConfirmation(
        m_page,
        {QStringLiteral("deleteAlbumDialog"), QStringLiteral("Delete Album?"),
         QStringLiteral("Delete “%1”? The photos and original files will not be deleted or moved.").arg(name),
         QStringLiteral("Delete Album"), QStringLiteral("deleteAlbumConfirm")},
        std::move(done));
}

void PhotoAlbumDialogWidgets::showPickingMessage(const QString &text, std::function<void()> cancel)
{
    // Without a message bar the text is dropped and cancel is not called, so picking goes on;
    // calling it would send the user straight back to the album.
    if (QuenmoorMessageBar *bar = QuenmoorMessageBar::of(m_page))
        bar->showActionMessage(text, QStringLiteral("Cancel"), std::move(cancel));
}
