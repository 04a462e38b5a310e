#pragma once

#include "books/book_gather.h"
#include "core/iso_time.h"
#include "models/family_person.h"
#include "models/veyra_book_page.h"
#include "models/veyra_book_project.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class SqlExecutor;
class VeyraBookRepository;

// The starter book: the pages proposed from what the book's people and chosen material
// offer, the keys that keep a page from being proposed twice, and the rows of the chosen
// proposals. Headless: the family reads and the file test are given.
namespace book_starter {

enum class Kind { cover, profile, fanChart, groupSheet, story, document, keepsake, collage };

struct Suggestion {
    Kind kind = Kind::cover;
    QString key;
    QString pageType;
    QString title;
    QString subtitle;
    QString description;
    std::optional<qint64> personId;
    std::optional<qint64> relatedPersonId;
    int generationCount = 3;
    QStringList photoPaths;
    QString itemType;
    QString itemKey;
    QString body;
    bool recommended = true;
    bool operator==(const Suggestion &) const = default;
};

// The family of a person as the suggestions read it.
struct FamilyReads {
    std::function<QList<FamilyPerson>(qint64)> parents;
    std::function<QList<FamilyPerson>(qint64)> spouses;
    std::function<QList<FamilyPerson>(qint64)> children;
};
using FileExists = std::function<bool(const QString &)>;

// What the book holds and what was chosen for it.
struct Inputs {
    VeyraBookProject book;
    QList<VeyraBookPage> pages;
    QList<FamilyPerson> people;
    QStringList savedPhotos; // the saved photo set, in order
    QStringList selectedStoryKeys;
    QStringList selectedDocumentKeys;
    QStringList selectedCollectibleKeys;
    QList<BookGatherItem> stories;
    QList<BookGatherItem> documents;
    QList<BookGatherItem> collectibles;
};

// The key of an existing page that suppresses a proposal of the same key.
QString pageKey(const VeyraBookPage &page);

// The proposals in their order: a cover when the book has no cover page, a profile per
// person, at most one fan chart (the first person by name with a parent), up to 12 group
// sheets (one per couple), the chosen stories, documents and keepsakes, and one collage of
// up to 8 saved photos.
QList<Suggestion> suggestions(const Inputs &inputs, const FamilyReads &family, const FileExists &fileExists);

// The proposals as the workspace makes them off the UI thread: the saved photo set from the
// book's stored photos and the selected ones, the family read from the catalog, and the
// files tested on the disk. Blocks.
QList<Suggestion> readSuggestions(VeyraBookRepository &books, SqlExecutor &catalog, Inputs inputs,
                                  const QStringList &selectedPhotos);

// Ticked when the dialog opens: the recommended ones, or the first when none is.
QSet<QString> initialSelection(const QList<Suggestion> &suggestions);

// The rows of the chosen proposals, in proposal order, from nextSortOrder on, all at now.
// profilePhoto gives a profile's featured photo for its person id.
QList<VeyraBookPage> pageRows(const VeyraBookProject &book, const QList<Suggestion> &chosen, qint64 nextSortOrder,
                              const iso_time::Moment &now, const std::function<QString(qint64)> &profilePhoto);

// The saved photo set: the stored photos, then the selected ones not yet among them, blank
// entries left out (the others kept as they are).
QStringList savedPhotoSet(const QStringList &stored, const QStringList &selected);

QString addButtonText(int ticked);
QString buildingMessage(int pages);
QString addedMessage(int pages);

} // namespace book_starter
