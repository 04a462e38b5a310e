#pragma once

#include "core/sql/sql_executor.h"

#include <QList>
#include <QString>

#include <array>

// The seven switches of photo analysis, stored as "true" or "false" in app_settings.
//
// One table of keys and defaults serves the settings screen and the photo library's
// background work alike, so a key with nothing stored means the same on both sides. A
// stored value is on exactly when its text is "true" (letter case counts); an absent or
// empty value takes the default.
namespace photoAnalysis {

enum class Switch { AnalyzeNew, ManualOnly, Duplicates, Faces, Metadata, Ocr, CloudAi };
inline constexpr int kSwitchCount = 7;

struct SwitchInfo {
    Switch id;
    const char *key;
    bool defaultOn;
};

// In the screen's order.
const std::array<SwitchInfo, kSwitchCount> &switches();
const SwitchInfo &info(Switch id);

// The on/off value of every switch, indexed by Switch.
struct Values {
    std::array<bool, kSwitchCount> on{};

    bool operator[](Switch id) const { return on[std::size_t(id)]; }
    bool &operator[](Switch id) { return on[std::size_t(id)]; }
    bool operator==(const Values &other) const = default;

    static Values defaults();
    // What the automatic work may do.
    bool automaticIntake() const { return !(*this)[Switch::ManualOnly] && (*this)[Switch::AnalyzeNew]; }
    bool automaticFaceDetection() const { return !(*this)[Switch::ManualOnly] && (*this)[Switch::Faces]; }
};

// Reads every key; database errors reach the caller.
Values load(SqlExecutor &db);
// Writes every key in one transaction, so a failure leaves the stored values as they were.
void save(SqlExecutor &db, const Values &values);

} // namespace photoAnalysis
