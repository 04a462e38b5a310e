/*
 * Keeps typed preferences in memory and mirrors them to one JSON file. Public calls take the
 * store's mutex and load the file through loadLocked() before they touch the data. Entries live in
 * two maps, one for typed values and one for raw JSON that has no typed form, and a key is in at
 * most one of them. The setters and remove() all end in apply(), which writes the file first and
 * changes the maps only after that write succeeded.
 */
#include "core/preferences.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/standard_folders.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <QDateTime>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int kMaxNesting = 64;

// Guards the creation and reset of the instance only; the contents of a store are guarded by its
// own mutex.
std::mutex g_instanceMutex;
std::unique_ptr<PreferencesStore> g_instance;

// An empty result means that the entry has no typed form; readEntries then keeps its raw JSON.
std::optional<PreferencesStore::Value> fromJson(const Json &value, PreferencesStore::Reading reading)
{
    if (value.is_string())
        return PreferencesStore::Value(QString::fromStdString(value.get<std::string>()));
    if (value.is_boolean())
        return PreferencesStore::Value(value.get<bool>());
    // The parser stores integers from zero up as unsigned, and is_number_integer() is true for
    // those too, so this test has to come first. 9223372036854775808, one past the largest qint64,
    // gives no value, while 9223372036854775807 still fits.
    if (value.is_number_unsigned()) {
        // Past the signed range the value would change; it is kept as it stands instead.
        if (value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return PreferencesStore::Value(qint64(value.get<std::uint64_t>()));
    }
    if (value.is_number_integer())
        return PreferencesStore::Value(qint64(value.get<std::int64_t>()));
    if (value.is_number_float())
        return PreferencesStore::Value(value.get<double>());
    if (value.is_array()) {
        // ["a", 1] becomes the texts "a" and "1" when Lenient; when Exact, the one number makes
        // the whole list a kept entry. An empty array is an empty list in both.
        QStringList list;
        for (const Json &item : value) {
            if (item.is_string())
                list.append(QString::fromStdString(item.get<std::string>()));
            else if (reading == PreferencesStore::Reading::Lenient)
                list.append(QString::fromStdString(item.dump()));
            else
                return std::nullopt;
        }
        return PreferencesStore::Value(list);
    }
    return std::nullopt;
}

Json toJson(const PreferencesStore::Value &value)
{
    // Each type is written so that it reads back as the same type: a double of 3 is written as 3.0
    // and stays a double, where a plain 3 would come back as an integer.
    return std::visit(
        [](const auto &v) -> Json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return v.toStdString();
            else if constexpr (std::is_same_v<T, QStringList>) {
                Json list = Json::array();
                for (const QString &s : v)
                    list.push_back(s.toStdString());
                return list;
            } else if constexpr (std::is_same_v<T, qint64>)
                return std::int64_t(v);
            else
                return v;
        },
        value);
}

// Types must match exactly and nothing is converted: a stored integer 3 is found by getInt, while
// getDouble returns nullopt.
template <typename T>
std::optional<T> typed(const std::optional<PreferencesStore::Value> &value)
{
    if (!value)
        return std::nullopt;
    if (const T *v = std::get_if<T>(&*value))
        return *v;
    return std::nullopt;
}

} // namespace

PreferencesStore &PreferencesStore::instance()
{
    std::lock_guard lock(g_instanceMutex);
    if (!g_instance) {
        try {
            // The constructor only stores the path. The file is read at the first use, so errors
            // in reading it surface there and not here.
            g_instance = std::make_unique<PreferencesStore>(
                paths::join(StandardFolders::configuration(), QStringLiteral("preferences.json")));
        } catch (const StateError &error) {
            // No usable configuration folder: the preferences live in memory for this run,
            // and nothing is written to another folder in its place.
            g_instance = std::make_unique<PreferencesStore>(QString());
            g_instance->m_loadProblem = QStringLiteral("Your preferences cannot be kept: %1 "
                                                       "Changes made now last until Keldmark Veyra closes.")
                                            .arg(errorText(error));
            diagnostics::print(QStringLiteral("PREFERENCES"), g_instance->m_loadProblem);
        }
    }
    return *g_instance;
}

