/*
 * Turns the wizard's answers into two forms: readable rows for the summary page and a map of
 * preferences for the store. The answers are held as short keys such as "google_drive", which the
 * summary passes through the name functions while the preferences keep them as they are. Both
 * forms are built from the current fields on request and change nothing, so they can be asked for
 * again after each click.
 */
#include "features/onboarding/onboarding_answers.h"

// The order follows the clicks: with "photos" and "tree" in the list, toggling "photos" off and on
// again leaves "tree" first, and the summary lists them that way.
void OnboardingAnswers::toggle(QStringList &set, const QString &key)
{
    if (set.contains(key))
        set.removeAll(key);
    else
        set.append(key);
}

QString OnboardingAnswers::interestName(const QString &key)
{
    if (key == QLatin1String("photos"))
        return QStringLiteral("Photos & Videos");
    if (key == QLatin1String("tree"))
        return QStringLiteral("Family Tree");
    if (key == QLatin1String("collections"))
        return QStringLiteral("Collections");
    if (key == QLatin1String("stories"))
        return QStringLiteral("Documents & Stories");
    return key;
}

QString OnboardingAnswers::sourceName(const QString &key)
{
    if (key == QLatin1String("computer"))
        return QStringLiteral("This Computer");
    if (key == QLatin1String("onedrive"))
        return QStringLiteral("OneDrive");
    if (key == QLatin1String("google_drive"))
        return QStringLiteral("Google Drive");
    if (key == QLatin1String("google_photos"))
        return QStringLiteral("Google Photos \u2014 Coming Soon");
    if (key == QLatin1String("icloud"))
        return QStringLiteral("iCloud Photos");
    if (key == QLatin1String("external"))
        return QStringLiteral("External Drive / USB");
    return key;
}

QList<OnboardingSummaryRow> OnboardingAnswers::summaryRows() const
{
    QList<OnboardingSummaryRow> rows;
    // Guided is the fallback: a level other than "simple" or "advanced" is shown as Guided.
    QString help = QStringLiteral("Guided");
    if (helpLevel == QLatin1String("simple"))
        help = QStringLiteral("Simple");
    else if (helpLevel == QLatin1String("advanced"))
        help = QStringLiteral("Advanced");
    rows.append({QStringLiteral("lightbulb"), QStringLiteral("Help"), help});

    QStringList names;
    for (const QString &key : interests)
        names.append(interestName(key));
    rows.append({QStringLiteral("category"), QStringLiteral("Organize"),
                 names.isEmpty() ? QStringLiteral("Nothing selected yet") : names.join(QStringLiteral(", "))});

    // Only the row depends on the photos interest. Sources picked before it was switched off stay
    // in photoSources, and preferences() still includes them.
    if (wantsPhotos()) {
        QStringList sources;
        for (const QString &key : photoSources)
            sources.append(sourceName(key));
        rows.append(
            {QStringLiteral("photo"), QStringLiteral("Photo sources"),
             sources.isEmpty() ? QStringLiteral("Add photo sources later") : sources.join(QStringLiteral(", "))});
    }

    // Only the exact value "ask" gives the protective text; another value is shown as automation
    // allowed.
    rows.append({QStringLiteral("shield"), QStringLiteral("Original files"),
                 changePolicy == QLatin1String("ask")
                     ? QStringLiteral("Protect originals; portable metadata may be written when saved")
                     : QStringLiteral("Approved automation allowed")});
    return rows;
}

std::map<QString, PreferencesStore::Value> OnboardingAnswers::preferences() const
{
    return {
        {QString::fromLatin1(kHelpLevelKey), PreferencesStore::Value(helpLevel)},
        {QString::fromLatin1(kInterestsKey), PreferencesStore::Value(interests)},
        {QString::fromLatin1(kPhotoSourcesKey), PreferencesStore::Value(photoSources)},
        {QString::fromLatin1(kChangePolicyKey), PreferencesStore::Value(changePolicy)},
        {QString::fromLatin1(kCompletedKey), PreferencesStore::Value(true)},
    };
}

void OnboardingAnswers::save(PreferencesStore &store) const
{
    store.setMany(preferences());
}
