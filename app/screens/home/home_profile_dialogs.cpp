/*
 * Builds the dialogs used to edit the home page's profile: the name and tagline editor, the photo
 * source sheet, the catalog photo grid and the notice for an empty search. The dialogs only record
 * the user's decision in a member and then close through done, accept or reject; the profile
 * itself is changed by the caller. The caller listens for finished and reads that member, so it
 * has to be set before the closing call. Dismissing a dialog leaves the members at their initial
 * values, which the caller takes as nothing chosen. The picker also starts one image decode per
 * photo while it is being built.
 */
#include "screens/home/home_profile_dialogs.h"

#include "core/async.h"
#include "screens/common/clickable_frame.h"
#include "screens/common/image_cover.h"
#include "screens/common/page_style.h"
#include "screens/home/home_state.h"
#include "screens/home/profile_avatar.h"
#include "screens/search/photo_grid.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// The button is made without a parent; the layout that later receives it hands it to the dialog.
// buttonStyle is a dynamic property, set before the first show so that a style sheet selector on
// it matches when the widget is polished.
QPushButton *button(const QString &text, const QString &style, PageIcon icon, const QColor &iconColor)
{
    auto *result = new QPushButton(pageIcon(icon, iconColor), text);
    result->setProperty("buttonStyle", style);
    return result;
}

// Installs the dialog's top-level layout, so it must run once and before any other layout is set:
// Qt refuses a second one on the same widget. The side margins of 24 enter the tile width
// calculation of the photo picker, which has to change with them.
QVBoxLayout *dialogColumn(QDialog *dialog, const QString &title)
{
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    column->addWidget(label(title, 19, 700, QColor(kCream)));
    return column;
}

// A thumbnail of the picker: the photo cropped to fill, rounded; a broken-image icon when
// it cannot be decoded.
class PickerThumbnail : public ClickableFrame {
public:
    explicit PickerThumbnail(QWidget *parent = nullptr) : ClickableFrame(parent) {}
    // Called once decoding has ended, also when it failed. A null image is a valid argument: it
    // sets m_loaded without a picture, and paintEvent then draws the icon instead of the empty
    // panel.
    void setImage(const QImage &image)
    {
        m_image = image;
        m_loaded = true;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The half pixel inset keeps the antialiased edge inside the widget: a tile 144 wide is
        // filled from 0.5 to 143.5.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath clip;
        clip.addRoundedRect(area, 6, 6);
        p.fillPath(clip, QColor(kPanel));
        // Three states are told apart here: a picture is drawn clipped to the rounded corners, a
        // finished load without a picture gets the icon, and a load still running shows only the
        // panel colour filled above.
        if (!m_image.isNull()) {
            p.setClipPath(clip);
            drawImageCover(p, area, m_image);
        } else if (m_loaded) {
            // The icon is 32 pixels wide and high, so 16 back from the centre puts it in the
            // middle.
            p.drawPixmap(QPointF(area.center().x() - 16, area.center().y() - 16),
                         pageIconPixmap(PageIcon::BrokenImage, 32, gold(), devicePixelRatioF()));
        }
    }

private:
    QImage m_image;
    // Needed beside m_image because the image is null both while decoding runs and after it
    // failed.
    bool m_loaded = false;
};

} // namespace

// ---------------------------------------------------------------- the profile dialog

