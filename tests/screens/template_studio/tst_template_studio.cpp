/*
 * Drives the template studio's hooks and dialogs with prepared answers in place of a user. A test
 * fills a Designer with a design, takes a StudioCall from it and hands that to a hook; the hook's
 * questions reach the lambdas in prompts(), which note them in m_answers and return the prepared
 * reply. The outcome is then read from the design, the selection, the message list and the stored
 * settings. Home, answers and hooks are made anew for each test function and data row, the home
 * first. The later tests skip the hooks and work on the dialogs and page drawing directly.
 */
#include "catalog_edits/page_design_edits.h"
#include "database/database_helper.h"
#include "page_designs/designed_page_renderer.h"
#include "page_designs/starter_designs.h"
#include "page_designs/studio_keys.h"
#include "page_designs/studio_records.h"
#include "page_designs/template_photo_slots.h"
#include "screens/template_studio/studio_dialogs.h"
#include "screens/template_studio/studio_hooks.h"
#include "screens/template_studio/template_gallery_dialog.h"
#include "support/page_screenshot.h"
#include "support/test_home.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Keys keep the order they have in the text, which the comparison of whole JSON strings in
// savesAndLoadsPresets relies on. Malformed text throws.
OrderedJson parsed(const char *text)
{
    return OrderedJson::parse(text);
}

// A missing key and a stored empty text both come back as an empty string, so a comparison with
// QString() proves that no text is stored, not that the row is absent.
QString setting(const QString &key)
{
    return DatabaseHelper::getSetting(DatabaseHelper::instance(), key).value_or(QString());
}

// findChildren searches the whole tree below root, so labels inside nested groups and scroll areas
// are found too.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

// This text becomes part of record keys and is compared character by character, so it has to match
// the pageFormat in the JSON literals below, including the × sign.
const QString kPortrait = QStringLiteral("Portrait 8.5 × 11");

// The answers the studio's questions get, and what it asked.
struct Answers {
    // Index into the entries the gallery was given; empty means the gallery was closed without a
    // choice.
    std::optional<int> template_;
    // Name and category as typed, blanks included, because trimming is the hook's task; empty
    // means the dialog was cancelled.
    std::optional<template_studio::RecordAnswer> record;
    // Serves both the duplicate question and the preset question, so a test that used both would
    // have to change it in between.
    std::optional<QString> name;
    // Agrees unless a test says otherwise, so a refusal has to be set before the hook runs.
    bool confirm = true;
    QStringList asked; // prefills and questions, in order
};

// One designer as the hooks see it: its design, selection and message bar.
struct Designer {
    OrderedJson design = OrderedJson::object();
    // Index into the design's items, with -1 for no selection.
    int selected = -1;
    // What stillOpen reports. False plays a designer that was closed while a question was waiting
    // for its answer.
    bool open = true;
    bool snap = false;
    QStringList messages;
    // The call refers to this object's design and selection: tests replace the design after taking
    // the call and the hook works on the new one. The lambdas hold this as well, so the Designer
    // must stay in place as long as the call is used. The snap value is copied here, so a later
    // change to it does not reach a call already taken.
    page_designer::StudioCall call()
    {
        page_designer::StudioCall c{nullptr, design, selected};
        // Has the proportions of an 8.5 × 11 page: 500 × 11 / 8.5 is about 647. Fractions in the
        // slot tests are measured against this size.
        c.page = QSizeF(500, 647);
        c.snapToGrid = snap;
        c.showMessage = [this](const QString &text, int) { messages << text; };
        c.stillOpen = [this] { return open; };
        return c;
    }
};

} // namespace

class TestTemplateStudio : public QObject {
    Q_OBJECT

    std::unique_ptr<TestHome> m_home;
    // The prompts read this at the moment they are asked, so a test can change a reply between two
    // hook calls without building the hooks again.
    Answers m_answers;
    page_designer::StudioHooks m_hooks;

