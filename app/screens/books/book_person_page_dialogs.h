#pragma once

#include "book_pages/ancestry_fan_page.h"
#include "book_pages/book_cover_page.h"
#include "book_pages/book_profile_page.h"
#include "book_pages/family_group_sheet.h"
#include "models/family_person.h"
#include "screens/books/book_face_focus.h"
#include "screens/books/book_person_page_setup_state.h"

#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class PhotoThumbnailCache;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace books {

// A widget that draws one book page through a renderer, filling its area.
class BookPagePreview : public QWidget {
    Q_OBJECT
public:
    using Paint = std::function<void(QPainter &painter, const QRectF &rect)>;
    explicit BookPagePreview(Paint paint, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {520, 620}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Paint m_paint;
};

// "Cover / Title Page": the title and subtitle fields, the strip of book photos to choose a
// cover photo from (a tap on the chosen one clears it) and the live preview redrawn on each
// keystroke. "Save Changes" closes with the trimmed texts; a blank title keeps it open.
// Writes nothing.
class CoverPageDialog : public QDialog {
    Q_OBJECT
public:
    CoverPageDialog(const QString &initialTitle, const QString &initialSubtitle, const QString &initialPhotoPath,
                    const QStringList &bookPhotoPaths, QWidget *parent = nullptr,
                    BookFaceFocus::Reader faceReader = BookFaceFocus::readCatalog);

    // Set after "Save Changes"; none after "Cancel" or when dismissed.
    const std::optional<CoverPageResult> &result() const { return m_result; }
    const std::optional<QString> &selectedPhotoPath() const { return m_selectedPhotoPath; }
    QLineEdit *titleField() const { return m_title; }
    QLineEdit *subtitleField() const { return m_subtitle; }
    QPushButton *saveButton() const { return m_save; }
    BookPagePreview *preview() const { return m_preview; }
    // A tap on a cover photo of the strip.
    void tapPhoto(const QString &path);

private:
    void save();

    QLineEdit *m_title = nullptr;
    QLineEdit *m_subtitle = nullptr;
    QPushButton *m_save = nullptr;
    BookPagePreview *m_preview = nullptr;
    PhotoThumbnailCache *m_thumbnails = nullptr;
    BookFaceFocus *m_faces = nullptr;
    QList<QWidget *> m_tiles;
    std::optional<QString> m_selectedPhotoPath;
    std::optional<CoverPageResult> m_result;
};

// "Add Person Profile Page" / "Edit Person Profile Page": the person drop-down, the grid of
// book photos to feature (the first one preselected on a new page) and the live preview.
class PersonProfilePageDialog : public QDialog {
    Q_OBJECT
public:
    PersonProfilePageDialog(const QList<FamilyPerson> &people, const QStringList &bookPhotoPaths,
                            std::optional<qint64> initialPersonId, std::optional<QString> initialPhotoPath,
                            bool isEditing, QWidget *parent = nullptr,
                            BookFaceFocus::Reader faceReader = BookFaceFocus::readCatalog);

    const std::optional<PersonProfilePageResult> &result() const { return m_result; }
    const FamilyPerson &person() const { return m_person; }
    const std::optional<QString> &selectedPhotoPath() const { return m_selectedPhotoPath; }
    QComboBox *personBox() const { return m_personBox; }
    QPushButton *saveButton() const { return m_save; }
    BookPagePreview *preview() const { return m_preview; }
    void tapPhoto(const QString &path);

private:
    QList<FamilyPerson> m_people;
    FamilyPerson m_person;
    std::optional<QString> m_selectedPhotoPath;
    std::optional<PersonProfilePageResult> m_result;
    QComboBox *m_personBox = nullptr;
    QPushButton *m_save = nullptr;
    BookPagePreview *m_preview = nullptr;
    PhotoThumbnailCache *m_thumbnails = nullptr;
    BookFaceFocus *m_faces = nullptr;
    QList<QWidget *> m_tiles;
};

// "Add Family Group Sheet" / "Edit Family Group Sheet": the primary person, the spouse
// ("No spouse" first, then the person's spouses) and the live sheet, refreshed off the UI
// thread by FamilyGroupSheetSetupState.
class FamilyGroupSheetSetupDialog : public QDialog {
    Q_OBJECT
public:
    FamilyGroupSheetSetupDialog(const QList<FamilyPerson> &people, std::optional<qint64> initialPersonId,
                                std::optional<qint64> initialSpousePersonId, bool isEditing,
                                FamilyGroupSheetSetupState::Reader reader = {}, QWidget *parent = nullptr);

    const std::optional<FamilyGroupSheetResult> &result() const { return m_result; }
    FamilyGroupSheetSetupState &state() { return *m_state; }
    QComboBox *primaryBox() const { return m_primaryBox; }
    QComboBox *spouseBox() const { return m_spouseBox; }
    QLabel *countLabel() const { return m_count; }
    QPushButton *saveButton() const { return m_save; }
    BookPagePreview *preview() const { return m_preview; }

private:
    void showState();

    FamilyGroupSheetSetupState *m_state = nullptr;
    std::optional<FamilyGroupSheetResult> m_result;
    QComboBox *m_primaryBox = nullptr;
    QComboBox *m_spouseBox = nullptr;
    QLabel *m_count = nullptr;
    QPushButton *m_save = nullptr;
    QStackedWidget *m_previewStack = nullptr;
    BookPagePreview *m_preview = nullptr;
    PhotoThumbnailCache *m_thumbnails = nullptr;
    bool m_filling = false;
};

// "Add Ancestry Fan Chart" / "Edit Ancestry Fan Chart": the starting person, 3, 4 or 5
// generations and the live chart, walked off the UI thread by FanChartSetupState.
class FanChartSetupDialog : public QDialog {
    Q_OBJECT
public:
    FanChartSetupDialog(const QList<FamilyPerson> &people, std::optional<qint64> initialPersonId,
                        std::optional<int> initialGenerations, bool isEditing, FanChartSetupState::Reader reader = {},
                        QWidget *parent = nullptr);

    const std::optional<FanChartPageResult> &result() const { return m_result; }
    FanChartSetupState &state() { return *m_state; }
    QComboBox *personBox() const { return m_personBox; }
    QComboBox *generationsBox() const { return m_generationsBox; }
    QLabel *knownLabel() const { return m_known; }
    QPushButton *saveButton() const { return m_save; }
    BookPagePreview *preview() const { return m_preview; }

private:
    void showState();

    FanChartSetupState *m_state = nullptr;
    std::optional<FanChartPageResult> m_result;
    QComboBox *m_personBox = nullptr;
    QComboBox *m_generationsBox = nullptr;
    QLabel *m_known = nullptr;
    QPushButton *m_save = nullptr;
    QStackedWidget *m_previewStack = nullptr;
    BookPagePreview *m_preview = nullptr;
};

} // namespace books
