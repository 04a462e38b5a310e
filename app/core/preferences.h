#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <mutex>
#include <optional>
#include <variant>

// The key-value preferences store: typed values (text, truth value, integer, real number,
// list of texts) kept in one JSON file, keys in sorted order, rewritten atomically on every
// change. Thread-safe.
class PreferencesStore {
public:
    using Value = std::variant<QString, bool, qint64, double, QStringList>;

    // The store over "preferences.json" in the configuration folder. The file is read at
    // the first use; resetInstanceForTesting() makes the next call read it again.
    static PreferencesStore &instance();
    static void resetInstanceForTesting();

    explicit PreferencesStore(QString filePath);

    const QString &filePath() const { return m_filePath; }

    std::optional<Value> value(const QString &key) const;
    bool contains(const QString &key) const;
    // The value when it is stored with that type; nullopt otherwise.
    std::optional<QString> getString(const QString &key) const;
    std::optional<bool> getBool(const QString &key) const;
    std::optional<qint64> getInt(const QString &key) const;
    std::optional<double> getDouble(const QString &key) const;
    std::optional<QStringList> getStringList(const QString &key) const;

    // Writes throw StateError when the file cannot be written; the stored values are then
    // unchanged.
    void set(const QString &key, const Value &value);
    void setString(const QString &key, const QString &value) { set(key, Value(value)); }
    void setBool(const QString &key, bool value) { set(key, Value(value)); }
    void setInt(const QString &key, qint64 value) { set(key, Value(value)); }
    void setDouble(const QString &key, double value) { set(key, Value(value)); }
    void setStringList(const QString &key, const QStringList &value) { set(key, Value(value)); }
    // Sets several values with one write of the file.
    void setMany(const std::map<QString, Value> &values);
    void remove(const QString &key);

    // Every entry, in the store's key order.
    std::map<QString, Value> entries() const;
    QStringList keys() const;

    // Reads the file again (after another process or a restore changed it).
    void reload();

private:
    void loadLocked() const;
    void saveLocked(const std::map<QString, Value> &values) const;

    QString m_filePath;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable std::map<QString, Value> m_values;
};
