// The card checklist service's answers: the year and file listings and a checklist file's
// sets and cards, read from one body as each of them.

#include "services/card_checklist_source.h"

#include <QByteArray>

#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<Json> answer = card_checklist::answerJson(body, nullptr);
    if (!answer)
        return 0;
    try {
        card_checklist::yearsFromListing(*answer);
    } catch (const std::exception &) {
    }
    try {
        card_checklist::filesFromListing(*answer, QStringLiteral("1989"));
    } catch (const std::exception &) {
    }
    try {
        for (const RemoteSet &set : card_checklist::setsFromChecklist(*answer))
            card_checklist::buildCards(set, QString::fromLatin1(card_checklist::kSport), QStringLiteral("1989"),
                                       QStringLiteral("Topps"));
    } catch (const std::exception &) {
    }
    card_checklist::jsonText(*answer);
    return 0;
}
