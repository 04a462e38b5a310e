#pragma once

#include "models/detected_face_record.h"

#include <QStringList>

#include <algorithm>

// How the people screens order and collect names.
namespace people_names {

// Lower-case text first; names equal but for letter case keep a fixed order.
inline bool lowerLess(const QString &a, const QString &b)
{
    const QString la = a.toLower();
    const QString lb = b.toLower();
    return la != lb ? la < lb : a < b;
}

// The person names of the faces, trimmed, blanks dropped, each once, sorted ignoring case.
inline QStringList knownNames(const QList<DetectedFaceRecord> &faces)
{
    QStringList names;
    for (const DetectedFaceRecord &face : faces) {
        const QString name = face.personName.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

} // namespace people_names
