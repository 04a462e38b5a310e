/*
 * Converts detected faces to and from their table row, with one template reading both rows and
 * cursors. Reading is lenient, so a damaged column falls back to a neutral value and does not stop
 * the load. The embedding is stored as JSON text and is decoded only when the query selected that
 * column.
 */
#include "models/detected_face_record.h"

#include "core/json.h"
#include "models/record_reading.h"

namespace {

// A stored embedding: a JSON array of numbers, or empty when it is anything else.
QList<double> decodeEmbedding(const SqlValue &value)
{
    const QString text = value.isNull() ? QStringLiteral("[]") : value.toText();
    const std::optional<Json> parsed = json::parse(text);
    QList<double> numbers;
    // Malformed JSON and valid JSON of another shape both end here with no numbers.
    if (!parsed || !parsed->is_array())
        return numbers;
    numbers.reserve(qsizetype(parsed->size()));
    for (const Json &element : *parsed) {
        // One element that is not a number discards the whole embedding: [0.1, null, 0.3] gives an
        // empty list. Skipping the element would shift the later numbers to wrong positions.
        if (!element.is_number())
            return {};
        numbers.append(element.get<double>());
    }
    return numbers;
}

template <typename Row>
double readReal(const Row &row, QStringView column)
{
    // The column reads as an optional; no value becomes 0.
    return row.real(column).value_or(0.0);
}

template <typename Row>
DetectedFaceRecord readFace(const Row &row)
{
    DetectedFaceRecord face;
    face.id = record::optionalId(row.value(u"id"));
    face.photoFilePath = row.text(u"photo_file_path");
    // The stored integer is 64 bits wide and is narrowed to int here.
    face.faceIndex = int(row.integer(u"face_index"));
    face.boxLeft = readReal(row, u"box_left");
    face.boxTop = readReal(row, u"box_top");
    face.boxWidth = readReal(row, u"box_width");
    face.boxHeight = readReal(row, u"box_height");
    face.detectionScore = readReal(row, u"detection_score");
    // A read of a few columns (the names of the confirmed faces) has no embedding to decode.
    if (row.contains(u"embedding_json"))
        face.embedding = decodeEmbedding(row.value(u"embedding_json"));
    face.thumbnailPath = row.text(u"thumbnail_path");
    face.personName = row.text(u"person_name");
    // Any other number, 2 included, counts as not confirmed.
    face.confirmed = row.integer(u"confirmed") == 1;
    return face;
}

} // namespace

DetectedFaceRecord DetectedFaceRecord::fromMap(const SqlRow &row)
{
    return readFace(row);
}

DetectedFaceRecord DetectedFaceRecord::fromMap(const SqlCursor &row)
{
    return readFace(row);
}

SqlRow DetectedFaceRecord::toMap() const
{
    // An explicit array makes a face without an embedding store an empty list; a default Json
    // would be null.
    Json list = Json::array();
    for (double number : embedding)
        list.push_back(number);
    // Confirmed is written as 1 or 0 to match the test for 1 in readFace.
    return SqlRow({{QStringLiteral("id"), SqlValue(id)},
                   {QStringLiteral("photo_file_path"), photoFilePath},
                   {QStringLiteral("face_index"), faceIndex},
                   {QStringLiteral("box_left"), boxLeft},
                   {QStringLiteral("box_top"), boxTop},
                   {QStringLiteral("box_width"), boxWidth},
                   {QStringLiteral("box_height"), boxHeight},
                   {QStringLiteral("detection_score"), detectionScore},
                   {QStringLiteral("embedding_json"), json::compact(list)},
                   {QStringLiteral("thumbnail_path"), thumbnailPath},
                   {QStringLiteral("person_name"), personName},
                   {QStringLiteral("confirmed"), confirmed ? 1 : 0}});
}
