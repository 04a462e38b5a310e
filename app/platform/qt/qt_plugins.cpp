/*
 * Puts file dialogs, the desktop's URL handler and Qt Pdf behind the platform interfaces. The
 * dialog methods turn the options into a start folder and a filter, then return native-separator
 * paths, or an empty result when the user cancels. The PDF methods keep no document between calls:
 * each call loads the file again and reports a failure by throwing.
 */
#include "platform/qt/qt_plugins.h"

#include "core/errors.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QPainter>
#include <QPdfDocument>

// ---------------------------------------------------------------- file selection

std::optional<QString> QtFileSelection::openFile(QWidget *parent, const FileSelectionOptions &options)
{
    const QString path = QFileDialog::getOpenFileName(parent, options.title, startFolder(options.initialFolder),
                                                      filterText(options.typeGroups));
    if (path.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}

QStringList QtFileSelection::openFiles(QWidget *parent, const FileSelectionOptions &options)
{
    // Cancelling gives an empty list, so no optional is needed here.
    QStringList paths = QFileDialog::getOpenFileNames(parent, options.title, startFolder(options.initialFolder),
                                                      filterText(options.typeGroups));
    for (QString &path : paths)
        path = QDir::toNativeSeparators(path);
    return paths;
}

std::optional<QString> QtFileSelection::saveFile(QWidget *parent, const FileSelectionOptions &options)
{
    const QString folder = startFolder(options.initialFolder);
    // A suggested name is joined to the folder, so "/home/a" and "x.pdf" open the dialog at
    // "/home/a/x.pdf"; without a name it opens in the folder itself.
    const QString start = options.suggestedName.isEmpty() ? folder : QDir(folder).filePath(options.suggestedName);
    const QString path = QFileDialog::getSaveFileName(parent, options.title, start, filterText(options.typeGroups));
    if (path.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}

std::optional<QString> QtFileSelection::chooseFolder(QWidget *parent, const QString &title,
                                                     const QString &initialFolder)
{
    const QString path = QFileDialog::getExistingDirectory(parent, title, startFolder(initialFolder));
    if (path.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(path);
}

// ---------------------------------------------------------------- URL launching

bool QtUrlLaunching::launchUrl(const QUrl &url)
{
    // True means the desktop accepted the request, not that the page has loaded.
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool QtUrlLaunching::openFile(const QString &path)
{
    // A missing path is refused before the desktop is asked; a folder passes this test too.
    if (!QFileInfo::exists(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

// ---------------------------------------------------------------- PDF rendering

namespace {

void loadPdf(QPdfDocument &document, const QString &path)
{
    // Any load error, a missing password included, ends in the same FormatError, so callers can
    // use the document once this returns.
    if (document.load(path) != QPdfDocument::Error::None)
        throw FormatError(QStringLiteral("The PDF file %1 could not be opened.").arg(path));
}

} // namespace

int QtPdfRendering::pageCount(const QString &path)
{
    QPdfDocument document;
    loadPdf(document, path);
    return document.pageCount();
}

QImage QtPdfRendering::renderPage(const QString &path, int page, int width)
{
    if (width <= 0)
        throw ArgumentError(QStringLiteral("width: the width must be positive"));
    QPdfDocument document;
    loadPdf(document, path);
    // Pages count from 0 but the message counts from 1: page 5 of a five-page document is reported
    // as page 6.
    if (page < 0 || page >= document.pageCount())
        throw ArgumentError(QStringLiteral("page: the document has no page %1").arg(page + 1));
    const QSizeF points = document.pagePointSize(page);
    // Height follows the page's proportions: a 595 x 842 point page at width 1190 becomes 1684
    // pixels high. A page without a width is drawn square, which avoids dividing by zero.
    const int height = points.width() > 0 ? qRound(width * points.height() / points.width()) : width;
    QImage rendered = document.render(page, QSize(width, height));
    // Qt Pdf leaves the unpainted page background transparent, so the page is drawn over white;
    // RGB32 has no alpha to carry it.
    QImage result(rendered.size(), QImage::Format_RGB32);
    result.fill(Qt::white);
    QPainter painter(&result);
    painter.drawImage(0, 0, rendered);
    return result;
}
