/*
 * Drives the real batch edit screen and one of its dialogs as widgets, and saves a picture of
 * both. The screen test fills the database first, builds the screen over generated photos, then
 * works through widgets found by their accessible names and compares them with the screen's state.
 * Questions go to a prompts object that answers at once, so no dialog blocks the run. Results that
 * arrive later, such as the loaded tree people, are polled for with a time limit. The home folder
 * and the message handler are set up before each test and taken down after it.
 */
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/photo_metadata_store.h"
#include "database/photo_person_name_store.h"
#include "screens/batch_editor/batch_edit_dialogs.h"
#include "screens/batch_editor/batch_edit_screen.h"
#include "screens/common/page_messages.h"
#include "support/page_screenshot.h"
#include "support/settle.h"
#include "support/test_home.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace {

// Answers with a tree person for "Add from Family Tree" and never asks anything else.
class PickingPrompts : public BatchEditPrompts {
public:
    std::optional<FamilyPerson> person;
    bool confirmBulkUpdate(int) override { return true; }
    std::optional<FamilyPerson> chooseFamilyPerson(const QString &, const QList<FamilyPerson> &, bool) override
    {
        return person;
    }
    // Accepts the suggested name unchanged, while the empty answers below stand for a cancelled
    // question.
    std::optional<QString> askPhotosName(const FamilyPerson &, const QString &name) override { return name; }
    std::optional<QString> askRenamedName(const QString &) override { return std::nullopt; }
    std::optional<QString> chooseIdentifiedPerson(const QList<IdentifiedRow> &) override { return std::nullopt; }
    std::optional<qint64> chooseFace(const batch_edit::FaceOffer &) override { return std::nullopt; }
};

} // namespace

