#pragma once

#include <QWidget>

#include <functional>

class QLineEdit;
class QVBoxLayout;
class QUrl;

// The help page: five start steps, five tips, the searchable questions and answers, and
// feedback handed to the user's e-mail application as a prepared mail link. Holds nothing
// but the search text. Shown as a shell page and as a route of the onboarding wizard.
class HelpGettingStartedScreen : public QWidget {
    Q_OBJECT

public:
    // Opens a URL in the user's default application; true when it was opened.
    using UrlOpener = std::function<bool(const QUrl &url)>;

    explicit HelpGettingStartedScreen(QWidget *parent = nullptr);

    // The route form shows a back arrow in the title bar, which emits backRequested.
    void setBackButtonVisible(bool visible);
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

    const QString &query() const { return m_query; }
    QLineEdit *searchField() const { return m_search; }

    // The feedback dialog with its hand-over to the e-mail application.
    void showFeedbackDialog();

signals:
    void backRequested();

private:
    void setQuery(const QString &query);
    void rebuildSections();
    QWidget *startHereCard();
    QWidget *tipGrid();
    QWidget *sectionCard(int index);
    QWidget *feedbackCard();
    void sendFeedback(const QString &text, class QDialog *dialog);

    QString m_query;
    QLineEdit *m_search = nullptr;
    QWidget *m_backButton = nullptr;
    QWidget *m_gettingStarted = nullptr; // the start steps and tips
    QVBoxLayout *m_sections = nullptr;
    UrlOpener m_openUrl;
};