void PreferencesStore::resetInstanceForTesting()
{
    // The reset destroys the store, so references that instance() returned earlier must not be
    // used afterwards.
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

PreferencesStore::PreferencesStore(QString filePath) : m_filePath(std::move(filePath)) {}

PreferencesStore::Entries PreferencesStore::readEntries(const QByteArray &text, Reading reading)
{
    // A value is a text, a number, a truth value or a list; kept values of other programs
    // nest a little further. Far deeper nesting is no preferences file of ours and would
    // take the program down when copied or written, so it is unreadable.
    if (json::nestsDeeperThan(std::string_view(text.constData(), size_t(text.size())), kMaxNesting))
        throw FormatError(QStringLiteral("The preferences nest too deeply."));
    // With exceptions switched off, the parser reports bad text as a discarded value, and both
    // failures become the one FormatError that loadLocked() handles.
    Json root = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw FormatError(QStringLiteral("The preferences are not a JSON object."));
    Entries entries;
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // apply() refuses empty keys, so none is taken in from a file either.
        if (key.isEmpty())
            continue;
        if (auto value = fromJson(it.value(), reading))
            entries.values.emplace(key, std::move(*value));
        else
            entries.kept.emplace(key, it.value());
    }
    return entries;
}

// The caller holds m_mutex. Const getters load on demand, which is why the fields changed here are
// mutable. m_loaded is set last: if the file cannot be opened or set aside, the exception leaves
// it false, so the next call tries again and apply() never gets as far as writing over a file that
// was not read.
void PreferencesStore::loadLocked() const
{
    if (m_loaded)
        return;
    m_values.clear();
    m_kept.clear();
    QFile file(m_filePath);
    if (!m_filePath.isEmpty() && file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("The preferences file %1 could not be read.").arg(m_filePath));
        const QByteArray bytes = file.readAll();
        file.close();
        try {
            Entries entries = readEntries(bytes, Reading::Exact);
            m_values = std::move(entries.values);
            m_kept = std::move(entries.kept);
        } catch (const FormatError &) {
            // Every broken file is kept under its own name, so an earlier one is never lost.
            const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
            QString aside = m_filePath + QStringLiteral(".invalid-") + stamp;
            // Two broken files within one millisecond would share a stamp; the second then gets
            // "-2" at its end, the next "-3".
            for (int n = 2; QFileInfo::exists(aside); ++n)
                aside = m_filePath + QStringLiteral(".invalid-%1-%2").arg(stamp).arg(n);
            if (!QFile::rename(m_filePath, aside))
                throw StateError(QStringLiteral("The preferences file %1 could not be read and could "
                                                "not be set aside.")
                                     .arg(m_filePath));
            m_loadProblem = QStringLiteral("Your preferences could not be read, so Keldmark Veyra "
                                           "started with new ones. The unreadable file was kept as %1.")
                                .arg(aside);
            diagnostics::print(QStringLiteral("PREFERENCES"), m_loadProblem);
        }
    }
    m_loaded = true;
}

// The caller holds m_mutex. The maps come in as arguments because apply() passes its new state
// before the store has taken it over.
void PreferencesStore::saveLocked(const std::map<QString, Value> &values, const std::map<QString, Json> &kept) const
{
    Json root = Json::object();
    for (const auto &[key, value] : kept)
        root[key.toStdString()] = value;
    for (const auto &[key, value] : values)
        root[key.toStdString()] = toJson(value);
    const std::string text = root.dump(2);
    if (m_filePath.isEmpty())
        return; // kept in memory only (see instance())
    paths::ensureFolder(QFileInfo(m_filePath).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place of the old one in commit(). If any
    // step before that fails, the previous preferences file stays as it was.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size())
        || !file.commit()) {
        throw StateError(
            QStringLiteral("The preferences file %1 could not be written: %2").arg(m_filePath, file.errorString()));
    }
}

