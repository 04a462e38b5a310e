#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

// The state of the quick capture page: which collection the user is adding to, and what
// "Choose Files" does for it. The page itself adds nothing to the catalog; it hands over
// to the screen that handles the collection. Lives on the UI thread.
class QuickCaptureState : public QObject {
    Q_OBJECT

public:
    enum class CollectionIcon { PhotoLibrary, Inventory, Diamond, Coin, Baseball, Document };
    struct Collection {
        CollectionIcon icon;
        QString name;
        QString note;
    };
    // What "Choose Files" leads to for the selected collection.
    enum class Handoff {
        Nothing,        // no collection selected
        AntiqueEditor,  // pick one image, then a new antique with it
        ValuableEditor, // pick one image, then a new valuable with it
        PhotosPage,
        SportsCardDialog, // the card image dialog, then the sports cards page
        CoinsPage,
        DocumentsPage,
    };

    static const QList<Collection> &collections();

    explicit QuickCaptureState(QObject *parent = nullptr);

    const std::optional<QString> &selectedCollection() const { return m_selected; }
    bool actionsEnabled() const { return m_selected.has_value(); }
    // Selects a collection of the list; there is no way back to no selection.
    void select(const QString &name);

    Handoff chooseFilesHandoff() const;
    // "Select a collection to continue." or "Adding to: <name>".
    QString selectionLine() const;

    // Collection tiles per row at a width (3 from 1050, 2 from 680, else 1) and one tile's width.
    static int collectionColumns(double width);
    static double collectionTileWidth(double width);
    // The message of the two camera tiles.
    static QString mobileMessage(const QString &feature);
    // The picker's answer as the page uses it: the path when it is not blank, else nothing.
    static QStringList pickedImages(const std::optional<QString> &path);

signals:
    void changed();

private:
    std::optional<QString> m_selected;
};

// The card image dialog: the chosen file (a later pick replaces it) and whether the
// matching-card step is allowed yet.
class SportsCardImageChoice {
public:
    void pick(const QStringList &picked);
    const std::optional<QString> &chosenPath() const { return m_path; }
    bool canSelectMatchingCard() const { return m_path.has_value(); }
    // The file name shown beside the check mark.
    QString fileName() const;
    // What the shell receives when the dialog closes with "Select Matching Card".
    static std::optional<QString> handedOver(const std::optional<QString> &result);

private:
    std::optional<QString> m_path;
};
