#pragma once

#include "core/json.h"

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

    // How JSON entries become values.
    //  Exact: the store's own file. An entry with no typed form here (an object, a list of
    //    numbers, null, an integer past the 64-bit range) is kept as it stands and written
    //    back unchanged, so that a file shared with another build loses nothing.
    //  Lenient: the preferences of a backup being restored. A restore should bring back
    //    every setting in a form this build reads, rather than stop or silently skip one
    //    odd entry written by another build, so a list with non-text members becomes a list
    //    of their JSON texts. Entries that still have no typed form (null, objects, integers
    //    past the 64-bit range) come back in `kept` as they stand; the restore carries the
    //    numbers over and keeps the live value where the backup has null or an object.
    enum class Reading { Exact, Lenient };
    struct Entries {
        std::map<QString, Value> values;
        std::map<QString, Json> kept; // entries without a typed form, as they stand
    };
    // Reads a JSON object of preferences; FormatError when the text is not one.
    static Entries readEntries(const QByteArray &text, Reading reading);

    // The store over "preferences.json" in the configuration folder. The file is read at
    // the first use; resetInstanceForTesting() makes the next call read it again.
    static PreferencesStore &instance();
    static void resetInstanceForTesting();

    // An empty path keeps the values in memory only.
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
    // unchanged. A real number that JSON cannot hold (NaN, infinity) is refused with an
    // ArgumentError.
    void set(const QString &key, const Value &value);
    void setString(const QString &key, const QString &value) { set(key, Value(value)); }
    void setBool(const QString &key, bool value) { set(key, Value(value)); }
    void setInt(const QString &key, qint64 value) { set(key, Value(value)); }
    void setDouble(const QString &key, double value) { set(key, Value(value)); }
    void setStringList(const QString &key, const QStringList &value) { set(key, Value(value)); }
    // Sets several values with one write of the file.
    void setMany(const std::map<QString, Value> &values);
    void remove(const QString &key);
    // One write of the file: sets values, sets kept entries as they stand, removes keys.
    void apply(const Entries &set, const QStringList &remove = {});

    // What went wrong when the file was read, for the user (empty: nothing). A file that is
    // not a JSON object is set aside under a name with the time and the store starts empty.
    QString loadProblem() const;

    // Every entry, in the store's key order.
    std::map<QString, Value> entries() const;
    QStringList keys() const;

    // Reads the file again (after another process or a restore changed it).
    void reload();

private:
    void loadLocked() const;
    void saveLocked(const std::map<QString, Value> &values, const std::map<QString, Json> &kept) const;

    QString m_filePath;
    mutable std::mutex m_mutex;
    mutable bool m_loaded = false;
    mutable std::map<QString, Value> m_values;
    mutable std::map<QString, Json> m_kept;
    mutable QString m_loadProblem;
};
