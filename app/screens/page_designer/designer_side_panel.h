// The page designer's side panel: the page format with its artwork check, paper and
// texture, the artwork's appearance, the list of objects with "Undo", and the selected
// object's photo, text and common sections. Every control sets one key on a copy of the
// selected object (or on the design) through the designer's state; the panel is built
// again from the state after every change that did not come from one of its own controls.
#pragma once

#include "core/json.h"

#include <QPointer>
#include <QWidget>

#include <QList>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace page_designer {

class PageDesignerState;

class DesignerSidePanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 315;
    // The object rows listed at first and added by each "Show more objects".
    static constexpr int kRowsPerPage = 100;

    struct Actions {
        std::function<void(const QString &format)> chooseFormat;          // with the artwork check
        std::function<void()> replacePhoto;                               // "Replace photo"
        std::function<void(const QString &edge, double delta)> nudgeEdge; // the frame precision rows
        std::function<void(const QString &text)> showMessage;             // the message bar, 4 seconds
    };

    DesignerSidePanel(PageDesignerState *state, Actions actions, QWidget *parent = nullptr);

    // While held (a canvas gesture), changes wait and the panel is built once it is let go.
    void setHeld(bool held);
    // Builds the panel from the state now.
    void rebuild();

private:
    void stateChanged();
    // After a change of the panel's own: the list rows and the opening's figures follow it
    // without building the panel again.
    void refreshLive();
    // Sets one key of the selected object; own: the change comes from one of the panel's
    // controls, which keep their state rather than the panel being built again.
    void setSelected(const char *key, OrderedJson value, bool own);
    void buildPhotoSection(QVBoxLayout *column);
    void buildTextSection(QVBoxLayout *column);
    void buildCommonSection(QVBoxLayout *column);

    PageDesignerState *m_state;
    Actions m_actions;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    QList<QPushButton *> m_rows;
    QLabel *m_geometryLine = nullptr;
    bool m_applying = false; // a change made by one of the panel's own controls
    bool m_held = false;
    bool m_stale = false;
    bool m_scheduled = false;
    int m_rowsShown = kRowsPerPage;
};

} // namespace page_designer
