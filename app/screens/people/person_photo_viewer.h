#pragma once

#include "models/cofra_photo.h"
#include "models/detected_face_record.h"

#include <QDialog>
#include <QPointer>

class KnownPeopleScreen;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The People screen's full-photo viewer: pages through a list of photos with buttons and
// the arrow keys, lists the shown photo's confirmed faces (Change, Unidentify) and its
// catalog record, whose people can be taken off the photo.
class PersonPhotoViewer : public QDialog {
    Q_OBJECT

public:
    PersonPhotoViewer(KnownPeopleScreen *screen, const QString &personName, const QList<CofraPhoto> &photos, int index,
                      QWidget *parent = nullptr);

    int index() const { return m_index; }
    void previousPhoto();
    void nextPhoto();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void redraw();
    void showFaces(const QList<DetectedFaceRecord> &faces);
    void changeName(const DetectedFaceRecord &face);
    void markUnidentified(const DetectedFaceRecord &face);
    void removePersonFromPhoto(const QString &name);
    void showImage();

    QPointer<KnownPeopleScreen> m_screen;
    QString m_personName;
    QList<CofraPhoto> m_photos;
    int m_index = 0;
    QList<DetectedFaceRecord> m_namedFaces;
    QLabel *m_title = nullptr;
    QLabel *m_position = nullptr;
    QPushButton *m_previous = nullptr;
    QPushButton *m_next = nullptr;
    QLabel *m_image = nullptr;
    QVBoxLayout *m_panel = nullptr;
    int m_drawGeneration = 0;
};