HomeProfileDialog::HomeProfileDialog(const HomeState &state, QWidget *parent) : QDialog(parent)
{
    // The state is read only during construction to fill the fields; no reference to it is kept,
    // so later changes to the profile do not reach an open dialog.
    setObjectName(QStringLiteral("homeProfileDialog"));
    setFixedWidth(480);
    QVBoxLayout *column = dialogColumn(this, QStringLiteral("Edit My Veyra"));
    column->addWidget(label(QStringLiteral("Name"), 12, 500, QColor(kGreyBlue), false));
    m_name = new QLineEdit(state.dialogName(), this);
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setPlaceholderText(QStringLiteral("Your name"));
    column->addWidget(m_name);
    column->addWidget(label(QStringLiteral("Personal tagline"), 12, 500, QColor(kGreyBlue), false));
    m_tagline = new QLineEdit(state.profileTagline(), this);
    m_tagline->setObjectName(QStringLiteral("profileTagline"));
    column->addWidget(m_tagline);

    auto *photoRow = new QHBoxLayout;
    photoRow->setSpacing(14);
    auto *avatar = new ProfileAvatar(58, false, this);
    avatar->setPhotoPath(state.profilePhotoPath());
    photoRow->addWidget(avatar);
    // Tests the stored path, not whether its file can be loaded, so a photo whose file has
    // disappeared can still be removed.
    const bool hasPath = !state.profilePhotoPath().isEmpty();
    QPushButton *photo = button(hasPath ? QStringLiteral("Change Photo") : QStringLiteral("Choose Profile Photo"),
                                QStringLiteral("outlined"), PageIcon::Camera, gold());
    photo->setObjectName(QStringLiteral("profilePhotoButton"));
    // Leaves the dialog at once. Texts typed so far are dropped, since the caller reads them only
    // for Saved.
    connect(photo, &QPushButton::clicked, this, [this] { finish(Outcome::ChangePhoto); });
    photoRow->addWidget(photo);
    if (hasPath) {
        QPushButton *remove = button(QStringLiteral("Remove Photo"), QStringLiteral("text"), PageIcon::Delete, gold());
        remove->setObjectName(QStringLiteral("removePhotoButton"));
        connect(remove, &QPushButton::clicked, this, [this] { finish(Outcome::RemovePhoto); });
        photoRow->addWidget(remove);
    }
    photoRow->addStretch(1);
    column->addLayout(photoRow);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelProfile"));
    cancel->setProperty("buttonStyle", QStringLiteral("text"));
    auto *save = new QPushButton(QStringLiteral("Save"), this);
    save->setObjectName(QStringLiteral("saveProfile"));
    save->setProperty("buttonStyle", QStringLiteral("filled"));
    connect(save, &QPushButton::clicked, this, [this] { finish(Outcome::Saved); });
    connect(cancel, &QPushButton::clicked, this, [this] { finish(Outcome::Cancelled); });
    column->addLayout(dialogButtons(cancel, save));
}

// Returns the text exactly as typed, untrimmed and possibly empty. The caller has to read it
// before the closed dialog is deleted.
QString HomeProfileDialog::name() const
{
    return m_name->text();
}

QString HomeProfileDialog::tagline() const
{
    return m_tagline->text();
}

// The outcome is stored first because done() emits finished before it returns, and the caller's
// handler reads outcome() there. ChangePhoto and RemovePhoto also end as Rejected, so the result
// code cannot tell them from a cancel. Escape does not pass through here and leaves the initial
// Cancelled.
void HomeProfileDialog::finish(Outcome outcome)
{
    m_outcome = outcome;
    done(outcome == Outcome::Saved ? QDialog::Accepted : QDialog::Rejected);
}

// ---------------------------------------------------------------- the photo source sheet

