#pragma once

#include <QString>

class QWidget;

// Installs the application theme, as the root view does (once per test program).
void applyApplicationTheme();

// Saves a picture of a widget, laid out at a size over the application's backdrop, as
// "<name>.png" in the artifacts folder, and returns the file's path. The widget goes back
// to its former parent afterwards.
QString saveScreenshot(QWidget *widget, const QString &name, int width, int height);
