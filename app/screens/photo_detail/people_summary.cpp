/*
 * Formats the heading of the summary and finds a picture for an entry. Unlike
 * people_identity::faceForEntry, the search passes over a matching face whose thumbnail file is
 * missing and goes on to the next.
 */
#include "screens/photo_detail/people_summary.h"

#include <QFileInfo>

namespace people_summary {

QString heading(int count)
{
    return QStringLiteral("People (") + QString::number(count) + QLatin1Char(')');
}

std::optional<QString> faceThumbnail(const PersonIdentityLabel &entry, const PeopleIdentityInputs &inputs,
                                     const std::function<bool(const QString &)> &fileExists)
{
    const QString wanted = entry.name.toLower();
    const auto matches = [&](const DetectedFaceRecord &face) {
        if (face.personName.trimmed().toLower() == wanted)
            return true;
        // The entry's id is tested first, because for a plain name an unresolved face would
        // otherwise match as nullopt against nullopt.
        return entry.familyPersonId
               && people_identity::familyIdForName(face.personName, inputs.personAliases, inputs.familyPeople)
                      == entry.familyPersonId;
    };
    const auto exists = [&](const QString &path) {
        // An empty path is rejected before either check; without a supplied function the disk is
        // asked.
        return !path.isEmpty() && (fileExists ? fileExists(path) : QFileInfo::exists(path));
    };
    for (const QList<DetectedFaceRecord> *faces : {&inputs.namedFaces, &inputs.allConfirmedFaces}) {
        for (const DetectedFaceRecord &face : *faces) {
            if (matches(face) && exists(face.thumbnailPath))
                return face.thumbnailPath;
        }
    }
    return std::nullopt;
}

} // namespace people_summary
