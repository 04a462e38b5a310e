/*
 * Builds the windows of the Google Drive and Google Photos flows on one shared layout: a title, a
 * content part of fixed width and, where there is one, a button row beneath. The connection and
 * progress dialogs keep pointers to their labels, so their text can change while work goes on; the
 * other dialogs are filled once by functions that return them unopened. Opening a dialog, choosing
 * its deletion on close and reacting to its finished signal are left to the caller.
 */
#include "screens/cloud_imports/cloud_import_dialogs.h"

#include "screens/common/page_kit.h"
#include "screens/common/page_style.h"
#include "theme/quenmoor_theme.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <QVBoxLayout>
#include <cmath>
#include <memory>

using namespace page_style;

namespace cloud_imports {

namespace {

// Returns the inner layout, which takes the content. The outer column stays the dialog's own
// layout, so callers reach it through layout() to add the button row, and their cast to
// QVBoxLayout relies on the column made here.
QVBoxLayout *dialogColumn(QDialog *dialog, const QString &title, int width)
{
    dialog->setWindowTitle(title);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->setSpacing(12);
    QLabel *heading = label(title, 20, 700, role(quenmoor::kCream));
    heading->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(heading);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("dialogContent"));
    // With the width fixed, a change of text alters only the height of the content part.
    content->setFixedWidth(width);
    auto *inner = new QVBoxLayout(content);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(10);
    column->addWidget(content);
    return inner;
}

QLabel *bodyText(const QString &text, bool selectable = false)
{
    QLabel *result = label(text, 14, 400, role(quenmoor::kIvory));
    // Error messages, paths and status texts may hold characters such as < or &; as plain text
    // they are shown literally and not read as markup.
    result->setTextFormat(Qt::PlainText);
    if (selectable)
        result->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return result;
}

// A sign-in link shown whole: it is one long word, which a label neither breaks nor
// shows past its right edge, so it wraps at any character here. Read-only; selecting
// and copying give the link exactly. As tall as its lines at its width.
class LinkText final : public QTextEdit {
public:
    LinkText()
    {
        setObjectName(QStringLiteral("signInLink"));
        setReadOnly(true);
        // Selected with the mouse and copied with the keys; no caret is drawn.
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        setFrameShape(QFrame::NoFrame);
        // The widget is made as tall as its wrapped text, so scroll bars are not needed, and a
        // vertical one would take width from the text and change the wrapping.
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setLineWrapMode(QTextEdit::WidgetWidth);
        setWordWrapMode(QTextOption::WrapAnywhere);
        setAcceptRichText(false);
        // The document's default margin would set the link in from the texts above and below it
        // and add to the measured height.
        document()->setDocumentMargin(0);
        QFont font = this->font();
        font.setPixelSize(14);
        setFont(font);
        setStyleSheet(QStringLiteral(
            "QTextEdit { color: #C9A65A; background: transparent; border: none; padding: 0; margin: 0; }"));
        viewport()->setAutoFillBackground(false);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // Tells layouts that the height depends on the width, in step with hasHeightForWidth()
        // below.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // When the text is laid out to a new size, the surrounding layout has to ask for the
        // height again.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { updateGeometry(); });
    }
    void setLink(const QString &link)
    {
        setPlainText(link);
        updateGeometry();
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // What the frame and the style put around the text, which no size change alters.
        const int aroundWidth = this->width() - viewport()->width();
        const int aroundHeight = height() - viewport()->height();
        // The measuring is done on a copy: setting a text width on the shown document would lay it
        // out again and could set off documentSizeChanged, and with it updateGeometry(), in the
        // middle of a layout pass.
        std::unique_ptr<QTextDocument> measure(document()->clone());
        measure->setDefaultFont(font());
        // Kept at 1 or more, because a negative text width tells QTextDocument not to wrap at all.
        measure->setTextWidth(std::max(1, width - aroundWidth));
        const int lines = int(std::ceil(measure->size().height()));
        // Despite its name, lines is a height in pixels, rounded up so that the last row is not
        // cut. An empty link still gets the height of one line.
        return std::max(lines, fontMetrics().lineSpacing()) + aroundHeight;
    }
    // A nominal width only: a layout that honours height for width asks heightForWidth() again
    // with the width it really gives.
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {100, fontMetrics().lineSpacing()}; }
};

