#pragma once

#include "screens/common/image_picker.h"
#include "screens/common/page_kit_forms.h"
#include "screens/keepsakes/postcard_editor_state.h"

#include <QWidget>

class QPushButton;
class QVBoxLayout;

// The postcard editor: front and back images, seven fields, the family connections and
// save or delete. Closes its route with true after a save or a delete.
class PostcardEditScreen : public QWidget {
    Q_OBJECT
public:
    explicit PostcardEditScreen(std::optional<Postcard> postcard, ImagePicker picker = {}, QWidget *parent = nullptr);

    PostcardEditorState &state() { return *m_state; }
    PostcardForm form() const;
    void pickImage(PostcardEditorState::Side side);
    void save();
    void remove();

private:
    void renderImages();
    void renderSaving();

    PostcardEditorState *m_state;
    ImagePicker m_picker;
    QVBoxLayout *m_panels[2];
    page_kit::TextField m_title, m_description, m_year, m_acquiredFrom, m_notes;
    page_kit::AmountField m_purchasePrice, m_estimatedValue;
    QPushButton *m_save;
};
