#pragma once

#include <memory>

#include <QStackedLayout>
#include <QWidget>

#include <optional>

class MuseumShell;
class PhotoFileWriteQueue;
class PhotoLibraryModel;
class PhotoMetadataBacklog;
class OnboardingScreen;
class QuenmoorBackdrop;
class QuenmoorMessageBar;
class QuitGuard;
class RouteStack;

// The start-up gate, the home of the root view: a centred progress indicator until the
// preference onboarding_completed has been read (a missing value counts as false), then
// the onboarding wizard until it is finished, or the main shell. The preference is read
// once per gate; a result that arrives after the gate is gone is dropped. There is no way
// back from the shell to the wizard within one run.
class DesktopStartupGate : public QWidget {
    Q_OBJECT
public:
    explicit DesktopStartupGate(QWidget *parent = nullptr);

    // Not yet read: nullopt.
    std::optional<bool> onboardingCompleted() const { return m_onboardingCompleted; }
    MuseumShell *shell() const { return m_shell; }
    OnboardingScreen *onboarding() const { return m_onboarding; }

signals:
    void shellShown(MuseumShell *shell);
    void onboardingShown(OnboardingScreen *onboarding);

private:
    void load();
    void showState();

    std::optional<bool> m_onboardingCompleted;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    MuseumShell *m_shell = nullptr;
    OnboardingScreen *m_onboarding = nullptr;
};

// The root view: titled "Keldmark Veyra", in the dark theme only (the system's light or dark
// setting never changes it), in US English, with one backdrop behind the navigator (the
// route stack whose home is the start-up gate) and the message bar above everything.
// Applying the theme is part of building it. Closing the window that holds it waits for
// the photo file writes still running or queued. Lives for the whole run. UI thread only.
class QuenmoorCofraApp : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kTitle = "Keldmark Veyra";

    explicit QuenmoorCofraApp(QWidget *parent = nullptr);

    QuenmoorBackdrop *backdrop() const { return m_backdrop; }
    RouteStack *navigator() const { return m_navigator; }
    DesktopStartupGate *gate() const { return m_gate; }
    QuenmoorMessageBar *messageBar() const { return m_messageBar; }
    QuitGuard *quitGuard() const { return m_quitGuard; }

    void showMessage(const QString &text);
    // A message that stays until it is dismissed (start-up problems).
    void showLastingMessage(const QString &text);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QuenmoorBackdrop *m_backdrop;
    RouteStack *m_navigator;
    DesktopStartupGate *m_gate;
    QuenmoorMessageBar *m_messageBar;
    // The photo library model every screen reads, kept for the whole run so that a page
    // opened again finds it current.
    std::shared_ptr<PhotoLibraryModel> m_photoLibrary;
    // The metadata backlog, which goes on whichever page is shown.
    std::shared_ptr<PhotoMetadataBacklog> m_photoMetadataBacklog;
    // The photo file writes of every screen, one queue per file; closing the window waits
    // for them (m_quitGuard).
    std::shared_ptr<PhotoFileWriteQueue> m_photoFileWrites;
    QuitGuard *m_quitGuard;
};