    // Each lambda notes its question before it returns the prepared reply, so a question that is
    // then cancelled still shows up in asked. The lambdas hold this and see the current m_answers.
    template_studio::StudioPrompts prompts()
    {
        template_studio::StudioPrompts p;
        p.chooseTemplate = [this](QWidget *, const std::vector<page_designs::TemplateGalleryEntry> &entries, bool) {
            m_answers.asked << QStringLiteral("gallery of %1").arg(entries.size());
            return m_answers.template_;
        };
        p.askRecord = [this](QWidget *, bool publish, const QString &name, const QString &category,
                             const QString &format) {
            // The four values are filled in by one arg() call, which replaces the markers in a
            // single pass; chained calls would also replace a marker that happened to stand in a
            // name. A draft gives, for example, "draft Mine/Cat/Landscape 10 × 8".
            m_answers.asked << QStringLiteral("%1 %2/%3/%4").arg(publish ? "publish" : "draft", name, category, format);
            return m_answers.record;
        };
        p.askDuplicateName = [this](QWidget *, const QString &prefill) {
            m_answers.asked << prefill;
            return m_answers.name;
        };
        p.askPresetName = [this](QWidget *, bool load) {
            m_answers.asked << (load ? QStringLiteral("load preset") : QStringLiteral("save preset"));
            return m_answers.name;
        };
        p.confirm = [this](QWidget *, const QString &title, const QString &text, const QString &action) {
            // Title, text and button wording are joined with bars so that one comparison covers
            // all three.
            m_answers.asked << title + QLatin1Char('|') + text + QLatin1Char('|') + action;
            return m_answers.confirm;
        };
        return p;
    }

private slots:
    void initTestCase() { applyApplicationTheme(); }
    void init()
    {
        // The old home is already gone at this point because cleanup() resets it, so two homes do
        // not exist side by side.
        m_home = std::make_unique<TestHome>();
        m_answers = {};
        // Comes after the home, so that the catalogue access handed to the hooks belongs to this
        // test's home.
        m_hooks = template_studio::designerStudioHooks(prompts(), template_studio::catalogDatabase());
    }
    void cleanup() { m_home.reset(); }

