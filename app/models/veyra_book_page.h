#pragma once

#include "core/iso_time.h"
#include "core/sql/sql_value.h"

#include <QString>

#include <optional>

// One page of a book. A value: a change builds a new record and hands it to the book
// repository. The two JSON fields are kept as the text stored in the row.
struct VeyraBookPage {
    // The page kinds (pageType).
    static constexpr const char *kPersonProfile = "person_profile";
    static constexpr const char *kFamilyGroupSheet = "family_group_sheet";
    static constexpr const char *kAncestryFanChart = "ancestry_fan_chart";
    static constexpr const char *kCollage = "collage";
    static constexpr const char *kCoverPage = "cover_page";
    static constexpr const char *kDesignPage = "design_page";
    static constexpr const char *kStoryPage = "story_page";
    static constexpr const char *kDocumentPage = "document_page";
    static constexpr const char *kKeldmarkFeature = "keldmark_feature";

    std::optional<qint64> id;
    qint64 bookId = 0;
    QString pageType = QString::fromLatin1(kPersonProfile);
    std::optional<qint64> personId;
    std::optional<qint64> relatedPersonId;
    QString heroPhotoPath;
    qint64 generationCount = 4;
    QString collagePhotoPathsJson = QStringLiteral("[]");
    QString collageTitle;
    QString collageSubtitle;
    QString collagePhotoLayoutJson = QStringLiteral("{}");
    QString collageLayoutKey = QStringLiteral("balanced");
    qint64 collageLayoutSeed = 0;
    qint64 sortOrder = 0;
    iso_time::Moment createdAt{};
    iso_time::Moment updatedAt{};

    // Reads a veyra_book_pages row: missing keys take the defaults above; book_id is a
    // required number; the other numbers may be absent; a real is truncated; text where a
    // number belongs, or a number where text belongs, fails; both times must parse.
    // Throws FormatError naming the key.
    static VeyraBookPage fromMap(const SqlRow &row);
    // The sixteen columns in their order (id NULL when absent, times as ISO-8601 text).
    SqlRow toMap() const;

    VeyraBookPage withId(qint64 newId) const
    {
        VeyraBookPage copy = *this;
        copy.id = newId;
        return copy;
    }
    bool operator==(const VeyraBookPage &) const = default;
};