QHBoxLayout *oneButton(QPushButton *button)
{
    auto *row = new QHBoxLayout;
    // The stretch takes the spare width and pushes the button to the end of the row.
    row->addStretch(1);
    row->addWidget(button);
    return row;
}

// A turning arc in the gold accent.
class Spinner final : public QWidget {
public:
    explicit Spinner(QWidget *parent = nullptr) : QWidget(parent)
    {
        setFixedSize(40, 40);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            // Twelve degrees every 40 milliseconds make a full turn in 30 steps, about 1.2
            // seconds. The remainder keeps the angle below 360.
            m_angle = (m_angle + 12) % 360;
            update();
        });
        m_timer.start(40);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pen is 4 wide and drawn half outside its path, so the inset keeps the ring and the
        // arc's round ends inside the widget.
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        painter.setPen(QPen(role(quenmoor::kProgressTrack), 4));
        painter.drawEllipse(box);
        painter.setPen(QPen(role(quenmoor::kGold), 4, Qt::SolidLine, Qt::RoundCap));
        // QPainter counts in sixteenths of a degree, counterclockwise, so the negated start makes
        // the arc turn clockwise. At angle 12 it starts at -192 and spans 1600, which is 100
        // degrees.
        painter.drawArc(box, -m_angle * 16, 100 * 16);
    }

private:
    QTimer m_timer;
    int m_angle = 0;
};

} // namespace

DriveConnectionDialog::DriveConnectionDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("googleDriveConnection"));
    QVBoxLayout *inner = dialogColumn(this, QStringLiteral("Google Drive connection"), 730);
    m_progress = new QProgressBar;
    // An equal minimum and maximum of 0 turn the bar into a busy indicator, as the length of the
    // work is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(4);
    m_status = bodyText(QStringLiteral("Starting Google Drive connection…"));
    m_status->setObjectName(QStringLiteral("statusText"));
    m_linkIntro = bodyText(
        QStringLiteral("Copy this sign-in link into Chrome or Edge. Leave this window open while authorizing."));
    m_link = new LinkText;
    m_failure = bodyText(QString(), true);
    m_failure->setObjectName(QStringLiteral("failureText"));
    // The order of this list is the order from top to bottom. The casts give the braced list a
    // single element type, without which the loop could not deduce one.
    for (QWidget *widget :
         {static_cast<QWidget *>(m_progress), static_cast<QWidget *>(m_status), static_cast<QWidget *>(m_linkIntro),
          static_cast<QWidget *>(m_link), static_cast<QWidget *>(m_failure)})
        inner->addWidget(widget);
    // Hidden widgets take no room in the layout, so the dialog starts with just the bar and the
    // status; setSignInLink() and setFailure() bring in the rest.
    m_linkIntro->hide();
    m_link->hide();
    m_failure->hide();
    m_button = page_kit::filledButton(QIcon(), QStringLiteral("Close"));
    m_button->setObjectName(QStringLiteral("connectionButton"));
    // The button accepts whether work is still under way or has failed, so the dialog's result
    // code does not tell the outcome; failed() says whether a failure was set.
    connect(m_button, &QPushButton::clicked, this, &QDialog::accept);
    static_cast<QVBoxLayout *>(layout())->addLayout(oneButton(m_button));
}

void DriveConnectionDialog::setStatus(const QString &text)
{
    m_status->setText(text);
    fitContent();
}

void DriveConnectionDialog::setSignInLink(const QString &link)
{
    // The member is declared as a QTextEdit because LinkText is known only in this source file.
    // The constructor puts a LinkText there, and the cast depends on that.
    static_cast<LinkText *>(m_link)->setLink(link);
    // A link that arrives after a failure is stored but stays hidden, so it can't appear beside
    // the error.
    m_linkIntro->setVisible(!m_failed);
    m_link->setVisible(!m_failed);
    fitContent();
}

// Called after each change of content. Before the first showing nothing is done, since Qt then
// sizes the dialog to its layout anyway.
void DriveConnectionDialog::fitContent()
{
    // A shown window keeps its size when its content changes: it is sized again, at its
    // fixed content width, to the height its lines now need.
    if (isVisible())
        adjustSize();
}

void DriveConnectionDialog::setFailure(const QString &text)
{
    // Nothing sets this back, so a failure is the dialog's final state; a later setStatus()
    // changes a label that stays hidden.
    m_failed = true;
    m_failure->setText(QStringLiteral("Connection failed: ") + text);
    m_failure->show();
    m_progress->hide();
    m_status->hide();
    m_linkIntro->hide();
    m_link->hide();
    m_button->setText(QStringLiteral("OK"));
    fitContent();
}

void DriveConnectionDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        accept(); // the same as the one button
        return;
    }
    QDialog::keyPressEvent(event);
}

PhotosProgressDialog::PhotosProgressDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("googlePhotosProgress"));
    QVBoxLayout *inner = dialogColumn(this, QStringLiteral("Google Photos import"), 440);
    auto *spinnerRow = new QHBoxLayout;
    spinnerRow->addStretch(1);
    // The spinner is made without a parent and gets one when the row is added to inner, so it is
    // deleted with the dialog.
    spinnerRow->addWidget(new Spinner);
    spinnerRow->addStretch(1);
    inner->addLayout(spinnerRow);
    m_status = bodyText(QStringLiteral("Starting Google Photos…"));
    m_status->setObjectName(QStringLiteral("statusText"));
    m_status->setAlignment(Qt::AlignCenter);
    inner->addWidget(m_status);
}

void PhotosProgressDialog::setStatus(const QString &text)
{
    m_status->setText(text);
}

QString PhotosProgressDialog::status() const
{
    return m_status->text();
}

void PhotosProgressDialog::keyPressEvent(QKeyEvent *event)
{
    // QDialog would reject itself on Escape while the import goes on. Closing from code is not
    // held back by this, because closeThen() in the flows calls reject() directly.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

QDialog *newSignInLinkDialog(QWidget *parent, const QString &link)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("googleSignInLink"));
    QVBoxLayout *inner = dialogColumn(dialog, QStringLiteral("Google Sign-In Link"), 760);
    inner->addWidget(
        bodyText(QStringLiteral("Copy this link and paste it into Chrome or Edge. Keep Keldmark Veyra open "
                                "while you complete Google sign-in.")));
    auto *linkText = new LinkText;
    linkText->setLink(link);
    inner->addWidget(linkText);
    inner->addWidget(
        bodyText(QStringLiteral("After Google says Keldmark Veyra is authorized, return here and close this "
                                "window. The import will continue automatically.")));
    auto *done = page_kit::filledButton(QIcon(), QStringLiteral("I completed Google sign-in"));
    done->setObjectName(QStringLiteral("signInDoneButton"));
    QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(oneButton(done));
    return dialog;
}

QDialog *newPhotosResultDialog(QWidget *parent, int imported, int alreadyImported, int failed, const QString &folder)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("googlePhotosComplete"));
    QVBoxLayout *inner = dialogColumn(dialog, QStringLiteral("Google Photos selection complete"), 520);
    // The folder is filled in last, so a path that itself contains something like %1 is not taken
    // for a marker by a later arg(). It is shown with the platform's own separators.
    QLabel *text = bodyText(QStringLiteral("Imported: %1\nAlready imported: %2\nFailed: %3\n\nSaved to: %4\n\nOpen "
                                           "Photos to scan the new source. You can select more Google Photos any time.")
                                .arg(imported)
                                .arg(alreadyImported)
                                .arg(failed)
                                .arg(QDir::toNativeSeparators(folder)));
    text->setObjectName(QStringLiteral("resultText"));
    inner->addWidget(text);
    auto *done = page_kit::filledButton(QIcon(), QStringLiteral("Done"));
    QObject::connect(done, &QPushButton::clicked, dialog, &QDialog::accept);
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(oneButton(done));
    return dialog;
}

QDialog *newPhotosStoppedDialog(QWidget *parent, const QString &error)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("googlePhotosStopped"));
    QVBoxLayout *inner = dialogColumn(dialog, QStringLiteral("Google Photos import stopped"), 570);
    // The error is appended and not passed through arg(), so percent signs in it stay as they are.
    // The stage line is the same for each failure and does not tell which step stopped. The text
    // can be selected, so it can be copied.
    QLabel *text = bodyText(QStringLiteral("Stage: Google Photos authorization / selection / import\n\n") + error,
                            true);
    text->setObjectName(QStringLiteral("stoppedText"));
    inner->addWidget(text);
    auto *ok = page_kit::filledButton(QIcon(), QStringLiteral("OK"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    static_cast<QVBoxLayout *>(dialog->layout())->addLayout(oneButton(ok));
    return dialog;
}

} // namespace cloud_imports
