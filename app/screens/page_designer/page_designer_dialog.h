// The page designer: the free-form editor of one page design, as the book workspace's
// modal page editor ("Save book page" closes it with the edited design) or as the template
// studio shown as the body of a page of its own (its results go to the studio's records,
// never to the caller).
#pragma once

#include "core/json.h"
#include "page_designs/designed_page_renderer.h"

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QWidget;

namespace page_designer {

class DesignerCanvas;
class DesignerSidePanel;
class PageDesignerState;
struct StudioCall;

// Opens the page editor as a modal dialog over parent with the page's design, the book's
// photos whose files exist (with where their faces are) and whether the page is a design
// page. The result is a deep copy of the edited design (its "items" a list), or nullopt when
// it is closed without saving.
std::optional<OrderedJson> runPageDesigner(QWidget *parent, const OrderedJson &design, const QStringList &photoPaths,
                                           bool isDesignPage, const page_designs::DesignFaceFocus &faceFocus = {});
// The designer in studio mode, as the body of a page: an empty design, no photos. Its
// "Cancel / Close" emits PageDesignerDialog::closeRequested, which the page that holds it
// answers by closing itself.
QWidget *createTemplateStudio(QWidget *parent);

class PageDesignerDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 1050;
    static constexpr int kHeight = 740;
    // The smallest body of the studio's page.
    static constexpr int kStudioMinimumWidth = 900;
    static constexpr int kStudioMinimumHeight = 480;

    PageDesignerDialog(const OrderedJson &design, const QStringList &photoPaths, bool isDesignPage, bool templateStudio,
                       QWidget *parent = nullptr);
    ~PageDesignerDialog() override;

    PageDesignerState *state() const { return m_state; }
    DesignerCanvas *canvas() const { return m_canvas; }
    QScrollArea *canvasArea() const { return m_canvasArea; }
    DesignerSidePanel *sidePanel() const { return m_panel; }
    // The design "Save book page" closed the dialog with.
    const std::optional<OrderedJson> &savedDesign() const { return m_saved; }
    // False once the designer has closed (checked after every wait).
    bool stillOpen() const { return m_open; }

    // The waits of the designer, replaceable in tests: "Check artwork after resizing"
    // (true: "Change size") and the photo picker (the chosen path).
    std::function<bool(QWidget *parent)> confirmFormatChange;
    std::function<std::optional<QString>(QWidget *parent, const QStringList &paths)> choosePhoto;

    // The controls' actions (the buttons call these).
    void chooseFormat(const QString &format);
    void addPhotoFromPicker();
    void replaceSelectedPhoto();
    void saveCurrentPage();
    void cancelOrClose();

signals:
    // "Cancel / Close" in the studio: the page holding the designer closes.
    void closeRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
    // Escape and "Cancel / Close": the studio shown as a page's body asks that page to close.
    void reject() override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    QWidget *buildSaveRow();
    void refresh();
    void runHook(const std::function<void(StudioCall &)> &hook);
    void showMessage(const QString &text, int milliseconds = 4000);

    PageDesignerState *m_state = nullptr;
    bool m_open = true;
    bool m_shownOnce = false;
    std::optional<OrderedJson> m_saved;

    QLabel *m_title = nullptr;
    QPushButton *m_preview = nullptr;
    QPushButton *m_browse = nullptr;
    QPushButton *m_drawSlot = nullptr;
    QPushButton *m_addText = nullptr;
    QPushButton *m_addPhoto = nullptr;
    QPushButton *m_loadLayout = nullptr;
    QPushButton *m_applySlots = nullptr;
    QPushButton *m_duplicate = nullptr;
    QPushButton *m_savePreset = nullptr;
    QPushButton *m_loadPreset = nullptr;
    QWidget *m_studioBar = nullptr;
    QPushButton *m_panChip = nullptr;
    QPushButton *m_zoomOut = nullptr;
    QLabel *m_zoomText = nullptr;
    QPushButton *m_zoomIn = nullptr;
    QPushButton *m_fit = nullptr;
    QLabel *m_layoutLabel = nullptr;
    QPushButton *m_snapChip = nullptr;
    QPushButton *m_calibrate = nullptr;
    QPushButton *m_saveBook = nullptr;
    QScrollArea *m_canvasArea = nullptr;
    DesignerCanvas *m_canvas = nullptr;
    DesignerSidePanel *m_panel = nullptr;
};

} // namespace page_designer
