#pragma once

#include <QDialog>
#include <QStringList>

class HomeState;
class QLineEdit;

// "Edit My Veyra": the name and tagline fields, the avatar and the photo buttons. Closes
// with one outcome; the typed texts count only for Saved.
class HomeProfileDialog : public QDialog {
    Q_OBJECT

public:
    enum class Outcome { Cancelled, Saved, ChangePhoto, RemovePhoto };

    explicit HomeProfileDialog(const HomeState &state, QWidget *parent = nullptr);

    Outcome outcome() const { return m_outcome; }
    QString name() const;
    QString tagline() const;
    QLineEdit *nameField() const { return m_name; }
    QLineEdit *taglineField() const { return m_tagline; }

private:
    void finish(Outcome outcome);

    QLineEdit *m_name = nullptr;
    QLineEdit *m_tagline = nullptr;
    Outcome m_outcome = Outcome::Cancelled;
};

// The photo source sheet at the bottom of the window: "From My Keldmark Photos", "Browse
// Computer" and, while a photo path is stored, "Remove Profile Photo". choice() is
// "keldmark", "computer", "remove", or empty when dismissed.
class ProfilePhotoSourceSheet : public QDialog {
    Q_OBJECT

public:
    ProfilePhotoSourceSheet(const QString &profileName, bool offerRemove, QWidget *parent = nullptr);
    const QString &choice() const { return m_choice; }
    void choose(const QString &choice);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_choice;
};

// The catalog photo picker: a grid of five columns of the profile person's photos.
// pickedPath() is the tapped photo; browseRequested() when "Browse Computer" closed it.
class KeldmarkPhotoPicker : public QDialog {
    Q_OBJECT

public:
    KeldmarkPhotoPicker(const QString &profileName, const QStringList &paths, QWidget *parent = nullptr);

    const QString &pickedPath() const { return m_picked; }
    bool browseRequested() const { return m_browse; }
    void pick(const QString &path);
    void browse();
    // "1 Keldmark photo found", "2 Keldmark photos found".
    static QString countLine(int count);

private:
    QString m_picked;
    bool m_browse = false;
};

// "No Keldmark Photos Found": Close, or Browse Computer (browseRequested()).
class NoKeldmarkPhotosDialog : public QDialog {
    Q_OBJECT

public:
    explicit NoKeldmarkPhotosDialog(const QString &profileName, QWidget *parent = nullptr);
    bool browseRequested() const { return m_browse; }
    void browse();

private:
    bool m_browse = false;
};
