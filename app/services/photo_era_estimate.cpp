/*
 * Ranks a fixed table of decade descriptions by how well each one matches a photo, and words the
 * outcome. The code never sees the photo: the caller passes a function that turns a description
 * into a similarity, and scoreDecades() runs the table through it and sorts the results. That
 * sorted list is what headline() expects, and it asks hasClearLeader() whether a decade may be
 * named. The only state is the constant table; the remaining functions return fixed texts.
 */
#include "services/photo_era_estimate.h"

#include <algorithm>

namespace photo_era {

const QList<DecadePrompt> &decadePrompts()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order matters beyond display: it settles which decade comes first when scores
    // tie.
    static const QList<DecadePrompt> prompts = {
        {QStringLiteral("1880s"),
         QStringLiteral("A historical studio portrait from the 1880s, Victorian bustle dresses, high collars, tightly "
                        "fitted bodices, formal dark suits, cabinet card photography.")},
        {QStringLiteral("1890s"),
         QStringLiteral("A historical studio portrait from the 1890s, large leg of mutton puff sleeves, high "
                        "necklines, long skirts, Victorian formal suits, cabinet card photography.")},
        {QStringLiteral("1900s"),
         QStringLiteral("An Edwardian photograph from 1900 to 1909, high lace collars, elaborate large hats, S bend "
                        "corset silhouettes, long skirts, three piece suits.")},
        {QStringLiteral("1910s"),
         QStringLiteral("A historical photograph from 1910 to 1919, narrower skirts, high waists, simple Edwardian "
                        "blouses, wide brimmed hats, early bob hairstyles, World War One era clothing.")},
        {QStringLiteral("1920s"),
         QStringLiteral("A 1920s photograph, drop waist flapper dresses, cloche hats, short bob haircuts, straight "
                        "silhouettes, men in period suits and flat caps.")},
        {QStringLiteral("1930s"),
         QStringLiteral("A 1930s photograph, bias cut dresses, finger wave hairstyles, tailored suits, wide lapels, "
                        "Depression era clothing and studio portrait.")},
        {QStringLiteral("1940s"),
         QStringLiteral("A 1940s photograph, wartime utility dresses, structured shoulders, victory roll hairstyles, "
                        "military uniforms, high waisted trousers and suits.")},
        {QStringLiteral("1950s"),
         QStringLiteral("A 1950s photograph, full circle skirts, fitted waists, cardigan sweaters, short curled "
                        "hairstyles, narrow lapel suits, mid century snapshot.")},
        {QStringLiteral("1960s"),
         QStringLiteral("A 1960s photograph, mod shift dresses, miniskirts, beehive hairstyles, slim suits, geometric "
                        "patterns and casual color snapshot.")},
        {QStringLiteral("1970s"),
         QStringLiteral("A 1970s photograph, bell bottom trousers, wide collars, long feathered hairstyles, polyester "
                        "shirts, earth tone fashion and color film.")},
        {QStringLiteral("1980s"),
         QStringLiteral("A 1980s photograph, large shoulder pads, big teased hairstyles, bright neon clothing, acid "
                        "wash jeans and consumer color film.")},
        {QStringLiteral("1990s"),
         QStringLiteral("A 1990s photograph, grunge flannel shirts, relaxed denim, casual T shirts, straight "
                        "hairstyles and modern color snapshot.")},
    };
    return prompts;
}

bool hasClearLeader(const QList<DecadeScore> &scores)
{
    // The size test comes first because it guards both index accesses; a lone score has no
    // runner-up and so is no clear leader. The list must already be sorted, since only the first
    // two entries are compared. Scores of 0.265 and 0.251 lead by 0.014 and pass; 0.262 and 0.251
    // lead by 0.011 and do not.
    return scores.size() >= 2 && scores[0].similarity - scores[1].similarity > kLeaderMargin;
}

QString headline(const QList<DecadeScore> &scores)
{
    if (scores.isEmpty())
        return {};
    // A single score also ends in the ambiguous text below, however high it is.
    if (hasClearLeader(scores))
        return QStringLiteral("Leading visual match: ") + scores.first().label;
    return QStringLiteral("Ambiguous visual matches — no reliable decade suggestion");
}

std::optional<QList<DecadeScore>> scoreDecades(const std::function<std::optional<double>(const QString &)> &similarity)
{
    QList<DecadeScore> scores;
    for (const DecadePrompt &decade : decadePrompts()) {
        const std::optional<double> score = similarity(decade.prompt);
        // Tests for a missing value, not for zero: a similarity of 0.0 is kept as a score. Scores
        // gathered so far are dropped, so callers get a full ranking or none.
        if (!score)
            return std::nullopt;
        scores.append({decade.label, *score});
    }
    // Stable, so equal scores keep the older decade first. With 1920s at 0.25, 1930s at 0.27 and
    // 1940s at 0.25 the order becomes 1930s, 1920s, 1940s. The similarities must not be NaN, which
    // has no place in this ordering.
    std::stable_sort(scores.begin(), scores.end(),
                     [](const DecadeScore &a, const DecadeScore &b) { return a.similarity > b.similarity; });
    return scores;
}

QString comparingStatus()
{
    return QStringLiteral("Comparing the photo with historical-era descriptions…");
}

QString notIndexedStatus()
{
    return QStringLiteral(
        "This photo has not been visually indexed yet. You can index only this photo and estimate its era now.");
}

QString scoredStatus()
{
    return QStringLiteral(
        "Experimental CLIP comparison. These are relative matches, not verified dates or confidence percentages.");
}

QString indexingStatus()
{
    return QStringLiteral("Indexing this photo locally…");
}

QString resultsNote()
{
    return QStringLiteral("These are separate visual matches, not a continuous date range or confidence percentages. "
                          "When scores are close, Veyra will not recommend a decade. Check clothing, hairstyles, and "
                          "photographic clues before dating the photo.");
}

} // namespace photo_era
