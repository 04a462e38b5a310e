#pragma once

#include "platform/file_selection.h"
#include "platform/pdf_rendering.h"
#include "platform/url_launching.h"

// The implementations done with Qt: file selection with the Qt file dialogs, URL launching
// with the desktop services, PDF rendering with Qt Pdf.

class QtFileSelection : public FileSelection {
public:
    std::optional<QString> openFile(QWidget *parent, const FileSelectionOptions &options) override;
    QStringList openFiles(QWidget *parent, const FileSelectionOptions &options) override;
    std::optional<QString> saveFile(QWidget *parent, const FileSelectionOptions &options) override;
    std::optional<QString> chooseFolder(QWidget *parent, const QString &title, const QString &initialFolder) override;
};

class QtUrlLaunching : public UrlLaunching {
public:
    bool launchUrl(const QUrl &url) override;
    bool openFile(const QString &path) override;
};

class QtPdfRendering : public PdfRendering {
public:
    int pageCount(const QString &path) override;
    QImage renderPage(const QString &path, int page, int width) override;
};
