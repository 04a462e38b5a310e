#include "core/preferences.h"

#include "core/diagnostics.h"
#include "core/errors.h"
#include "core/json.h"
#include "core/paths.h"
#include "core/standard_folders.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <memory>

namespace {

std::mutex g_instanceMutex;
std::unique_ptr<PreferencesStore> g_instance;

std::optional<PreferencesStore::Value> fromJson(const Json &value)
{
    if (value.is_string())
        return PreferencesStore::Value(QString::fromStdString(value.get<std::string>()));
    if (value.is_boolean())
        return PreferencesStore::Value(value.get<bool>());
    if (value.is_number_integer())
        return PreferencesStore::Value(qint64(value.get<std::int64_t>()));
    if (value.is_number_float())
        return PreferencesStore::Value(value.get<double>());
    if (value.is_array()) {
        QStringList list;
        for (const Json &item : value) {
            if (!item.is_string())
                return std::nullopt;
            list.append(QString::fromStdString(item.get<std::string>()));
        }
        return PreferencesStore::Value(list);
    }
    return std::nullopt;
}

Json toJson(const PreferencesStore::Value &value)
{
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
        g_instance = std::make_unique<PreferencesStore>(
            paths::join(StandardFolders::configuration(), QStringLiteral("preferences.json")));
    }
    return *g_instance;
}

void PreferencesStore::resetInstanceForTesting()
{
    std::lock_guard lock(g_instanceMutex);
    g_instance.reset();
}

PreferencesStore::PreferencesStore(QString filePath) : m_filePath(std::move(filePath)) {}

void PreferencesStore::loadLocked() const
{
    if (m_loaded)
        return;
    m_values.clear();
    QFile file(m_filePath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw StateError(QStringLiteral("The preferences file %1 could not be read.").arg(m_filePath));
        const QByteArray bytes = file.readAll();
        Json root = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
        if (root.is_discarded() || !root.is_object()) {
            diagnostics::print(QStringLiteral("PREFERENCES"),
                               QStringLiteral("%1 is not a JSON object; it is kept as %1.invalid and "
                                              "the preferences start empty.")
                                   .arg(m_filePath));
            file.close();
            QFile::remove(m_filePath + QLatin1String(".invalid"));
            QFile::copy(m_filePath, m_filePath + QLatin1String(".invalid"));
        } else {
            for (auto it = root.begin(); it != root.end(); ++it) {
                if (auto value = fromJson(it.value()))
                    m_values.emplace(QString::fromStdString(it.key()), std::move(*value));
            }
        }
    }
    m_loaded = true;
}

void PreferencesStore::saveLocked(const std::map<QString, Value> &values) const
{
    Json root = Json::object();
    for (const auto &[key, value] : values)
        root[key.toStdString()] = toJson(value);
    const std::string text = root.dump(2);
    paths::ensureFolder(QFileInfo(m_filePath).absolutePath());
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        throw StateError(QStringLiteral("The preferences file %1 could not be written: %2")
                             .arg(m_filePath, file.errorString()));
    }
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

bool PreferencesStore::contains(const QString &key) const
{
    return value(key).has_value();
}

std::optional<QString> PreferencesStore::getString(const QString &key) const { return typed<QString>(value(key)); }
std::optional<bool> PreferencesStore::getBool(const QString &key) const { return typed<bool>(value(key)); }
std::optional<qint64> PreferencesStore::getInt(const QString &key) const { return typed<qint64>(value(key)); }
std::optional<double> PreferencesStore::getDouble(const QString &key) const { return typed<double>(value(key)); }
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
    if (values.empty())
        return;
    for (const auto &entry : values) {
        if (entry.first.isEmpty())
            throw ArgumentError(QStringLiteral("key: a preference needs a key"));
    }
    std::lock_guard lock(m_mutex);
    loadLocked();
    std::map<QString, Value> next = m_values;
    for (const auto &[key, value] : values)
        next.insert_or_assign(key, value);
    saveLocked(next);
    m_values = std::move(next);
}

void PreferencesStore::remove(const QString &key)
{
    std::lock_guard lock(m_mutex);
    loadLocked();
    if (m_values.find(key) == m_values.end())
        return;
    std::map<QString, Value> next = m_values;
    next.erase(key);
    saveLocked(next);
    m_values = std::move(next);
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
    std::lock_guard lock(m_mutex);
    m_loaded = false;
    loadLocked();
}