    // The first row has blanks around both values to show that they are trimmed. The last two rows
    // each lack one value, once as blanks and once as an empty text, and expect the same refusal.
    void savesDraftsAndPublishes_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("message");
        QTest::newRow("draft") << "draft"
                               << " Blue wings "
                               << " Air "
                               << "Template draft saved locally.";
        QTest::newRow("published") << "published"
                                   << "Blue wings"
                                   << "Air"
                                   << "Template marked published in local Studio records. Customer library "
                                      "integration is still pending.";
        QTest::newRow("no name") << "draft"
                                 << "  "
                                 << "Air"
                                 << "Enter a template name and category.";
        QTest::newRow("no category") << "published"
                                     << "Blue"
                                     << ""
                                     << "Enter a template name and category.";
    }
    void savesDraftsAndPublishes()
    {
        QFETCH(QString, status);
        QFETCH(QString, name);
        QFETCH(QString, category);
        QFETCH(QString, message);
        Designer designer;
        // The design has no studioName or studioCategory, so the name and category offered in the
        // question must be derived from the template key.
        designer.design = parsed(R"({"template":"military_airforce_signature","pageFormat":"Portrait 8.5 × 11",
            "items":[{"type":"photo","path":"/a.jpg"},{"type":"text","text":"Name"}]})");
        m_answers.record = template_studio::RecordAnswer{name, category};
        page_designer::StudioCall call = designer.call();
        m_hooks.saveStudioRecord(call, status);
        const bool publish = status == QLatin1String("published");
        // The list holds exactly one entry in all four rows: the input is checked after the
        // answer, and a refused answer does not lead to a second question.
        QCOMPARE(m_answers.asked,
                 QStringList{
                     QStringLiteral("%1 Navy Quenmoor/Military/Portrait 8.5 × 11").arg(publish ? "publish" : "draft")});
        QCOMPARE(designer.messages, QStringList{message});
        const QString key = page_designs::studioRecordKey(QStringLiteral("military_airforce_signature"), kPortrait);
        // Both values must have text left after trimming. In the "no name" row two blanks trim to
        // nothing, so nothing may be stored although the category is fine.
        const bool saved = !name.trimmed().isEmpty() && !category.trimmed().isEmpty();
        QCOMPARE(!setting(key).isEmpty(), saved);
        if (!saved) {
            // A refused answer must not leave a name behind in the open design either.
            QVERIFY(!designer.design.contains("studioName"));
            return;
        }
        const OrderedJson record = *json::parseOrdered(setting(key));
        QVERIFY(record.at("name") == name.trimmed().toStdString());
        QVERIFY(record.at("status") == status.toStdString());
        // Two items went in and one is kept, so the record is not a plain copy of the page's
        // items.
        QCOMPARE(record.at("items").size(), size_t(1));
        // The trimmed values also go back into the open design. A later save offers them as its
        // prefill, as the next test shows with "Mine" and "Cat".
        QVERIFY(designer.design.at("studioName") == name.trimmed().toStdString());
        QVERIFY(designer.design.at("studioCategory") == category.trimmed().toStdString());
    }

    // Two ways to end without saving: the question is cancelled, or it is answered after the
    // designer has closed.
    void cancelledOrClosedWritesNothing()
    {
        Designer designer;
        designer.design = parsed(R"({"template":"t","studioName":"Mine","studioCategory":"Cat"})");
        page_designer::StudioCall call = designer.call();
        // No record answer is set yet, so this call is the cancelled one.
        m_hooks.saveStudioRecord(call, QStringLiteral("draft"));
        // A name and category in the design take precedence over those of the template, and a
        // design without a pageFormat counts as Landscape 10 × 8.
        QCOMPARE(m_answers.asked, QStringList{QStringLiteral("draft Mine/Cat/Landscape 10 × 8")});
        m_answers.record = template_studio::RecordAnswer{QStringLiteral("A"), QStringLiteral("B")};
        // The answer is now valid, so the closed designer is the one thing that can stop the save.
        // The call was taken earlier, yet it sees the change because stillOpen reads the member
        // when asked.
        designer.open = false;
        m_hooks.saveStudioRecord(call, QStringLiteral("draft"));
        // Checked once for both attempts: neither may have entered a record in the catalogue
        // setting.
        QCOMPARE(setting(QString::fromLatin1(page_designs::kStudioCatalogKey)), QString());
        QVERIFY(designer.messages.isEmpty());
    }

    void duplicatesAsAnIndependentDraft()
    {
        Designer designer;
        designer.design = parsed(R"({"template":"military_navy_signature","studioCategory":"Navy","items":[]})");
        // A deep copy, so the comparison below notices a change at any depth of the design.
        const OrderedJson before = designer.design;
        m_answers.name = QStringLiteral(" Harbour copy ");
        page_designer::StudioCall call = designer.call();
        m_hooks.duplicateStudioTemplate(call);
        // With no studioName in the design, the prefill is the template's own name with "Copy"
        // added.
        QCOMPARE(m_answers.asked, QStringList{QStringLiteral("Navy Quenmoor Copy")});
        QCOMPARE(designer.messages, QStringList{QStringLiteral("Created \"Harbour copy\" as an independent draft. Find "
                                                               "it in Browse artwork. Original unchanged.")});
        QVERIFY(designer.design == before);
        // The copy is stored under a template key of its own, built from the trimmed name: "
        // Harbour copy " becomes "studio_Harbour%20copy", with the blank percent-encoded. The
        // original's key is not used, which is what keeps the two apart.
        const OrderedJson record = *json::parseOrdered(
            setting(page_designs::studioRecordKey(QStringLiteral("studio_Harbour%20copy"), "Landscape 10 × 8")));
        // Category and status are not asked for: the category comes from the design and a copy
        // starts as a draft.
        QVERIFY(record.at("category") == "Navy");
        QVERIFY(record.at("status") == "draft");
    }

    // One long run whose stages build on each other: refusals, drawing two regions, saving them as
    // the master and loading them again. The messages are cleared between stages so that each list
    // can be compared as a whole.
    void calibratesAndLoadsTheLayout()
    {
        Designer designer;
        page_designer::StudioCall call = designer.call();
        m_hooks.calibrateTemplateSlots(call);
        m_hooks.useTemplateDefinedLayout(call);
        // Now there is a template but nothing on the page, so the same two hooks refuse for a
        // different reason. The four messages below are two for each state.
        designer.design = parsed(R"({"template":"gazette","items":[]})");
        m_hooks.calibrateTemplateSlots(call);
        m_hooks.useTemplateDefinedLayout(call);
        QCOMPARE(designer.messages,
                 QStringList({"Choose a template before calibrating.", "Choose a template first.",
                              "Add editable text or photo regions before saving the master.",
                              "No reusable photo slots saved for this template and page size yet."}));
        designer.messages.clear();

        // Two regions drawn, one edge nudged, the master saved.
        designer.design["items"].push_back(parsed(R"({"type":"text","text":"Title"})"));
        // On the page of width 500 the left edge lies at 50 / 500 = 0.1. The text is item 0, so
        // the new region becomes item 1 and is selected; the nudge on the next line acts on that
        // selection and therefore has to follow.
        m_hooks.finishPhotoRegion(call, QPointF(50, 60), QPointF(250, 300));
        m_hooks.nudgeSlotEdge(call, QStringLiteral("left"), 0.001);
        QCOMPARE(designer.selected, 1);
        designer.selected = -1;
        m_hooks.finishPhotoRegion(call, QPointF(300, 60), QPointF(450, 300));
        // Refused first, to show that the question comes before anything is written.
        m_answers.confirm = false;
        m_hooks.calibrateTemplateSlots(call);
        // Slots and master text are stored under separate keys that both derive from this one,
        // which stands for the template together with the page size.
        const QString library = *page_designs::slotLibraryKey(designer.design);
        QCOMPARE(setting(page_designs::masterTextKey(library)), QString());
        m_answers.confirm = true;
        m_hooks.calibrateTemplateSlots(call);
        QCOMPARE(m_answers.asked.last(),
                 QStringLiteral("Calibrate master template?|Save 2 photo openings and 1 editable text fields as the "
                                "default for this template and page size? This updates the master layout and "
                                "placeholder wording for future pages, but will not change existing saved pages or "
                                "photos.|Save master layout"));
        // Two calibrations ran but one message is listed, so the refused one stayed silent.
        QCOMPARE(designer.messages, QStringList{"Master saved: 2 photo openings and 1 editable text fields."});
        const OrderedJson calibrated = *json::parseOrdered(setting(page_designs::calibratedSlotKey(library)));
        // Entry 0 is the first drawn region, as the text field is not among the slots. Its left
        // edge is 0.1 plus the nudge of 0.001; the tolerance absorbs floating-point rounding.
        QVERIFY(qAbs(calibrated.at(0).at("x").get<double>() - 0.101) < 1e-9);

        // "Load layout" on a page with regions only explains; "Apply saved slots" asks first.
        designer.messages.clear();
        m_hooks.useTemplateDefinedLayout(call);
        QCOMPARE(designer.messages, QStringList{"This page already has defined photo regions. Use Apply saved slots if "
                                                "you want to replace them."});
        // Refusing must leave the drawn regions as they are, so the design is copied first and
        // compared after the hook.
        m_answers.confirm = false;
        const OrderedJson drawn = designer.design;
        m_hooks.applyTemplatePhotoSlots(call);
        QVERIFY(designer.design == drawn);
        // The beginning is enough here: it shows the title and that both regions were counted.
        QVERIFY(m_answers.asked.last().startsWith(
            QLatin1String("Replace drawn photo regions?|This page already has 2 drawn photo regions.")));

        // A page without regions gets them from "Load layout".
        designer.design = parsed(R"({"template":"gazette","items":[{"type":"text","text":"Other"}]})");
        designer.messages.clear();
        m_hooks.useTemplateDefinedLayout(call);
        // No question is asked for on this path, since there are no regions that could be lost.
        QCOMPARE(designer.messages, QStringList{"2 saved photo slots applied. Select each slot to assign a photo."});
        QCOMPARE(page_designs::templateRegionCount(designer.design), 2);
        // The page keeps its own text in first place; the wording "Title" saved with the master
        // does not replace it.
        QVERIFY(designer.design.at("items").at(0).at("text") == "Other");
    }

    // Damaged slot data must end in a message to the user and not in an exception that leaves the
    // hook.
    void reportsSlotsThatAreNotJson()
    {
        // The key is built from template and format here, while the hook derives it from the
        // design. The two agree because a design without a pageFormat is treated as Landscape 10 ×
        // 8.
        const QString library = page_designs::slotLibraryKey(QStringLiteral("gazette"), "Landscape 10 × 8");
        catalog_edits::setStudioSetting(DatabaseHelper::instance(), page_designs::calibratedSlotKey(library),
                                        QStringLiteral("[{"));
        Designer designer;
        designer.design = parsed(R"({"template":"gazette","items":[]})");
        page_designer::StudioCall call = designer.call();
        m_hooks.applyTemplatePhotoSlots(call);
        QCOMPARE(designer.messages.size(), 1);
        QVERIFY(designer.messages.first().startsWith(QLatin1String("Could not load template slots: ")));
    }

    // Pins the limit from both sides: 17 pixels is dropped as an accidental drag, 18 is accepted.
    // The drags are square, so width and height reach the limit together.
    void drawsRegionsOfAtLeast18Pixels_data()
    {
        QTest::addColumn<double>("size");
        QTest::addColumn<bool>("made");
        QTest::newRow("17 px") << 17.0 << false;
        QTest::newRow("18 px") << 18.0 << true;
    }
    void drawsRegionsOfAtLeast18Pixels()
    {
        QFETCH(double, size);
        QFETCH(bool, made);
        Designer designer;
        // Drawing a region does not need a template, unlike calibrating.
        designer.design = parsed(R"({"items":[]})");
        page_designer::StudioCall call = designer.call();
        m_hooks.finishPhotoRegion(call, QPointF(100, 100), QPointF(100 + size, 100 + size));
        QCOMPARE(designer.design.at("items").size(), size_t(made ? 1 : 0));
        // A new region is selected at once, and a drag that was too small leaves the selection
        // alone.
        QCOMPARE(designer.selected, made ? 0 : -1);
    }

    // Shows what a preset carries, by saving it from one page and loading it into another with a
    // different template, paper and set of items.
    void savesAndLoadsPresets()
    {
        Designer designer;
        designer.design = parsed(R"({"template":"gazette","paper":"rose","items":[{"type":"text","text":"A"},
            {"type":"photo","path":"/a.jpg"}]})");
        page_designer::StudioCall call = designer.call();
        m_answers.name = QStringLiteral("Two photo layout");
        m_hooks.saveLayoutPreset(call);
        QCOMPARE(designer.messages, QStringList{"Saved layout preset: Two photo layout"});

        designer.design = parsed(
            R"({"template":"portrait","paper":"sage","items":[{"type":"photo"},{"type":"photo"}]})");
        // A valid selection among the two photos, but it would point past the end once the preset
        // with its single item is loaded.
        designer.selected = 1;
        m_answers.name = QStringLiteral("Unknown");
        m_hooks.loadLayoutPreset(call);
        QCOMPARE(designer.messages.last(), QStringLiteral("No preset with that name."));
        m_answers.name = QStringLiteral("Two photo layout");
        // With a known name but a refusal, the two photos must survive.
        m_answers.confirm = false;
        m_hooks.loadLayoutPreset(call);
        QCOMPARE(designer.design.at("items").size(), size_t(2));
        m_answers.confirm = true;
        m_hooks.loadLayoutPreset(call);
        // The page had two items when it was saved, but the preset counts one: the photo with its
        // file path was left out.
        QCOMPARE(m_answers.asked.last(),
                 QStringLiteral("Replace page objects?|Load 1 preset objects? Current objects "
                                "will be replaced. Save your page first if needed.|Load preset"));
        // Template and paper are still those of the page that was open; loading a preset replaces
        // the items and nothing else.
        QCOMPARE(json::compact(designer.design),
                 QStringLiteral(R"({"template":"portrait","paper":"sage","items":[{"type":"text","text":"A"}]})"));
        QCOMPARE(designer.selected, -1);
    }

    void choosesATemplateInTheGallery()
    {
        // A single studio record is added, so the gallery holds 29 entries: 28 built-in templates
        // and this one.
        catalog_edits::registerStudioRecord(DatabaseHelper::instance(),
                                            page_designs::studioSnapshot(parsed(R"({"template":"gazette"})"), "Mine",
                                                                         "Family", "draft"));
        Designer designer;
        designer.design = parsed(R"({"paper":"ivory","items":[{"type":"text"}]})");
        designer.selected = 0;
        page_designer::StudioCall call = designer.call();
        m_hooks.chooseVisualTemplate(call); // closed without a choice
        QCOMPARE(designer.design.at("items").size(), size_t(1));
        // The second entry, which the comparison below expects to be the Air Force signature page.
        m_answers.template_ = 1;
        m_hooks.chooseVisualTemplate(call);
        QCOMPARE(m_answers.asked, QStringList({"gallery of 29", "gallery of 29"}));
        // The result must equal the starter design plus the page format, so the item that was on
        // the page before may not remain. Comparing dumps also checks the order of the keys.
        OrderedJson expected = page_designs::starterDesign(QStringLiteral("military_airforce_signature"));
        expected["pageFormat"] = kPortrait;
        QCOMPARE(designer.design.dump(), expected.dump());
        QCOMPARE(designer.selected, -1);
        // Studio records follow the built-in templates, so the number of templates is the index of
        // the first record: 28 here.
        m_answers.template_ = int(page_designs::galleryTemplates().size()); // the first studio record
        m_hooks.chooseVisualTemplate(call);
        QVERIFY(designer.design.at("template") == "gazette");
        QVERIFY(designer.design.at("studioName") == "Mine");
    }

    void galleryDialogShowsTilesOfAspect125()
    {
        // A square page, so that the tiles are also tested with a page that is neither upright nor
        // wide.
        catalog_edits::registerStudioRecord(
            DatabaseHelper::instance(),
            page_designs::studioSnapshot(parsed(R"({"template":"gazette","pageFormat":"Square 10 × 10"})"),
                                         "Family gazette", "Family", "published"));
        std::vector<page_designs::TemplateGalleryEntry> entries = page_designs::templateGalleryEntries(
            template_studio::catalogDatabase().read);
        QCOMPARE(entries.size(), size_t(29));
        template_studio::TemplateGalleryDialog dialog(nullptr, entries, false);
        dialog.resize(820, 640);
        dialog.show();
        // Lets the layout run before any geometry is read; until then the tiles would not have
        // their final sizes.
        QApplication::processEvents();
        // Every entry has its tile; the boxes keep 1.25 and each page keeps its own
        // proportions inside, centred.
        for (int i = 0; i < int(entries.size()); ++i) {
            auto *preview = dialog.findChild<template_studio::GalleryPreview *>(
                QStringLiteral("galleryPreview%1").arg(i));
            QVERIFY(preview);
            // A width of 250 divided by 1.25 gives a height of 200.
            QCOMPARE(preview->heightForWidth(250), 200);
            const QRectF page = preview->pageRect();
            // The page rectangle may differ slightly from the exact proportions, hence the
            // tolerance. On failure the entry's key is printed, as the loop index alone would not
            // tell which template it was.
            QVERIFY2(qAbs(page.width() / page.height() - page_designs::designedPageAspect(entries[size_t(i)].design))
                         < 0.02,
                     qPrintable(entries[size_t(i)].key));
            QVERIFY(qAbs(page.center().x() - preview->width() / 2.0) < 1);
        }
        // A portrait Air Force page stands upright in its box.
        const QRectF portrait = dialog.findChild<template_studio::GalleryPreview *>(QStringLiteral("galleryPreview0"))
                                    ->pageRect();
        QVERIFY(portrait.height() > portrait.width());
        const QStringList texts = labelTexts(&dialog);
        // The texts contain dashes and dots outside ASCII, so they are converted from UTF-8 before
        // the search. A missing one is named in the failure message.
        for (const char *text : {"Choose your keldmark page", "Air Force", "Military service", "Your studio templates",
                                 "Air Force — Biography Portrait", "Air Force — Signature", "Air Force — Service Story",
                                 "Wedding", "Family gazette", "Studio · Family · Square 10 × 10 · published",
                                 "Select book photos first to see photographic previews."})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), text);
        // The Air Force heading comes first.
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("galleryGroup0"))->text(), QStringLiteral("Air Force"));
        saveScreenshot(&dialog, QStringLiteral("template_gallery"), 860, 680);
        saveScreenshot(&dialog, QStringLiteral("template_gallery_all"), 1280, 2900);

        template_studio::TemplateGalleryDialog withPhotos(nullptr, entries, true);
        QVERIFY(!withPhotos.findChild<QLabel *>(QStringLiteral("galleryPhotoHint")));
        // exec() blocks in its own event loop, so the click is queued beforehand and is delivered
        // once that loop runs. Without it the test would wait for ever.
        QTimer::singleShot(0, &withPhotos,
                           [&] { withPhotos.findChild<QPushButton *>(QStringLiteral("galleryClose"))->click(); });
        QCOMPARE(withPhotos.exec(), int(QDialog::Rejected));
        QVERIFY(!withPhotos.chosenIndex());
        // A choice can be made without showing the dialog again; the index is available right
        // after it.
        withPhotos.choose(2);
        QCOMPARE(withPhotos.chosenIndex().value_or(-1), 2);
    }

    void recordDialogAsksNameAndCategory_data()
    {
        QTest::addColumn<bool>("publish");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("action");
        QTest::newRow("draft") << false << "Save template draft"
                               << "Save draft";
        QTest::newRow("publish") << true << "Publish local template"
                                 << "Publish locally";
    }
    void recordDialogAsksNameAndCategory()
    {
        QFETCH(bool, publish);
        QFETCH(QString, title);
        QFETCH(QString, action);
        // The dialog is not shown or executed; its fields can be set and read as soon as it is
        // constructed.
        template_studio::StudioRecordDialog dialog(nullptr, publish, "Navy Quenmoor", "Military", kPortrait);
        QCOMPARE(dialog.windowTitle(), title);
        QCOMPARE(dialog.findChild<QPushButton *>(QStringLiteral("studioDialogAction"))->text(), action);
        QVERIFY(labelTexts(&dialog).contains(QStringLiteral("Page format: Portrait 8.5 × 11")));
        // The note is created for publishing alone, so a null pointer is the expected result for a
        // draft.
        QCOMPARE(bool(dialog.findChild<QLabel *>(QStringLiteral("studioPublishNote"))), publish);
        // Replaces the prefilled name, while the category is left untouched to show that its
        // prefill counts as the answer.
        dialog.findChild<QLineEdit *>(QStringLiteral("studioTemplateName"))->setText(QStringLiteral("  Wings "));
        QCOMPARE(dialog.name(), QStringLiteral("Wings"));
        QCOMPARE(dialog.category(), QStringLiteral("Military"));
    }

    void nameDialogsAskAndTrim_data()
    {
        QTest::addColumn<int>("kind"); // 0 duplicate, 1 save preset, 2 load preset
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("prefill");
        QTest::addColumn<QString>("action");
        QTest::newRow("duplicate") << 0 << "Duplicate template as draft"
                                   << "New template name"
                                   << "Mine Copy"
                                   << "Duplicate";
        // askPresetName takes no prefill, so "Two photo layout" in this row and the next is the
        // dialog's own suggestion.
        QTest::newRow("save preset") << 1 << "Save layout preset"
                                     << "Preset name"
                                     << "Two photo layout"
                                     << "Save";
        QTest::newRow("load preset") << 2 << "Load layout preset"
                                     << "Preset name"
                                     << "Two photo layout"
                                     << "Load";
    }
    void nameDialogsAskAndTrim()
    {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, field);
        QFETCH(QString, prefill);
        QFETCH(QString, action);
        QStringList seen;
        // The ask functions block until their dialog closes, so the checks are queued first and
        // run inside the dialog's event loop. The context object this stops the timer from firing
        // after the test object is gone.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<template_studio::StudioNameDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("studioNameField"));
            // The texts are collected before the click, because the dialog is no longer available
            // once the ask function has returned.
            seen << dialog->windowTitle() << edit->text() << labelTexts(dialog).join(u'|')
                 << dialog->findChild<QPushButton *>(QStringLiteral("studioDialogAction"))->text();
            edit->setText(QStringLiteral("  New name "));
            dialog->findChild<QPushButton *>(QStringLiteral("studioDialogAction"))->click();
        });
        // Kind 1 and kind 2 share one function; comparing with 2 yields false for saving and true
        // for loading.
        const std::optional<QString> answer = kind == 0 ? template_studio::askDuplicateName(nullptr, prefill)
                                                        : template_studio::askPresetName(nullptr, kind == 2);
        QCOMPARE(answer.value_or(QString()), QStringLiteral("New name"));
        // Shows that the lambda got as far as reading the dialog, and guards the indexed access
        // below.
        QCOMPARE(seen.size(), 4);
        QCOMPARE(seen[0], title);
        QCOMPARE(seen[1], prefill);
        QVERIFY(seen[2].contains(field));
        QCOMPARE(seen[3], action);
    }

    // A picture of a calibration in progress: a drawn opening selected, a second being drawn.
    void calibrationScreenshot()
    {
        // Works on the page functions directly, without hooks or a designer, and paints the marks
        // of the selection over the rendered page.
        OrderedJson design = page_designs::starterDesign(QStringLiteral("military_airforce_portrait_signature"));
        design["pageFormat"] = kPortrait;
        const QSize page(500, 647);
        int selected = -1;
        // Sets selected to the new region. The check must hold before going on, since -1 cast to
        // size_t below would be an index far out of range.
        QVERIFY(page_designs::finishDrawnRegion(design, selected, QPointF(60, 420), QPointF(240, 590), page, true));
        page_designs::nudgeSelectedSlotEdge(design, selected, QStringLiteral("right"), 0.005);
        QImage image = page_designs::renderDesignedPage(design, page);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(0xFF2F80ED), 1, Qt::DotLine));
        // Every template region gets a dotted outline, the selected one included; its solid frame
        // is painted over that afterwards.
        for (const OrderedJson &object : design.at("items")) {
            if (page_designs::isTemplateRegion(object))
                painter.drawRect(page_designs::objectBox(object, page.width(), page.height()));
        }
        const QRectF box = page_designs::objectBox(design.at("items").at(size_t(selected)), page.width(),
                                                   page.height());
        painter.setPen(QPen(QColor(0xFF2F80ED), 2));
        painter.drawRect(box);
        // The resize handle is 12 pixels wide and high; moving its corner back by 6 centres it on
        // the corner of the box.
        painter.fillRect(QRectF(box.bottomRight() - QPointF(6, 6), QSizeF(12, 12)), QColor(0xFF2F80ED));
        painter.setPen(QPen(QColor(0xFF2F80ED), 1.5, Qt::DashLine));
        // The second opening exists as paint alone and is not added to the design. fromRgba is
        // needed because a QColor built straight from the number ignores its alpha byte; 0x33 of
        // 0xFF gives one fifth opacity.
        painter.fillRect(QRectF(QPointF(280, 420), QPointF(440, 560)), QColor::fromRgba(0x332F80ED));
        painter.drawRect(QRectF(QPointF(280, 420), QPointF(440, 560)));
        // Painting has to be finished before the image is written to disk.
        painter.end();
        QVERIFY(image.save(QDir(TestHome::artifactsFolder()).filePath(QStringLiteral("template_calibration.png"))));
    }
};

// Supplies a main() with the QApplication that widgets need. The moc include below is required
// because the Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_MAIN(TestTemplateStudio)
#include "tst_template_studio.moc"