ProfilePhotoSourceSheet::ProfilePhotoSourceSheet(const QString &profileName, bool offerRemove, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("photoSourceSheet"));
    setWindowTitle(QStringLiteral("Choose Profile Photo"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 18);
    column->setSpacing(6);
    auto *handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(css(QColor(kGreyBlue))));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    column->addWidget(label(QStringLiteral("Choose Profile Photo"), 17, 700, QColor(kCream)));

    // One row of the sheet. value is the string that choice() returns, and
    // HomeScreen::chooseProfilePhotoSource compares it literally, so both places must change
    // together.
    struct Entry {
        PageIcon icon;
        QColor color;
        QString title;
        QString subtitle;
        QString value;
    };
    QList<Entry> entries{
        {PageIcon::PhotoLibrary, gold(), QStringLiteral("From My Keldmark Photos"),
         QStringLiteral("Photos already identified as ") + profileName + QStringLiteral(" in Keldmark Veyra"),
         QStringLiteral("keldmark")},
        {PageIcon::Folder, gold(), QStringLiteral("Browse Computer"),
         QStringLiteral("Choose an image file from Windows"), QStringLiteral("computer")},
    };
    // Added last, so the two ways of choosing a photo keep their places whether or not removal is
    // offered. The empty subtitle makes the loop below leave out the second label.
    if (offerRemove)
        entries.append({PageIcon::Delete, QColor(0xFFE36B4D), QStringLiteral("Remove Profile Photo"), QString(),
                        QStringLiteral("remove")});
    for (const Entry &entry : entries) {
        auto *row = new ClickableFrame(this);
        row->setObjectName(QStringLiteral("sheetEntry"));
        row->setProperty("value", entry.value);
        // Selecting by object name confines the background and hover colour to the row itself; a
        // rule without a selector would also reach the labels inside it.
        row->setStyleSheet(QStringLiteral("QFrame#sheetEntry { background: transparent; border-radius: 3px; }"
                                          "QFrame#sheetEntry:hover { background: %1; }")
                               .arg(css(gold(0.08))));
        auto *layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(14);
        layout->addWidget(iconLabel(entry.icon, 22, entry.color), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(label(entry.title, 14, 600, QColor(kIvory)));
        if (!entry.subtitle.isEmpty())
            texts->addWidget(label(entry.subtitle, 12, 400, QColor(kGreyBlue)));
        layout->addLayout(texts, 1);
        // The value is captured as a copy because entry refers into a local list that is gone by
        // the time the user clicks.
        connect(row, &ClickableFrame::clicked, this, [this, value = entry.value] { choose(value); });
        column->addWidget(row);
    }
}

// Stores the choice before accept(), as the finished handler reads it during that call.
void ProfilePhotoSourceSheet::choose(const QString &choice)
{
    m_choice = choice;
    accept();
}

void ProfilePhotoSourceSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A sheet along the bottom of the window.
    if (QWidget *host = parentWidget() ? parentWidget()->window() : nullptr) {
        // At most 640 wide and centred in the host window. A host 1000 wide gives 640 with the
        // left edge at (1000 - 640) / 2 = 180; a host 500 wide gives 500 and 0.
        const int width = std::min(640, host->width());
        // Has to come before the position is worked out, since height() below must already be the
        // height of the content. With a host 700 high and a sheet 260 high, the top edge lies at
        // 440.
        adjustSize();
        // The dialog is a window of its own and is placed in screen coordinates, hence the mapping
        // from the host's coordinates.
        const QPoint bottom = host->mapToGlobal(QPoint((host->width() - width) / 2, host->height() - height()));
        setGeometry(QRect(bottom, QSize(width, height())));
    }
}

// ---------------------------------------------------------------- the catalog photo picker

