/*
 * Turns the settings table into a value for each switch and back. load() and save() walk the same
 * rows of switches(), so a key added to that table is read and written without further code here.
 */
#include "services/photo_analysis_settings.h"

#include "database/database_helper.h"

namespace photoAnalysis {

const std::array<SwitchInfo, kSwitchCount> &switches()
{
    // Face detection is on by default: the background work has always detected faces
    // while nothing was stored, and the screen shows the same.
    static const std::array<SwitchInfo, kSwitchCount> table{{
        {Switch::AnalyzeNew, "photo_analysis_analyze_new", true},
        {Switch::ManualOnly, "photo_analysis_manual_only", false},
        {Switch::Duplicates, "photo_analysis_duplicates", true},
        {Switch::Faces, "photo_analysis_faces", true},
        {Switch::Metadata, "photo_analysis_metadata", true},
        {Switch::Ocr, "photo_analysis_ocr", false},
        {Switch::CloudAi, "photo_analysis_cloud_ai", false},
    }};
    return table;
}

const SwitchInfo &info(Switch id)
{
    // The enum value is the row index, so the rows must stand in the order of Switch: Faces is 3
    // and has to be the fourth row.
    return switches()[std::size_t(id)];
}

Values Values::defaults()
{
    Values values;
    for (const SwitchInfo &entry : switches())
        values[entry.id] = entry.defaultOn;
    return values;
}

Values load(SqlExecutor &db)
{
    Values values;
    for (const SwitchInfo &entry : switches()) {
        const std::optional<QString> stored = DatabaseHelper::getSetting(db, QString::fromLatin1(entry.key));
        // Any stored text other than "true", such as "TRUE" or "1", reads as off; the default
        // counts only when no value comes back.
        values[entry.id] = stored ? *stored == QLatin1String("true") : entry.defaultOn;
    }
    return values;
}

void save(SqlExecutor &db, const Values &values)
{
    db.transaction([&](SqlExecutor &txn) {
        for (const SwitchInfo &entry : switches())
            DatabaseHelper::setSetting(txn, QString::fromLatin1(entry.key),
                                       values[entry.id] ? QStringLiteral("true") : QStringLiteral("false"));
    });
}

} // namespace photoAnalysis
