#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class FlowLayout;
class QLabel;
class QLineEdit;
class QToolButton;

// An editor for a list of short texts (a photo's tags, the names of its people): a label,
// the values as deletable chips (when shown), a text field with an add button, and up to
// six type-ahead suggestions as chips. Enter, the add button or a suggestion chip hands
// the text to onAdd and clears the field; the owner decides what is added and feeds the
// new values back with setValues().
class ChipEditor : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxMatches = 6;

    explicit ChipEditor(QWidget *parent = nullptr);

    void setLabel(const QString &label);
    void setHint(const QString &hint);
    // The current values: shown as chips when showChips is set, never suggested.
    void setValues(const QStringList &values);
    void setSuggestions(const QStringList &suggestions);
    void setShowChips(bool show);
    // Called with the untrimmed text; the receiver trims and ignores blanks.
    void setOnAdd(std::function<void(const QString &)> onAdd) { m_onAdd = std::move(onAdd); }
    // Called with a value whose chip was deleted.
    void setOnRemove(std::function<void(const QString &)> onRemove) { m_onRemove = std::move(onRemove); }

    QLineEdit *field() const { return m_field; }
    // The suggestions offered for the field's text now.
    QStringList currentMatches() const;

    // The suggestions, in their order, that are not values and contain the trimmed,
    // lower-cased text; none for a blank text; at most six.
    static QStringList matches(const QString &text, const QStringList &values, const QStringList &suggestions);

private:
    void add(const QString &text);
    void rebuildChips();
    void rebuildMatches();

    QLabel *m_label;
    QWidget *m_chipsBox;
    FlowLayout *m_chips;
    QLineEdit *m_field;
    QToolButton *m_addButton;
    QWidget *m_matchesBox;
    FlowLayout *m_matches;
    QStringList m_values;
    QStringList m_suggestions;
    bool m_showChips = true;
    std::function<void(const QString &)> m_onAdd;
    std::function<void(const QString &)> m_onRemove;
};
