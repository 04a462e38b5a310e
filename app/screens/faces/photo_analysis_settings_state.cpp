/*
 * Holds the switch values in memory between one database read and one write. load() and save()
 * each hand a task to async::run and take the outcome in callbacks that update the members and
 * then emit a signal. setSwitch() edits the values in between and enforces the link between
 * ManualOnly and AnalyzeNew. The loading and saving flags together decide through canSave()
 * whether a write may start.
 */
#include "screens/faces/photo_analysis_settings_state.h"

#include "core/async.h"
#include "core/errors.h"
#include "database/database_helper.h"

// The list is built on the first call and lives until the program ends, so callers may keep
// references to it and its entries.
const QList<PhotoAnalysisSettingsState::Section> &PhotoAnalysisSettingsState::sections()
{
    static const QList<Section> list{
        {QStringLiteral("When to analyze"),
         QStringLiteral("Control when Keldmark Veyra processes your photo library."),
         {{Switch::AnalyzeNew, QStringLiteral("Analyze new and changed photos"),
           QStringLiteral(
               "Reuse saved analysis for existing photos and process only files that are new or have changed.")},
          {Switch::ManualOnly, QStringLiteral("Manual analysis only"),
           QStringLiteral("Nothing runs automatically. You start analysis tools when you want them.")}}},
        {QStringLiteral("Photo organization"),
         QStringLiteral("Choose which organization tools should be available for automatic processing."),
         {{Switch::Duplicates, QStringLiteral("Check for duplicates"),
           QStringLiteral("Use the saved visual fingerprint index to flag likely duplicate or similar photos.")},
          {Switch::Faces, QStringLiteral("Detect faces"),
           QStringLiteral("Look for faces in new photos so they can be reviewed and connected to people.")},
          {Switch::Metadata, QStringLiteral("Read embedded metadata"),
           QStringLiteral("Read dates, descriptions, keywords, and location data already stored inside photo files.")},
          {Switch::Ocr, QStringLiteral("Read text in photos (OCR)"),
           QStringLiteral(
               "Prepare photos for future text extraction such as handwritten labels, signs, and document scans.")}}},
        {QStringLiteral("Cloud & AI"),
         QStringLiteral("Local processing stays separate from services that may send data outside this computer."),
         {{Switch::CloudAi, QStringLiteral("Allow cloud/AI analysis"),
           QStringLiteral("Off by default. Future features that require an external AI or cloud service must respect "
                          "this choice.")}}},
    };
    return list;
}

PhotoAnalysisSettingsState::PhotoAnalysisSettingsState(QObject *parent) : QObject(parent) {}

void PhotoAnalysisSettingsState::load()
{
    // While this is set canSave() is false, so the defaults held before the read ends cannot be
    // written over the stored settings.
    m_loading = true;
    emit changed();
    // The reading task captures nothing from this object. Its result reaches m_values only in the
    // callback.
    async::run(
        this, [] { return photoAnalysis::load(DatabaseHelper::instance()); },
        [this](photoAnalysis::Values values) {
            m_values = values;
            m_loading = false;
            emit changed();
        },
        [this](std::exception_ptr error) {
            qWarning().noquote() << "Photo analysis settings could not be read:" << errorText(error);
            m_values = photoAnalysis::Values::defaults();
            m_loading = false;
            emit changed();
        });
}

bool PhotoAnalysisSettingsState::isEnabled(Switch id) const
{
    return !(id == Switch::AnalyzeNew && m_values[Switch::ManualOnly]);
}

void PhotoAnalysisSettingsState::setSwitch(Switch id, bool on)
{
    // A refused change emits nothing. With ManualOnly on, setSwitch(AnalyzeNew, true) leaves both
    // values as they were.
    if (!isEnabled(id))
        return;
    m_values[id] = on;
    // Starting from AnalyzeNew on and ManualOnly off, turning ManualOnly on gives off and on. Both
    // values change before the single changed(), so listeners do not see the two switched on
    // together.
    if (id == Switch::ManualOnly && on)
        m_values[Switch::AnalyzeNew] = false;
    emit changed();
}

void PhotoAnalysisSettingsState::save()
{
    if (!canSave())
        return;
    m_saving = true;
    emit changed();
    // The task gets its own copy, so it does not read m_values while the user interface may be
    // changing it.
    const photoAnalysis::Values values = m_values;
    async::run(
        this, [values] { photoAnalysis::save(DatabaseHelper::instance(), values); },
        [this] { emit saved(); }, // saving stays set: the screen closes
        [this](std::exception_ptr error) {
            // The flag is cleared before changed(), so listeners find Save available again by the
            // time the message arrives.
            m_saving = false;
            emit changed();
            emit saveFailed(QStringLiteral("Could not save settings: ") + errorText(error));
        });
}
