#pragma once

#include "models/detected_face_record.h"
#include "screens/people/people_identity.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The "Never Identifiable" tab of the Identify Faces screen: the faces marked never to be
// identified, naming one through the identity dialog's answer, or returning it to the
// faces to identify. UI thread; catalog work on worker threads capturing values only.
class UnknownFacesState : public QObject {
    Q_OBJECT

public:
    // Writes an identity choice for one face (on a worker thread): the identity dialog's
    // own apply step, handed in by the screen.
    using ApplyIdentity = std::function<void(const DetectedFaceRecord &face, const PersonIdentityChoice &choice)>;

    explicit UnknownFacesState(ApplyIdentity apply, QObject *parent = nullptr);

    void load();

    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<DetectedFaceRecord> &unknownFaces() const { return m_unknownFaces; }
    QStringList knownNames() const;
    QString headerLine() const;

    void identify(const DetectedFaceRecord &face, const PersonIdentityChoice &choice);
    void restore(const DetectedFaceRecord &face);

signals:
    void changed();
    void message(const QString &text, int milliseconds);

private:
    void removeFace(qint64 id);

    ApplyIdentity m_apply;
    bool m_loading = true;
    bool m_busy = false;
    std::optional<QString> m_error;
    QList<DetectedFaceRecord> m_unknownFaces;
    QList<DetectedFaceRecord> m_confirmedFaces;
};
