/*
 * Turns photo index rows into records and back, one template serving both the materialised row and
 * the cursor. The pooled fromMap first reads the whole record and then calls shareTexts, which
 * needs path and name already filled in.
 */
#include "models/cofra_photo.h"

#include "core/errors.h"
#include "core/text_pool.h"

namespace {

template <typename Row>
QString readText(const Row &row, QStringView column)
{
    // Null is let through before the kind check, so only a value that is present and not a text
    // throws.
    const SqlValue &value = row.value(column);
    if (value.isNull())
        return {};
    if (!value.isText())
        throw FormatError(QStringLiteral("%1: expected a text").arg(column));
    return value.text();
}

template <typename Row>
CofraPhoto readPhoto(const Row &row)
{
    CofraPhoto photo;
    const SqlValue &id = row.value(u"id");
    // A null id leaves the optional unset, as in a record built from a file.
    if (!id.isNull()) {
        if (!id.isInteger())
            throw FormatError(QStringLiteral("id: expected an integer"));
        photo.id = id.integer();
    }
    photo.filePath = readText(row, u"file_path");
    photo.fileName = readText(row, u"file_name");
    photo.extension = readText(row, u"extension");
    photo.fileSize = row.integer(u"file_size");
    photo.modifiedMilliseconds = row.integer(u"modified_milliseconds");
    photo.relativeFolder = readText(row, u"relative_folder");
    return photo;
}

// The file name as the tail of the path's own string when the path ends with it (the usual
// case), so that the two share one buffer; else the name as read. The tail ends where the
// path ends, so it is terminated like any text.
void shareNameWithPath(CofraPhoto &photo)
{
    // Path "/a/b.jpg" (8) and name "b.jpg" (5) give 3, and the path from 3 on is "b.jpg".
    const qsizetype from = photo.filePath.size() - photo.fileName.size();
    // The test on from must come before sliced, which needs a position inside the path. A string
    // without an allocated buffer of its own, such as a literal, has no reference count to share.
    if (photo.fileName.isEmpty() || from <= 0 || !photo.filePath.data_ptr().isMutable()
        || QStringView(photo.filePath).sliced(from) != photo.fileName)
        return;
    // Copying the data pointer takes a reference on the path's buffer, so it lives as long as
    // either string does.
    QString::DataPointer tail = photo.filePath.data_ptr();
    tail.setBegin(tail.data() + from);
    tail.size = photo.fileName.size();
    photo.fileName = QString(std::move(tail));
}

} // namespace

CofraPhoto CofraPhoto::fromMap(const SqlRow &row)
{
    return readPhoto(row);
}

CofraPhoto CofraPhoto::fromMap(const SqlCursor &row)
{
    return readPhoto(row);
}

CofraPhoto CofraPhoto::fromMap(const SqlCursor &row, TextPool &pool)
{
    CofraPhoto photo = readPhoto(row);
    photo.shareTexts(pool);
    return photo;
}

void CofraPhoto::shareTexts(TextPool &pool)
{
    // Runs on the record's own two texts and needs no pool, since a file name seldom repeats but
    // its path already holds it.
    shareNameWithPath(*this);
    pool.share(extension);
    pool.share(relativeFolder);
}

SqlRow CofraPhoto::toMap() const
{
    return SqlRow({{QStringLiteral("id"), SqlValue(id)},
                   {QStringLiteral("file_path"), filePath},
                   {QStringLiteral("file_name"), fileName},
                   {QStringLiteral("extension"), extension},
                   {QStringLiteral("file_size"), fileSize},
                   {QStringLiteral("modified_milliseconds"), modifiedMilliseconds},
                   {QStringLiteral("relative_folder"), relativeFolder}});
}
