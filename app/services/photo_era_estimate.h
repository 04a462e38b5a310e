#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// The experimental era estimate of one photo: its visual embedding scored against written
// descriptions of the decades from the 1880s to the 1990s. Only a clear leader is offered
// as a date; close scores give no suggestion.
namespace photo_era {

struct DecadePrompt {
    QString label; // "1880s" ... "1990s"
    QString prompt;
};

struct DecadeScore {
    QString label;
    double similarity = 0;
};

// A lead of more than this over the second score makes a clear leader.
constexpr double kLeaderMargin = 0.012;

// The twelve decades, oldest first.
const QList<DecadePrompt> &decadePrompts();

// At least two scores (best first) and the first ahead of the second by more than 0.012.
bool hasClearLeader(const QList<DecadeScore> &scores);
// "" without scores; "Leading visual match: <label>" with a clear leader; else the
// ambiguous headline.
QString headline(const QList<DecadeScore> &scores);

// Scores every decade in order through similarity(prompt); the scores best first, or
// nothing as soon as one prompt gets nothing (the photo has no current visual embedding).
std::optional<QList<DecadeScore>> scoreDecades(const std::function<std::optional<double>(const QString &)> &similarity);

// The texts the estimate shows.
QString comparingStatus();
QString notIndexedStatus();
QString scoredStatus();
QString indexingStatus();
QString resultsNote();

} // namespace photo_era
