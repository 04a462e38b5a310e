#pragma once

#include "features/onboarding/onboarding_answers.h"

#include <QList>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class OnboardingCheckCard;
class OnboardingRadioCard;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// The first-run setup wizard: seven pages (welcome, help level, interests, photo sources,
// change policy, the optional guide, the summary) moved only by the buttons. Finishing
// stores the five onboarding preferences with one write and then calls onFinished once;
// further presses of "Start Exploring" are ignored while saving and after success. A
// failed save leaves the wizard on its last page, says so in the message bar, and a new
// press saves again. UI thread; the preferences are written on a worker.
class OnboardingScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageCount = 7;
    static constexpr int kSlideMs = 250;

    explicit OnboardingScreen(std::function<void()> onFinished, QWidget *parent = nullptr);

    int pageIndex() const { return m_pageIndex; }
    const OnboardingAnswers &answers() const { return m_answers; }
    bool isSaving() const { return m_saving; }
    bool isFinished() const { return m_finished; }

    // The title shown on a page, for the current answers.
    QString pageTitle(int index) const;

    void next();
    void back();

signals:
    void pageChanged(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *pageFrame(QWidget *content, const QString &subtitle, const QString &title, QLabel **titleLabel = nullptr,
                       QLabel **subtitleLabel = nullptr);
    QWidget *welcome();
    QWidget *helpChoice();
    QWidget *interestsChoice();
    QWidget *photoSourcesChoice();
    QWidget *changePolicyChoice();
    QWidget *optionalGuide();
    QWidget *ready();
    QWidget *checkCardRow(const QList<QPair<QString, QString>> &keys, QStringList *set,
                          QList<OnboardingCheckCard *> &cards, const QStringList &icons);

    void goTo(int index);
    void placePages();
    void refresh();
    void finish();

    std::function<void()> m_onFinished;
    OnboardingAnswers m_answers;
    int m_pageIndex = 0;
    bool m_saving = false;
    bool m_finished = false;

    QLabel *m_progressText;
    QProgressBar *m_progress;
    QWidget *m_viewport;
    QList<QWidget *> m_pages;
    double m_offset = 0.0;
    QVariantAnimation m_slide;
    QPushButton *m_back;
    QPushButton *m_skip;
    QPushButton *m_next;

    QList<OnboardingRadioCard *> m_helpCards;
    QList<OnboardingRadioCard *> m_policyCards;
    QList<OnboardingCheckCard *> m_interestCards;
    QList<OnboardingCheckCard *> m_sourceCards;
    QWidget *m_sourcesChoice = nullptr;
    QWidget *m_sourcesSkip = nullptr;
    QLabel *m_sourcesTitle = nullptr;
    QLabel *m_sourcesSubtitle = nullptr;
    QVBoxLayout *m_summaryRows = nullptr;
};
