#pragma once

#include <QString>

#include <functional>

class QPushButton;
class QWidget;
class QuenmoorAppBar;

// Pieces the face pages share.
namespace face_pages {

// An app bar with the title and a back button that closes the page's route (or calls
// onBackWithoutRoute when the page is not in one).
QuenmoorAppBar *appBar(QWidget *page, const QString &title, const std::function<void()> &onBackWithoutRoute);
// A filled gold action button.
QPushButton *primaryButton(const QString &text);
// An outlined button.
QPushButton *secondaryButton(const QString &text);
// The progress circle in the middle of an empty page, shown while a page loads.
QWidget *loadingView();

} // namespace face_pages
