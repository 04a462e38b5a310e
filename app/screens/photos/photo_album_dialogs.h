#pragma once

#include "screens/photos/photo_albums.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;

// The album name dialog: the title, one outlined field "Album name" (hint "e.g. Marnie
// Softball") focused at once, "Cancel" and "Save". Save and Enter close it only with a
// non-empty trimmed name.
class PhotoAlbumNameDialog : public QDialog {
    Q_OBJECT
public:
    PhotoAlbumNameDialog(const QString &title, const QString &initialValue, QWidget *parent = nullptr);
    QString name() const;
    QLineEdit *field() const { return m_field; }
    void save();

private:
    QLineEdit *m_field = nullptr;
};

// "Add to Album": every album with its stored count, a divider and "Create New Album".
class PhotoAlbumChooser : public QDialog {
    Q_OBJECT
public:
    PhotoAlbumChooser(const QList<PhotoAlbumDialogs::Choice> &albums, QWidget *parent = nullptr);
    const std::optional<QString> &choice() const { return m_choice; }
    void choose(const QString &value);

private:
    std::optional<QString> m_choice;
};

// The albums' questions as the page's dialogs and message bar.
class PhotoAlbumDialogWidgets final : public PhotoAlbumDialogs {
public:
    explicit PhotoAlbumDialogWidgets(QWidget *page) : m_page(page) {}

    void promptAlbumName(const QString &title, const QString &initialValue,
                         std::function<void(std::optional<QString>)> done) override;
    void chooseAlbum(const QList<Choice> &albums, std::function<void(std::optional<QString>)> done) override;
    void confirmDeleteAlbum(const QString &name, std::function<void(bool)> done) override;
    void showPickingMessage(const QString &text, std::function<void()> cancel) override;

private:
    QPointer<QWidget> m_page;
};
