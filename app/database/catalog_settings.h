#pragma once

#include "core/sql/sql_executor.h"

#include <QString>
#include <QStringList>

#include <optional>

// The typed settings of the catalog (app_settings) whose values are JSON: each has one codec
// here, so the value is decoded and encoded in one place and written inside the transaction
// of the edit that changes it (pass that transaction's executor). The settings that hold
// photo paths are also listed in catalog::photoPathSettings(), which the relink of a moved
// photo walks.
namespace catalog_settings {

// A setting whose value is a JSON list of photo paths (as stored in file_path).
class PhotoPathListSetting {
public:
    explicit constexpr PhotoPathListSetting(const char *key) : m_key(key) {}

    // A stored value as read.
    struct Value {
        QStringList paths;    // the text items in order, repeats dropped
        bool present = false; // the setting has a non-empty value
        bool isList = true;   // absent, or a JSON list
        bool onlyText = true; // absent, or a list whose items are all texts
        bool wellFormed() const { return isList && onlyText; }
    };

    QString key() const { return QString::fromLatin1(m_key); }

    static Value decode(const std::optional<QString> &text);
    static QString encode(const QStringList &paths);

    Value read(SqlExecutor &db) const;
    void write(SqlExecutor &db, const QStringList &paths) const;
    // Adds the paths at the end (present) or removes them, starting from the stored list, or
    // from whenNotAList when the stored value is not a list; writes and returns the result.
    QStringList update(SqlExecutor &db, const QStringList &paths, bool present,
                       const QStringList &whenNotAList = {}) const;

    // The list with the paths added at the end (present) or removed, repeats dropped.
    static QStringList updated(QStringList current, const QStringList &paths, bool present);

private:
    const char *m_key;
};

// "photo_confirmed_location_paths": the photos whose location the user confirmed.
inline constexpr PhotoPathListSetting kConfirmedLocationPaths{"photo_confirmed_location_paths"};

} // namespace catalog_settings
