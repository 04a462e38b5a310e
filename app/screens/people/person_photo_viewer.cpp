/*
 * Shows one photo of a list at a time beside a side panel about it. The constructor, the paging
 * methods and the callbacks after an edit meet in redraw(), which sets the header and image at
 * once, puts a busy indicator in the panel and asks the People screen's state for the photo's
 * faces. The answer goes to showFaces(), which rebuilds the panel, unless a newer redraw() has
 * started meanwhile. The three edit methods prompt first, hand the change to that state and redraw
 * when it reports back, so the panel shows stored data and is not patched in place.
 */
#include "screens/people/person_photo_viewer.h"

#include "screens/common/page_style.h"
#include "screens/faces/face_page_parts.h"
#include "screens/people/known_people_screen.h"
#include "screens/people/people_dialogs.h"
#include "screens/people/people_widgets.h"
#include "theme/flow_layout.h"
#include "theme/quenmoor_widgets.h"
#include "vision/refused_photo.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace page_style;

namespace {

// Appends a title with its value below it. The value can be selected with the mouse, so a file
// path, for instance, can be copied out of the panel.
QLabel *detailField(QVBoxLayout *layout, const QString &title, const QString &value)
{
    layout->addWidget(label(title, 13, 700, QColor(kCream)));
    QLabel *text = label(value, 13, 400, QColor(kIvory));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    return text;
}

} // namespace

// The index is clamped to the list: 7 with five photos becomes 4, and a negative one becomes 0.
// For an empty list the upper bound is max(1, 0) - 1 = 0, which keeps the clamp range valid;
// m_index is then 0 with no photo behind it, which is why showImage() and redraw() test for an
// empty list first.
PersonPhotoViewer::PersonPhotoViewer(KnownPeopleScreen *screen, const QString &personName,
                                     const QList<CofraPhoto> &photos, int index, QWidget *parent)
    : QDialog(parent), m_screen(screen), m_personName(personName), m_photos(photos),
      m_index(std::clamp(index, 0, int(std::max<qsizetype>(1, photos.size())) - 1))
{
    setObjectName(QStringLiteral("personPhotoViewer"));
    setMaximumSize(1200, 850);
    resize(1200, 850);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 16);
    auto *header = new QHBoxLayout;
    m_title = label(QString(), 16, 700, QColor(kCream), false);
    header->addWidget(m_title, 1);
    m_previous = new QPushButton(pageIcon(PageIcon::ArrowBack, QColor(kCream)), QString());
    m_previous->setToolTip(QStringLiteral("Previous photo (Left Arrow)"));
    m_previous->setFlat(true);
    m_position = label(QString(), 14, 600, QColor(kCream), false);
    m_next = new QPushButton(pageIcon(PageIcon::ArrowForward, QColor(kCream)), QString());
    m_next->setToolTip(QStringLiteral("Next photo (Right Arrow)"));
    m_next->setFlat(true);
    QToolButton *close = people_widgets::iconButton(PageIcon::Clear, QStringLiteral("Close"));
    connect(m_previous, &QPushButton::clicked, this, &PersonPhotoViewer::previousPhoto);
    connect(m_next, &QPushButton::clicked, this, &PersonPhotoViewer::nextPhoto);
    connect(close, &QToolButton::clicked, this, &QDialog::accept);
    for (QWidget *w : std::initializer_list<QWidget *>{m_previous, m_position, m_next, close})
        header->addWidget(w);
    layout->addLayout(header);
    auto *body = new QHBoxLayout;
    m_image = new QLabel;
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setMinimumSize(200, 200);
    // With the Ignored policy the pixmap's own size has no say in the layout. Otherwise an image
    // decoded to fit the label could push the label, and with it the dialog, to a new size.
    m_image->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    body->addWidget(m_image, 1);
    auto *panelBox = new QWidget;
    m_panel = new QVBoxLayout(panelBox);
    m_panel->setContentsMargins(12, 0, 4, 0);
    QScrollArea *panelScroll = scrollArea(panelBox);
    panelScroll->setFixedWidth(380);
    body->addWidget(panelScroll);
    layout->addLayout(body, 1);
    setFocusPolicy(Qt::StrongFocus);
    // Comes last because redraw() writes to the title, position, buttons, image and panel made
    // above.
    redraw();
}

void PersonPhotoViewer::previousPhoto()
{
    if (m_index > 0) {
        --m_index;
        redraw();
    }
}

// The size is signed, so an empty list gives 0 < -1, which is false, and the index stays put.
void PersonPhotoViewer::nextPhoto()
{
    if (m_index < m_photos.size() - 1) {
        ++m_index;
        redraw();
    }
}

void PersonPhotoViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Left)
        previousPhoto();
    else if (event->key() == Qt::Key_Right)
        nextPhoto();
    else
        QDialog::keyPressEvent(event);
}

// Decodes the image again for the new label size. The panel is left alone, so resizing starts no
// new read of the faces.
void PersonPhotoViewer::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    showImage();
}

void PersonPhotoViewer::showImage()
{
    if (m_photos.isEmpty())
        return;
    const CofraPhoto &photo = m_photos[m_index];
    if (!QFileInfo::exists(photo.filePath)) {
        // QLabel holds either a pixmap or a text, and the later call wins, so the text has to be
        // set after the pixmap is cleared.
        m_image->setPixmap({});
        m_image->setText(QStringLiteral("Original photo not found."));
        m_image->setStyleSheet(QStringLiteral("color: %1;").arg(css(QColor(kIvory))));
        return;
    }
    // The requested size follows the label but does not drop below 200 on either side: a label of
    // 150 by 600 would ask for 200 by 600.
    const QImage image = refused_photo::decode(photo.filePath, m_image->size().expandedTo(QSize(200, 200)));
    m_image->setText(image.isNull() ? QStringLiteral("Original photo not found.") : QString());
    m_image->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

// Does nothing without photos or once the screen is gone. Anything that changes m_index must call
// this, since the header, the image and the faces all depend on it.
void PersonPhotoViewer::redraw()
{
    if (m_photos.isEmpty() || !m_screen)
        return;
    const CofraPhoto photo = m_photos[m_index];
    m_title->setText(photo.fileName);
    m_position->setText(QStringLiteral("%1 of %2").arg(m_index + 1).arg(m_photos.size()));
    m_previous->setEnabled(m_index > 0);
    m_next->setEnabled(m_index < m_photos.size() - 1);
    showImage();
    people_widgets::clearLayout(m_panel);
    m_panel->addWidget(label(m_personName, 18, 700, QColor(kCream)));
    m_panel->addWidget(heading(QStringLiteral("Faces in this Photo")));
    m_panel->addWidget(new CircularProgressIndicator);
    m_panel->addStretch();
    // Numbers this redraw so that a late answer can be told from the current one. If the user
    // pages on while read 4 is running, read 5 starts, and the faces of read 4 are dropped instead
    // of appearing beside the wrong photo.
    const int generation = ++m_drawGeneration;
    QPointer<PersonPhotoViewer> self(this);
    m_screen->state().readFacesForPhoto(photo.filePath, [self, generation](QList<DetectedFaceRecord> faces) {
        // The pointer is tested first, since the dialog may have been destroyed before the faces
        // arrive and m_drawGeneration could then not be read.
        if (self && generation == self->m_drawGeneration)
            self->showFaces(faces);
    });
}

// Runs for the newest redraw() alone, so m_index still names the photo the faces were read for. It
// replaces the busy panel as a whole, including the person's name and the heading.
void PersonPhotoViewer::showFaces(const QList<DetectedFaceRecord> &faces)
{
    const CofraPhoto photo = m_photos[m_index];
    people_widgets::clearLayout(m_panel);
    m_panel->addWidget(label(m_personName, 18, 700, QColor(kCream)));
    m_panel->addWidget(heading(QStringLiteral("Faces in this Photo")));
    // Holds the faces listed for this photo and no earlier one; markUnidentified() passes the list
    // on to the state.
    m_namedFaces.clear();
    int unconfirmed = 0;
    for (const DetectedFaceRecord &face : faces) {
        if (!face.confirmed) {
            ++unconfirmed;
            continue;
        }
        // A confirmed face with a blank name is neither listed nor counted as unidentified.
        if (face.personName.trimmed().isEmpty())
            continue;
        m_namedFaces.append(face);
        auto *row = new QHBoxLayout;
        row->addWidget(people_widgets::faceImage(face.thumbnailPath, QSize(44, 44), true));
        row->addWidget(label(face.personName, 14, 700, QColor(kCream), false), 1);
        QPushButton *change = face_pages::secondaryButton(QStringLiteral("Change"));
        QPushButton *unidentify = face_pages::secondaryButton(QStringLiteral("Unidentify"));
        // The face is captured by value because the row's buttons outlive the list passed to this
        // method.
        connect(change, &QPushButton::clicked, this, [this, face] { changeName(face); });
        connect(unidentify, &QPushButton::clicked, this, [this, face] { markUnidentified(face); });
        row->addWidget(change);
        row->addWidget(unidentify);
        m_panel->addLayout(row);
    }
    if (m_namedFaces.isEmpty())
        m_panel->addWidget(label(QStringLiteral("No confirmed faces in this photo."), 13, 400, QColor(kIvory)));
    if (unconfirmed > 0)
        m_panel->addWidget(label(QStringLiteral("%1 unidentified %2 also detected in this photo.")
                                     .arg(unconfirmed)
                                     .arg(unconfirmed == 1 ? QStringLiteral("face") : QStringLiteral("faces")),
                                 13, 400, QColor(kGreyBlue)));
    // A photo without a catalog record skips this block and still gets its file path below. Within
    // a record, blank fields are left out along with their titles.
    if (const std::optional<PhotoCatalogMetadata> record = m_screen->state().catalogRecord(photo.filePath)) {
        if (!record->people.isEmpty()) {
            m_panel->addWidget(heading(QStringLiteral("People")));
            auto *chipsBox = new QWidget;
            auto *chips = new FlowLayout(chipsBox, 6, 6);
            for (const QString &name : record->people) {
                auto *chip = new QPushButton(name);
                chip->setIcon(pageIcon(PageIcon::Clear, QColor(kIvory)));
                // Right-to-left direction puts the clear icon after the name.
                chip->setLayoutDirection(Qt::RightToLeft);
                chip->setToolTip(QStringLiteral("Remove from this photo"));
                connect(chip, &QPushButton::clicked, this, [this, name] { removePersonFromPhoto(name); });
                chips->addWidget(chip);
            }
            m_panel->addWidget(chipsBox);
        }
        if (!record->approximateDate.trimmed().isEmpty())
            detailField(m_panel, QStringLiteral("Date"), record->approximateDate);
        if (!record->location.trimmed().isEmpty())
            detailField(m_panel, QStringLiteral("Location"), record->location);
        if (!record->description.trimmed().isEmpty())
            detailField(m_panel, QStringLiteral("Description"), record->description);
        if (!record->tags.isEmpty())
            detailField(m_panel, QStringLiteral("Tags"), record->tags.join(QStringLiteral(", ")));
    }
    detailField(m_panel, QStringLiteral("Original file"), photo.filePath);
    m_panel->addStretch();
}

// A face without an id is ignored, as is a cancelled or blank answer. The name is trimmed just for
// that test and handed on as it was returned.
void PersonPhotoViewer::changeName(const DetectedFaceRecord &face)
{
    if (!face.id || !m_screen)
        return;
    const std::optional<QString> name = people_dialogs::askChangeFaceName(this, face,
                                                                          m_screen->state().sortedPersonNames());
    // m_screen is tested a second time because the screen may have gone away while the prompt was
    // open.
    if (!name || name->trimmed().isEmpty() || !m_screen)
        return;
    QPointer<PersonPhotoViewer> self(this);
    m_screen->state().reassignFace(face, *name, [self] {
        if (self)
            self->redraw();
    });
}

// The redraw waits for the state to report completion, so until then the row stays as it was.
void PersonPhotoViewer::markUnidentified(const DetectedFaceRecord &face)
{
    if (!face.id || !m_screen)
        return;
    if (!people_widgets::confirm(this, QStringLiteral("Mark face unidentified?"),
                                 QStringLiteral("Remove \"%1\" from this face and return it to the Unidentified Faces "
                                                "queue?")
                                     .arg(face.personName),
                                 QStringLiteral("Mark Unidentified")))
        return;
    QPointer<PersonPhotoViewer> self(this);
    m_screen->state().markFaceUnidentified(face, m_namedFaces, [self] {
        if (self)
            self->redraw();
    });
}

void PersonPhotoViewer::removePersonFromPhoto(const QString &name)
{
    if (!m_screen)
        return;
    // The path is taken before the prompt, so the check, the question and the removal concern the
    // same photo.
    const QString path = m_photos[m_index].filePath;
    const std::optional<PhotoCatalogMetadata> record = m_screen->state().catalogRecord(path);
    // The chip may be older than the catalog; a name the record no longer holds ends here without
    // a question.
    if (!record || !record->people.contains(name))
        return;
    if (!people_widgets::confirm(this, QStringLiteral("Remove person from this photo?"),
                                 QStringLiteral(
                                     "Remove \"%1\" from this photo\u2019s People metadata? This does not "
                                     "delete the photo. If a confirmed face is still identified as %1, that "
                                     "face identity will remain until you change it or mark it unidentified.")
                                     .arg(name),
                                 QStringLiteral("Remove from Photo")))
        return;
    QPointer<PersonPhotoViewer> self(this);
    m_screen->state().removePersonFromPhoto(path, name, [self] {
        if (self)
            self->redraw();
    });
}