KeldmarkPhotoPicker::KeldmarkPhotoPicker(const QString &profileName, const QStringList &paths, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("keldmarkPhotoPicker"));
    resize(820, 580);
    QVBoxLayout *column = dialogColumn(this,
                                       QStringLiteral("Choose ") + profileName + QStringLiteral(" Profile Photo"));
    column->addWidget(label(countLine(int(paths.size())), 13, 500, QColor(kGreyBlue), false));
    auto *gridBox = new QWidget;
    auto *grid = new QGridLayout(gridBox);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(9);
    constexpr int kColumns = 5;
    // Tiles 0.88 as wide as high, in the dialog's inner width.
    const int tileWidth = (820 - 48 - 16 - 9 * (kColumns - 1)) / kColumns;
    // The width takes off both side margins of 24 and the four gaps of 9: 820 - 48 - 16 - 36 =
    // 720, and 720 / 5 = 144. The height is then 144 / 0.88, cut to 163.
    const int tileHeight = int(tileWidth / 0.88);
    for (int i = 0; i < paths.size(); ++i) {
        auto *thumbnail = new PickerThumbnail(gridBox);
        thumbnail->setObjectName(QStringLiteral("pickerThumbnail"));
        thumbnail->setProperty("path", paths[i]);
        thumbnail->setFixedSize(tileWidth, tileHeight);
        thumbnail->setToolTip(paths[i]);
        connect(thumbnail, &ClickableFrame::clicked, this, [this, path = paths[i]] { pick(path); });
        // Fills row by row: the photo at index 7 goes to row 1, column 2.
        grid->addWidget(thumbnail, i / kColumns, i % kColumns);
        // The dialog can be closed and deleted while decodes are still running. The guard turns
        // null with the thumbnail, and both callbacks below then do nothing.
        QPointer<PickerThumbnail> guard(thumbnail);
        // The decode works on its own copy of the path and touches no widget. The 320 asked for is
        // a little over twice the tile width of 144, which leaves detail for scaled screens.
        async::run(
            this, [path = paths[i]] { return decodeImageAtWidth(path, 320); },
            [guard](QImage image) {
                if (guard)
                    guard->setImage(image);
            },
            [guard](const std::exception_ptr &) {
                // A failed decode is reported as a null image, which ends the waiting state and
                // brings up the icon.
                if (guard)
                    guard->setImage(QImage());
            });
    }
    // The first row below the photos takes the spare height, so a few tiles stay at the top
    // instead of spreading out. Rounding up finds it: 11 photos give (11 + 4) / 5 = 3, and rows 0
    // to 2 are in use.
    grid->setRowStretch(int((paths.size() + kColumns - 1) / kColumns), 1);
    // Five columns whatever the number of photos: the room right of them stays empty.
    grid->setColumnStretch(kColumns, 1);
    column->addWidget(scrollArea(gridBox, this), 1);

    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelPicker"));
    cancel->setProperty("buttonStyle", QStringLiteral("text"));
    QPushButton *browseButton = button(QStringLiteral("Browse Computer"), QStringLiteral("outlined"), PageIcon::Folder,
                                       gold());
    browseButton->setObjectName(QStringLiteral("browseComputer"));
    connect(browseButton, &QPushButton::clicked, this, &KeldmarkPhotoPicker::browse);
    // A plain reject leaves the picked path empty and the browse flag false, which is how the
    // caller recognises a cancel.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    column->addLayout(dialogButtons(cancel, browseButton));
}

// The path must be in place before accept(), because the finished handler asks for it while that
// call runs.
void KeldmarkPhotoPicker::pick(const QString &path)
{
    m_picked = path;
    accept();
}

// Closes as rejected, so only the flag separates this from a cancel; it is set before reject() for
// the finished handler.
void KeldmarkPhotoPicker::browse()
{
    m_browse = true;
    reject();
}

// Every count but 1 takes the plural, so 0 gives "0 Keldmark photos found".
QString KeldmarkPhotoPicker::countLine(int count)
{
    return QStringLiteral("%1 Keldmark photo%2 found").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// ---------------------------------------------------------------- no catalog photos

NoKeldmarkPhotosDialog::NoKeldmarkPhotosDialog(const QString &profileName, QWidget *parent) : QDialog(parent)
{
    // Opened in place of the picker when the search returned no paths.
    setObjectName(QStringLiteral("noKeldmarkPhotos"));
    setFixedWidth(480);
    QVBoxLayout *column = dialogColumn(this, QStringLiteral("No Keldmark Photos Found"));
    column->addWidget(
        label(QStringLiteral("I could not find photos identified as ") + profileName
                  + QStringLiteral(" yet. You can identify this person in Photos first, or use Browse Computer."),
              14, 400, QColor(kIvory)));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeNoPhotos"));
    close->setProperty("buttonStyle", QStringLiteral("text"));
    QPushButton *browseButton = button(QStringLiteral("Browse Computer"), QStringLiteral("filled"), PageIcon::Folder,
                                       QColor(kCream));
    browseButton->setObjectName(QStringLiteral("browseComputer"));
    connect(browseButton, &QPushButton::clicked, this, &NoKeldmarkPhotosDialog::browse);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    column->addLayout(dialogButtons(close, browseButton));
}

// Sets the flag ahead of reject(), since Close ends with the same result code.
void NoKeldmarkPhotosDialog::browse()
{
    m_browse = true;
    reject();
}
