#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What the settings page asks of the user, described without widgets so that the page's
// state runs headless: the page answers with real dialogs, tests with a script.

// One line of a dialog's text.
struct SettingsDialogLine {
    enum class Style {
        Plain,
        Bold,
        Selectable, // a path the user may copy
        Heading,    // small spaced capitals
        Shield,     // a reassuring note with a shield
    };
    Style style = Style::Plain;
    QString text;
};

// An entry of a dialog that answers when chosen (a detected folder, "Use entire folder").
struct SettingsDialogChoice {
    QString title;
    QString detail;
    bool detailSelectable = false;
};

struct SettingsDialogSpec {
    QString objectName;
    QString title;
    int width = 520; // logical pixels
    QList<SettingsDialogLine> lines;
    QList<SettingsDialogChoice> choices;
    // Left to right; the first answers no when the dialog asks yes or no.
    QStringList buttons;
};

class SettingsPageDialogs {
public:
    virtual ~SettingsPageDialogs() = default;
    // Answers with the text of the button or the title of the choice that closed the
    // dialog, or an empty text when it was closed otherwise. The answer comes later (the
    // dialog is modal to the window, not to the program).
    virtual void ask(const SettingsDialogSpec &dialog, std::function<void(const QString &answer)> answer) = 0;
    // nullopt when the picker was cancelled.
    virtual void chooseFolder(const QString &title, const QString &startFolder,
                              std::function<void(const std::optional<QString> &folder)> answer) = 0;
    virtual void chooseZipFile(const QString &title,
                               std::function<void(const std::optional<QString> &file)> answer) = 0;
    // Shows the first-run wizard as a full page; closed runs when that page closes, by
    // finishing or by going back.
    virtual void openSetupWizard(std::function<void()> closed) = 0;
    virtual void showMessage(const QString &text, int milliseconds) = 0;
};
