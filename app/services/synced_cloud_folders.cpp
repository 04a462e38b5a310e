/*
 * Finds the folders that cloud sync programs keep on this computer and turns a chosen folder into
 * a connected-source row. Detection builds a list of candidate paths, which collect() tests,
 * merges and sorts; that list is then matched with the loaded photo sources by path overlap to
 * decide what a provider is connected to. Rows for new and existing sources are built in one
 * place, so the same provider and folder give the same id either way. No state is kept between
 * calls and nothing is stored here: callers pass in the detected folders and the rows.
 */
#include "services/synced_cloud_folders.h"

#include "core/json.h"
#include "core/win_path.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace synced_cloud_folders {

namespace {

// A path still to be tested; it may be blank, as when an environment variable is not set.
struct Candidate {
    QString provider;
    QString label;
    QString path;
};

// Puts a backslash between the parts whatever the platform, unless the folder already ends in
// either kind of slash: "C:\Users\a" and "My Drive" give "C:\Users\a\My Drive". A blank folder
// would give "\My Drive", so the caller must rule that out first.
QString joinWindows(const QString &folder, const QString &name)
{
    QString base = folder.trimmed();
    if (!base.endsWith(QLatin1Char('\\')) && !base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('\\');
    return base + name;
}

// Tests each candidate, merges those naming the same folder of a provider (the later label
// wins, at the earlier one's place) and sorts by provider and label, keeping the order found
// among equals.
QList<DetectedCloudFolder> collect(const QList<Candidate> &candidates, const FolderExists &exists)
{
    // The two lists run in parallel: an index found in identities is used on found, so an entry
    // must be added to both or to neither.
    QList<DetectedCloudFolder> found;
    QStringList identities;
    for (const Candidate &candidate : candidates) {
        const QString path = candidate.path.trimmed();
        // The blank test comes first, so exists() is not asked about an empty path.
        if (path.isEmpty() || !exists(path))
            continue;
        // Only letter case and outer spaces are evened out here; "C:\X" and "C:/X" count as two
        // folders.
        const QString identity = candidate.provider.toLower() + QLatin1Char('|') + path.toLower();
        const qsizetype at = identities.indexOf(identity);
        if (at >= 0) {
            // Only the label changes; the path keeps its earlier spelling. If OneDrive and
            // OneDriveCommercial name the same folder, one entry remains, labelled "OneDrive Work
            // or School".
            found[at].label = candidate.label;
            continue;
        }
        identities.append(identity);
        found.append({candidate.provider, candidate.label, path});
    }
    // The sort must be stable because several drives can carry the same "Google Drive - My Drive"
    // label; with D: and E: both found, D: stays first.
    std::stable_sort(found.begin(), found.end(), [](const DetectedCloudFolder &a, const DetectedCloudFolder &b) {
        return QString(a.provider + a.label) < QString(b.provider + b.label);
    });
    return found;
}

// Builds an object whose members are all true, in the order given. The extra flag goes in right
// after the second one, so with fewer than two flags it is not written.
QString jsonText(std::initializer_list<const char *> flags, const char *extraAfterSecond = nullptr)
{
    OrderedJson object = OrderedJson::object();
    int index = 0;
    for (const char *flag : flags) {
        object[flag] = true;
        if (++index == 2 && extraAfterSecond)
            object[extraAfterSecond] = true;
    }
    return QString::fromStdString(object.dump());
}

} // namespace

QList<DetectedCloudFolder> detectWindows(const Environment &environment, const FolderExists &exists)
{
    const QString oneDrive = QString::fromLatin1(kOneDriveKey);
    const QString googleDrive = QString::fromLatin1(kGoogleDriveKey);
    const QString myDrive = QStringLiteral("Google Drive - My Drive");
    // The order matters when paths coincide: the general OneDrive variable comes first so that the
    // more specific label of a later one replaces it.
    QList<Candidate> candidates{
        {oneDrive, QStringLiteral("OneDrive"), environment(QStringLiteral("OneDrive"))},
        {oneDrive, QStringLiteral("OneDrive Personal"), environment(QStringLiteral("OneDriveConsumer"))},
        {oneDrive, QStringLiteral("OneDrive Work or School"), environment(QStringLiteral("OneDriveCommercial"))},
    };
    const QString profile = environment(QStringLiteral("USERPROFILE")).trimmed();
    if (!profile.isEmpty()) {
        candidates.append(
            {googleDrive, QStringLiteral("Google Drive"), joinWindows(profile, QStringLiteral("Google Drive"))});
        candidates.append({googleDrive, myDrive, joinWindows(profile, QStringLiteral("My Drive"))});
    }
    // Tries 23 drive letters, each costing one call of exists(); A to C are left out.
    for (char16_t letter = u'D'; letter <= u'Z'; ++letter)
        candidates.append({googleDrive, myDrive, QString(QChar(letter)) + QStringLiteral(":\\My Drive")});
    return collect(candidates, exists);
}

QList<DetectedCloudFolder> detectInHome(const QString &homeFolder, const FolderExists &exists)
{
    // With a blank home the paths below would be relative to the current directory.
    if (homeFolder.trimmed().isEmpty())
        return {};
    const QDir home(QFileInfo(homeFolder.trimmed()).absoluteFilePath());
    const QString oneDrive = QString::fromLatin1(kOneDriveKey);
    const QString googleDrive = QString::fromLatin1(kGoogleDriveKey);
    // "Google Drive" and "GoogleDrive" share a label but are different paths, so both are listed
    // if both exist; merging goes by path, not by label.
    const QList<Candidate> candidates{
        {oneDrive, QStringLiteral("OneDrive"), home.filePath(QStringLiteral("OneDrive"))},
        {googleDrive, QStringLiteral("Google Drive"), home.filePath(QStringLiteral("Google Drive"))},
        {googleDrive, QStringLiteral("Google Drive"), home.filePath(QStringLiteral("GoogleDrive"))},
        {googleDrive, QStringLiteral("Google Drive - My Drive"), home.filePath(QStringLiteral("My Drive"))},
    };
    return collect(candidates, exists);
}

QList<DetectedCloudFolder> detectOnThisComputer()
{
    // A plain file of that name is rejected, while a symbolic link to a folder is accepted.
    const FolderExists isFolder = [](const QString &path) { return QFileInfo(path).isDir(); };
#ifdef Q_OS_WIN
    // An unset variable reads as an empty string, which the detection drops as a blank candidate.
    return detectWindows([](const QString &name) { return qEnvironmentVariable(name.toLatin1().constData()); },
                         isFolder);
#else
    return detectInHome(QDir::homePath(), isFolder);
#endif
}

// The provider is compared exactly, letter case included, so pass the key constants.
QList<DetectedCloudFolder> detectedFor(const QList<DetectedCloudFolder> &detected, const QString &provider)
{
    QList<DetectedCloudFolder> result;
    for (const DetectedCloudFolder &folder : detected)
        if (folder.provider == provider)
            result.append(folder);
    return result;
}

// The result becomes part of source ids, so any change to the constants or to the order of the two
// steps would give a folder a different id. The multiplication wraps modulo 2^64, which is well
// defined for unsigned numbers.
quint64 stableHash(const QString &text)
{
    quint64 hash = 14695981039346656037ULL;
    for (const char byte : text.toUtf8()) {
        // Going through quint8 keeps bytes above 127 from being sign-extended where char is
        // signed, which would change the upper bits of the hash.
        hash ^= quint64(quint8(byte));
        hash *= 1099511628211ULL;
    }
    return hash;
}

// The folder is normalised before hashing, so spellings that normalise alike share an id; the
// provider is part of the id, so two providers on one folder get separate ones.
QString connectionSourceId(const QString &provider, const QString &folder)
{
    return QStringLiteral("%1_local_%2").arg(provider, QString::number(stableHash(win_path::normalized(folder))));
}

QString newSourceCapabilitiesJson()
{
    return jsonText({"local_folder", "photo_source", "backup_destination"});
}

// The extra member lands between "photo_source" and "backup_destination".
QString existingSourceCapabilitiesJson()
{
    return jsonText({"local_folder", "photo_source", "backup_destination"}, "existing_source");
}

namespace {

// The id depends only on provider and root path; another display name or other capabilities for
// the same folder keep the id. Fields not set here keep their defaults.
ConnectedSourceFields connectionRow(const QString &provider, const QString &displayName, const QString &rootPath,
                                    const QString &capabilities)
{
    ConnectedSourceFields row;
    row.sourceId = connectionSourceId(provider, rootPath);
    row.providerType = provider;
    row.displayName = displayName;
    row.connectionStatus = QStringLiteral("connected");
    row.capabilitiesJson = capabilities;
    row.rootPath = rootPath;
    return row;
}

} // namespace

ConnectedSourceFields newSourceConnection(const QString &provider, const QString &label, const QString &folder)
{
    return connectionRow(provider, label, folder, newSourceCapabilitiesJson());
}

ConnectedSourceFields existingSourceConnection(const QString &provider, const QString &sourceDisplayName,
                                               const QString &sourceRootPath)
{
    // Trimming serves only the blank test; a name that has text is passed on with its spaces.
    const QString name = sourceDisplayName.trimmed().isEmpty() ? QStringLiteral("Existing Photo Source")
                                                               : sourceDisplayName;
    return connectionRow(provider, name, sourceRootPath, existingSourceCapabilitiesJson());
}

QString newPhotoSourceName(const QString &title)
{
    return title + QStringLiteral(" • Windows synced");
}

std::optional<SqlRow> existingPhotoSourceForProvider(const QString &provider,
                                                     const QList<DetectedCloudFolder> &detected,
                                                     const SqlRows &photoSources)
{
    const QList<DetectedCloudFolder> folders = detectedFor(detected, provider);
    if (folders.isEmpty())
        return std::nullopt;
    // Sources form the outer loop, so the order of the rows decides which one wins, not the order
    // of the detected folders.
    for (const SqlRow &source : photoSources) {
        const QString root = source.text(u"root_path");
        if (root.trimmed().isEmpty())
            continue;
        for (const DetectedCloudFolder &folder : folders)
            if (win_path::overlaps(folder.path, root))
                return source;
    }
    return std::nullopt;
}

std::optional<CloudConnection> connectedCloud(const QString &provider, const QList<DetectedCloudFolder> &detected,
                                              const SqlRows &photoSources, const SqlRows &connectedSources)
{
    // A photo source overlapping a detected folder takes precedence over any stored row. Its
    // sourceId stays empty and its status is set to "connected" without looking at
    // connectedSources.
    if (const std::optional<SqlRow> source = existingPhotoSourceForProvider(provider, detected, photoSources)) {
        CloudConnection connection;
        connection.providerType = provider;
        connection.displayName = source->text(u"display_name");
        connection.rootPath = source->text(u"root_path");
        connection.connectionStatus = QStringLiteral("connected");
        connection.existingPhotoSource = true;
        return connection;
    }
    for (const SqlRow &row : connectedSources) {
        // Rows with another status are passed over, so a disconnected row does not hide a
        // connected one further down.
        if (row.text(u"provider_type") != provider || row.text(u"connection_status") != QLatin1String("connected"))
            continue;
        CloudConnection connection;
        connection.sourceId = row.text(u"source_id");
        connection.providerType = provider;
        connection.displayName = row.text(u"display_name");
        connection.rootPath = row.text(u"root_path");
        connection.connectionStatus = row.text(u"connection_status");
        return connection;
    }
    return std::nullopt;
}

std::optional<SqlRow> overlappingPhotoSource(const QString &folder, const SqlRows &photoSources)
{
    // Sources without a root path are skipped before the overlap test; the first match in row
    // order is returned.
    for (const SqlRow &source : photoSources) {
        const QString root = source.text(u"root_path");
        if (!root.trimmed().isEmpty() && win_path::overlaps(root, folder))
            return source;
    }
    return std::nullopt;
}

} // namespace synced_cloud_folders
