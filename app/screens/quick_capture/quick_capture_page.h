#pragma once

#include "screens/common/image_picker.h"
#include "screens/quick_capture/quick_capture_state.h"

#include <QDialog>
#include <QWidget>

#include <functional>
#include <optional>

class FlowGrid;
class QLabel;
class QPushButton;

// The shell's callbacks of the quick capture page.
struct QuickCaptureCallbacks {
    std::function<void()> onOpenPhotos;
    std::function<void(const QString &imagePath)> onSportsCardImageChosen;
    std::function<void()> onOpenCoins;
    std::function<void()> onOpenDocuments;
};

// The quick capture page: choose a collection, then how to add to it, and hand over to
// the screen that handles that collection. Adds nothing to the catalog by itself.
class QuickCapturePage : public QWidget {
    Q_OBJECT

public:
    // Opens the editor of a new antique or valuable with initial images, as a route.
    using EditorOpener = std::function<void(QWidget *page, const QStringList &imagePaths)>;

    explicit QuickCapturePage(QuickCaptureCallbacks callbacks, QWidget *parent = nullptr);

    void setImagePicker(ImagePicker picker) { m_pickImage = std::move(picker); }
    void setAntiqueEditorOpener(EditorOpener opener) { m_openAntiqueEditor = std::move(opener); }
    void setValuableEditorOpener(EditorOpener opener) { m_openValuableEditor = std::move(opener); }

    QuickCaptureState &state() { return m_state; }
    // "Choose Files": hands over by the selected collection.
    void chooseFiles();

private:
    void refresh();
    void relayoutCollections(int width);
    QStringList pickImages();
    void chooseSportsCardImage();
    void openEditor(const EditorOpener &opener, const QString &what);

    QuickCaptureCallbacks m_callbacks;
    QuickCaptureState m_state;
    ImagePicker m_pickImage;
    EditorOpener m_openAntiqueEditor;
    EditorOpener m_openValuableEditor;
    FlowGrid *m_collections = nullptr;
    QList<QWidget *> m_collectionTiles;
    QList<QWidget *> m_actionTiles;
    QLabel *m_selectionLine = nullptr;
    QLabel *m_workflowNote = nullptr;
};

// The card image dialog: choose a photo or scan of the card, then go on to the card list.
class SportsCardImageDialog : public QDialog {
    Q_OBJECT

public:
    SportsCardImageDialog(ImagePicker picker, QWidget *parent = nullptr);

    const SportsCardImageChoice &choice() const { return m_choice; }
    void chooseImage();

private:
    ImagePicker m_pickImage;
    SportsCardImageChoice m_choice;
    QLabel *m_chosen = nullptr;
    QPushButton *m_select = nullptr;
};
