#pragma once

#include <QString>

class QWidget;

// Saves a picture of a widget, laid out at a size over the application's backdrop, as
// "<name>.png" in the artifacts folder, and returns the file's path.
QString saveScreenshot(QWidget *widget, const QString &name, int width, int height);
