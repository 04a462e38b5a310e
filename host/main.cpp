// The program the user starts: it opens the main window, loads the application library
// from the folder "data" beside the program and starts it with the command line.

#include "main/app_entry.h"

#include <QApplication>
#include <QDir>
#include <QLibrary>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);

    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);

    QWidget window;
    window.setWindowTitle(QStringLiteral("quenmoor_cofra"));
    window.setGeometry(10, 10, 1280, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);

    const QString libraryPath =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    QLibrary library(libraryPath);
    if (!library.load()) {
        std::fprintf(stderr, "HOST: %s\n", qPrintable(library.errorString()));
        return 1;
    }
    auto start = reinterpret_cast<AppMainFunction>(library.resolve(kAppMainSymbol));
    AppHostContext context{arguments, &window};
    if (!start || !start(&context)) {
        std::fprintf(stderr, "HOST: the application could not be started\n");
        return 1;
    }
    window.show();
    application.exec();
    return 0;
}
