#pragma once

#include "core/preferences.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>

// One row of the wizard's summary: its icon, label and value.
struct OnboardingSummaryRow {
    QString icon;
    QString label;
    QString value;
};

// The answers of the first-run wizard, as they stand: the help level, the interests and
// the photo sources (insertion-ordered sets) and the change policy. Starts at the same
// defaults every time the wizard opens; earlier answers are not loaded.
class OnboardingAnswers {
public:
    static constexpr const char *kHelpLevelKey = "onboarding_help_level";
    static constexpr const char *kInterestsKey = "onboarding_interests";
    static constexpr const char *kPhotoSourcesKey = "onboarding_photo_sources";
    static constexpr const char *kChangePolicyKey = "onboarding_change_policy";
    static constexpr const char *kCompletedKey = "onboarding_completed";

    QString helpLevel = QStringLiteral("guided");
    QStringList interests{QStringLiteral("photos")};
    QStringList photoSources;
    QString changePolicy = QStringLiteral("ask");

    // Removes the key when it is there, else adds it at the end.
    static void toggle(QStringList &set, const QString &key);

    bool wantsPhotos() const { return interests.contains(QStringLiteral("photos")); }

    // The labels of the interest and photo-source keys; any other text is its own name.
    static QString interestName(const QString &key);
    static QString sourceName(const QString &key);

    QList<OnboardingSummaryRow> summaryRows() const;

    // The five preferences the finished wizard stores, onboarding_completed among them.
    std::map<QString, PreferencesStore::Value> preferences() const;
    // Stores them with one write of the store: all of them, or none when the write fails.
    void save(PreferencesStore &store) const;
};