// Loads first, so that a problem with the file is reported even when no value has been asked for
// yet.
QString PreferencesStore::loadProblem() const
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    return m_loadProblem;
}

std::optional<PreferencesStore::Value> PreferencesStore::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

// Sees typed values only: a key whose entry is kept as raw JSON, such as null, counts as absent.
bool PreferencesStore::contains(const QString &key) const
{
    return value(key).has_value();
}

std::optional<QString> PreferencesStore::getString(const QString &key) const
{
    return typed<QString>(value(key));
}
std::optional<bool> PreferencesStore::getBool(const QString &key) const
{
    return typed<bool>(value(key));
}
std::optional<qint64> PreferencesStore::getInt(const QString &key) const
{
    return typed<qint64>(value(key));
}
std::optional<double> PreferencesStore::getDouble(const QString &key) const
{
    return typed<double>(value(key));
}
std::optional<QStringList> PreferencesStore::getStringList(const QString &key) const
{
    return typed<QStringList>(value(key));
}

void PreferencesStore::set(const QString &key, const Value &value)
{
    setMany({{key, value}});
}

void PreferencesStore::setMany(const std::map<QString, Value> &values)
{
    apply({values, {}});
}

void PreferencesStore::remove(const QString &key)
{
    apply({}, {key});
}

// Removals come first, then typed values, then kept entries, so a key that is both removed and set
// ends up set, and one given in both maps ends up kept. The arguments are checked before the lock
// is taken, so a bad entry rejects the whole call with nothing changed.
void PreferencesStore::apply(const Entries &set, const QStringList &remove)
{
    auto check = [](const QString &key) {
        if (key.isEmpty())
            throw ArgumentError(QStringLiteral("key: a preference needs a key"));
    };
    for (const auto &[key, value] : set.values) {
        check(key);
        // JSON has no form for NaN or infinity. The library would write null, and the setting
        // would come back as a kept entry without a value.
        if (const double *real = std::get_if<double>(&value); real && !std::isfinite(*real)) {
            throw ArgumentError(
                QStringLiteral("%1: the preferences cannot store the number %2").arg(key, QString::number(*real)));
        }
    }
    for (const auto &entry : set.kept)
        check(entry.first);
    std::lock_guard lock(m_mutex);
    loadLocked();
    // Work goes on in copies, so a failed write leaves memory and file in agreement.
    std::map<QString, Value> nextValues = m_values;
    std::map<QString, Json> nextKept = m_kept;
    bool changed = false;
    // The erase calls stand before "|| changed" on purpose: the other way round, the first hit
    // would short-circuit the removal of the remaining keys.
    for (const QString &key : remove)
        changed = (nextValues.erase(key) + nextKept.erase(key) > 0) || changed;
    for (const auto &[key, value] : set.values) {
        nextKept.erase(key);
        nextValues.insert_or_assign(key, value);
        changed = true;
    }
    // Each set erases the key from the other map, which keeps it in only one of them.
    for (const auto &[key, value] : set.kept) {
        nextValues.erase(key);
        nextKept.insert_or_assign(key, value);
        changed = true;
    }
    // Removing absent keys writes nothing. Setting a key counts as a change even when the value is
    // the same as before.
    if (!changed)
        return;
    saveLocked(nextValues, nextKept);
    m_values = std::move(nextValues);
    m_kept = std::move(nextKept);
}

std::map<QString, PreferencesStore::Value> PreferencesStore::entries() const
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    return m_values;
}

QStringList PreferencesStore::keys() const
{
    QStringList result;
    for (const auto &entry : entries())
        result.append(entry.first);
    return result;
}

void PreferencesStore::reload()
{
    // The lock is held across the whole reload, so other threads see the old entries or the new
    // ones, never the emptied maps in between. If loading throws, the next call loads again.
    std::lock_guard lock(m_mutex);
    m_loaded = false;
    loadLocked();
}
