#pragma once

#include "platform/native_plugin.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

// A group of file types offered by a file dialog: "Images" with {"png", "jpg"}.
struct FileTypeGroup {
    QString label;
    QStringList extensions; // without dots
};

// What an open-file or save-file dialog shows.
struct FileSelectionOptions {
    QString title;
    QString initialFolder;
    std::vector<FileTypeGroup> typeGroups; // empty: every file
    QString suggestedName;                 // save dialogs only
};

// File selection: the open-file, open-files, save-file and choose-folder dialogs. A
// cancelled dialog gives nullopt (or an empty list). UI thread only.
class FileSelection : public NativePlugin {
public:
    static constexpr const char *kPluginName = "FileSelectionPlugin";
    QString pluginName() const override { return QString::fromLatin1(kPluginName); }

    virtual std::optional<QString> openFile(QWidget *parent, const FileSelectionOptions &options) = 0;
    virtual QStringList openFiles(QWidget *parent, const FileSelectionOptions &options) = 0;
    virtual std::optional<QString> saveFile(QWidget *parent, const FileSelectionOptions &options) = 0;
    virtual std::optional<QString> chooseFolder(QWidget *parent, const QString &title,
                                                const QString &initialFolder = {}) = 0;

    // The dialog filter text of the groups: "Images (*.png *.jpg)" lines joined by ";;".
    static QString filterText(const std::vector<FileTypeGroup> &groups);
    // Where a dialog opens: the folder asked for when it is an absolute path that exists (a
    // file path opens at that file), else the user's Pictures folder when it exists, else the
    // home folder. Never the program's working folder, which is seldom the user's.
    static QString startFolder(const QString &initialFolder);
};
