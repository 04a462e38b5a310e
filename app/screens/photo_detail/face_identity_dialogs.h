#pragma once

#include <QDialog>
#include <QStringList>

#include <optional>

class QLineEdit;
class QPushButton;
class QWidget;

// "Change face identity": the corrected name of a face, typed or chosen from up to eight
// suggestions that contain the typed text.
class ChangeFaceIdentityDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kWidth = 460;
    static constexpr int kMaxSuggestions = 8;

    ChangeFaceIdentityDialog(const QString &currentName, const QStringList &suggestions, QWidget *parent = nullptr);

    const std::optional<QString> &result() const { return m_result; }
    QLineEdit *field() const { return m_field; }
    QStringList offered() const { return m_offered; }
    // The suggestions offered for the field's text.
    static QStringList suggestionsFor(const QString &currentName, const QStringList &suggestions,
                                      const QString &fieldText);

private:
    void refresh();
    void submit();
    void finishWith(const QString &name);

    QString m_current;
    QStringList m_suggestions;
    QStringList m_offered;
    QLineEdit *m_field = nullptr;
    QWidget *m_chips = nullptr;
    std::optional<QString> m_result;
};

// A question with Cancel and one accepting action.
class ConfirmDialog : public QDialog {
    Q_OBJECT

public:
    ConfirmDialog(const QString &title, const QString &text, const QString &acceptLabel, QWidget *parent = nullptr);
};
