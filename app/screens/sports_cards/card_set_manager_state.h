#pragma once

#include "core/sql/sql_value.h"

#include <QObject>

#include <functional>

// The card set manager's state: the installed set rows, removal of one set and the text
// cleaning of every set and catalog row. Failures reach only the diagnostics.
class CardSetManagerState : public QObject {
    Q_OBJECT

public:
    explicit CardSetManagerState(QObject *parent = nullptr);

    void load(std::function<void()> then = {});
    // Removes the set of the row (nothing for a row without a key), then reloads.
    void deleteSet(const SqlRow &set, std::function<void()> then = {});
    // Cleans every row in one transaction, reloads and reports the cleanup.
    void cleanExistingText(std::function<void()> then = {});

    // The cleaned year, brand and set name, the empty ones left out.
    static QString title(const SqlRow &set);
    // The cleaned sport, or "Sports Cards".
    static QString sport(const SqlRow &set);

    bool loading() const { return m_loading; }
    const SqlRows &sets() const { return m_sets; }

signals:
    void changed();
    void message(const QString &text, int milliseconds);

private:
    SqlRows m_sets;
    bool m_loading = true;
};
