#pragma once

#include "models/antique.h"
#include "models/postcard.h"
#include "models/valuable.h"

#include <QObject>

#include <optional>
#include <variant>

// The three keepsake list pages.
enum class KeepsakeListKind { Antiques, Valuables, Postcards };

// What one tile shows.
struct KeepsakeTile {
    QString title;     // keepsake_rules::tileTitle
    QString year;      // trimmed; empty: no year line
    QString valueLine; // "Estimated value: $x.xx", empty without a value
    QString picturePath;
};

// The records of one list page: loading flag, error text and the records in the catalog's
// order. The last load to finish decides what is shown. UI thread; emits changed().
class KeepsakeListState : public QObject {
    Q_OBJECT
public:
    using Record = std::variant<Antique, Valuable, Postcard>;

    explicit KeepsakeListState(KeepsakeListKind kind, QObject *parent = nullptr);

    KeepsakeListKind kind() const { return m_kind; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<Record> &records() const { return m_records; }
    QList<KeepsakeTile> tiles() const;
    static KeepsakeTile tileFor(const Record &record);

    void load();

signals:
    void changed();

private:
    KeepsakeListKind m_kind;
    bool m_loading = true;
    std::optional<QString> m_error;
    QList<Record> m_records;
};