class TestBatchEditScreen : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TestHome> m_home;
    QStringList m_messages;

    // Writes three small pictures with different colours into the temporary home and adds a fourth
    // photo whose file is never written. The screen therefore has to cope with a photo it cannot
    // load, and that one still counts in the title's "4 Photos".
    QList<CofraPhoto> photos()
    {
        QList<CofraPhoto> list;
        const QColor colours[] = {QColor(0x8A5A3C), QColor(0x3C6A8A), QColor(0x5A8A3C)};
        for (int i = 0; i < 3; ++i) {
            QImage image(320, 240, QImage::Format_RGB32);
            image.fill(colours[i]);
            // The temporary painter is destroyed at the end of this statement, so painting is over
            // before the image is saved.
            QPainter(&image).fillRect(QRect(100, 60, 120, 120), QColor(0xE8D9B0));
            CofraPhoto photo;
            photo.fileName = QStringLiteral("Pruitt family picnic %1.jpg").arg(1950 + i);
            photo.filePath = m_home->path(photo.fileName);
            image.save(photo.filePath);
            list.append(photo);
        }
        CofraPhoto missing;
        missing.fileName = QStringLiteral("missing.jpg");
        missing.filePath = m_home->path(missing.fileName);
        list.append(missing);
        return list;
    }

    static QCheckBox *check(BatchEditScreen &screen, const QString &name)
    {
        for (QCheckBox *box : screen.findChildren<QCheckBox *>())
            if (box->accessibleName() == name)
                return box;
        return nullptr;
    }
    // Finds the first widget of the type with this accessible name, or gives null. The type
    // matters: "Date" and "Location" each name both a card's check box and a text field, and T
    // tells them apart.
    template <typename T>
    static T *field(BatchEditScreen &screen, const QString &name)
    {
        for (T *widget : screen.findChildren<T *>())
            if (widget->accessibleName() == name)
                return widget;
        return nullptr;
    }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init()
    {
        m_home = std::make_unique<TestHome>();
        m_messages.clear();
        // Messages go into a list instead of to the user. The handler captures this test object,
        // so cleanup() has to remove it again.
        page_messages::setHandler([this](QWidget *, const QString &text, int) { m_messages.append(text); });
    }
    void cleanup()
    {
        // Work still under way gets to finish while the handler and the home folder exist; only
        // then are they taken away, the folder last.
        settle();
        page_messages::setHandler({});
        m_home.reset();
    }

    void showsTheFiveCardsAndFollowsTheEnablingRules()
    {
        FamilyPerson wendell;
        wendell.firstName = QStringLiteral("Wendell");
        wendell.lastName = QStringLiteral("Pruitt");
        wendell.birthDate = QStringLiteral("1921");
        wendell.deathDate = QStringLiteral("1998");
        // The id is known only after the insert. It is kept in the person because the alias below
        // needs it, and so does the copy the prompts hand back.
        wendell.id = FamilyTreeStore(DatabaseHelper::instance()).insertFamilyPerson(wendell);
        // This alias is why the people field later shows "Dell" and not the display name "Wendell
        // Pruitt".
        PhotoPersonNameStore(DatabaseHelper::instance()).setPhotoPersonAlias(QStringLiteral("Dell"), *wendell.id);
        PhotoCatalogMetadata known(QStringLiteral("/elsewhere.jpg"));
        known.location = QStringLiteral("Cocoa Beach, FL");
        PhotoMetadataStore(DatabaseHelper::instance()).savePhotoCatalogMetadata(known);

        PickingPrompts prompts;
        prompts.person = wendell;
        // The screen keeps a plain pointer to the prompts. They are declared first and so outlive
        // the screen.
        BatchEditScreen screen(photos(), {}, &prompts);
        QTRY_COMPARE_WITH_TIMEOUT(screen.state().familyPeople().size(), 1, 20000);
        QCOMPARE(screen.state().title(), QStringLiteral("Batch Edit \u2022 4 Photos"));

        for (const char *card : {"People", "Tags", "Date", "Location", "Description"})
            check(screen, QString::fromLatin1(card))->setChecked(true);
        screen.state().addPersonFromFamilyTree();
        // The person is added after the call has returned, so the field is read only once the
        // pending link has appeared.
        QTRY_COMPARE_WITH_TIMEOUT(screen.state().pendingFamilyPersonIds().size(), 1, 20000);
        auto *people = field<QLineEdit>(screen, QStringLiteral("People to add"));
        QCOMPARE(people->text(), QStringLiteral("Dell"));
        field<QLineEdit>(screen, QStringLiteral("Tags to add"))->setText(QStringLiteral("Picnic, 1950s"));
        field<QLineEdit>(screen, QStringLiteral("Date"))->setText(QStringLiteral("1950"));
        field<QLineEdit>(screen, QStringLiteral("Location"))->setText(QStringLiteral("Cocoa Beach, FL"));
        QCOMPARE(screen.state().form().locationText, QStringLiteral("Cocoa Beach, FL"));

        // "Remove current" disables its field; "Unknown" disables the date text only.
        auto *date = field<QLineEdit>(screen, QStringLiteral("Date"));
        field<QComboBox>(screen, QStringLiteral("Date type"))->setCurrentText(QStringLiteral("Unknown"));
        QVERIFY(!date->isEnabled());
        QVERIFY(field<QComboBox>(screen, QStringLiteral("Date type"))->isEnabled());
        field<QComboBox>(screen, QStringLiteral("Date type"))->setCurrentText(QStringLiteral("Approximate"));
        QVERIFY(date->isEnabled());
        // The five boxes share one text and can be told apart only by position. Index 0 is People
        // because findChildren() follows the order of the widget tree; reordering the cards would
        // change which field the checks below touch.
        QList<QCheckBox *> removes;
        for (QCheckBox *box : screen.findChildren<QCheckBox *>())
            if (box->text() == QLatin1String("Remove current"))
                removes.append(box);
        QCOMPARE(removes.size(), 5);
        removes.at(0)->setChecked(true); // People
        QVERIFY(!people->isEnabled());
        removes.at(0)->setChecked(false);
        QVERIFY(people->isEnabled());

        settle();
        QCoreApplication::processEvents();
        const QString shot = saveScreenshot(&screen, QStringLiteral("batch_edit_screen"), 1180, 1120);
        QVERIFY(QFileInfo::exists(shot));
        QVERIFY(screen.applyButton()->isEnabled());
    }

    void picturesTheNameShownInPhotosDialog()
    {
        FamilyPerson ansel;
        ansel.firstName = QStringLiteral("Ansel");
        ansel.middleName = QStringLiteral("Wendell");
        ansel.lastName = QStringLiteral("Pruitt");
        // The dialog has no parent, so this pointer owns it. It is never run modally: the test
        // changes its fields directly and reads the result afterwards.
        std::unique_ptr<QDialog> dialog(
            batch_edit_dialogs::photosName(nullptr, ansel, QStringLiteral("Ansel Wendell Pruitt")));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("nameField"));
        QCOMPARE(name->text(), QStringLiteral("Ansel Wendell Pruitt"));
        QPushButton *use = nullptr;
        for (QPushButton *button : dialog->findChildren<QPushButton *>())
            if (button->text() == QLatin1String("Use Name"))
                use = button;
        QVERIFY(use && use->isEnabled());
        // Spaces alone count as no name and switch the button off. " Ansel " switches it on again
        // and is answered without its outer spaces.
        name->setText(QStringLiteral("   "));
        QVERIFY(!use->isEnabled());
        name->setText(QStringLiteral(" Ansel "));
        saveScreenshot(dialog.get(), QStringLiteral("batch_edit_name_shown_in_photos"), 520, 330);
        // click() does nothing on a disabled button, so the Accepted result also shows that the
        // button was enabled again.
        use->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->property("answer").toString(), QStringLiteral("Ansel"));
    }
};

QTEST_MAIN(TestBatchEditScreen)
#include "tst_batch_edit_screen.moc"
