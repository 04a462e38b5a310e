/*
 * Builds a PhotoMetadata record from two sources: the file's own bytes and, when available,
 * ExifTool's JSON answer. readEmbedded scans the bytes for EXIF tags and then XMP packets,
 * readExifToolRow lays ExifTool's row over that result, and finished fills the modified time and
 * sorts the collected keywords. This order sets the precedence: XMP fills a date EXIF lacks, while
 * ExifTool's date and description replace both. A list of paths is first asked about in one
 * ExifTool command and falls back to one command per file when that answer cannot be matched to
 * the paths. Failures in either source leave what was already read in place.
 */
#include "services/photo_metadata/photo_metadata_reader.h"

#include "core/gps_text.h"
#include "core/json.h"
#include "services/photo_metadata/exif_tag_reader.h"
#include "services/photo_metadata/exiftool.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <exception>
#include <vector>

namespace photo_metadata_detail {

// Searches raw bytes, so it does not depend on the image format around the packet. The opening
// text has no ">" because the tag may carry attributes. An opening without a closing tag ends the
// search, and the packets found before it are still returned.
QList<QByteArray> extractXmpPackets(const QByteArray &bytes)
{
    static const QByteArray open = "<x:xmpmeta";
    static const QByteArray close = "</x:xmpmeta>";
    QList<QByteArray> packets;
    qsizetype position = 0;
    for (;;) {
        const qsizetype start = bytes.indexOf(open, position);
        if (start < 0)
            break;
        const qsizetype end = bytes.indexOf(close, start);
        if (end < 0)
            break;
        packets.append(bytes.mid(start, end + close.size() - start));
        position = end + close.size();
    }
    return packets;
}

// The brackets go and the rest is split at commas: "[87, 37, 4021/100]" gives the parts 87, 37 and
// 4021/100. With the reference "W" the degrees are negated; any reference other than S or W, a
// blank one included, leaves the sign alone. Returns nullopt when the parts give no degrees.
std::optional<double> gpsToDecimal(const QString &printed, const QString &reference)
{
    QString text = printed;
    text.remove(QLatin1Char('[')).remove(QLatin1Char(']'));
    QStringList parts;
    for (const QString &part : text.split(QLatin1Char(','))) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    }
    const std::optional<double> degrees = gps_text::degreesOfElements(parts);
    if (!degrees)
        return std::nullopt;
    double value = *degrees;
    const QString ref = reference.trimmed().toUpper();
    if (ref == QLatin1String("S") || ref == QLatin1String("W"))
        value = -value;
    return value;
}

QString firstNonEmpty(const QStringList &values)
{
    for (const QString &value : values) {
        if (!value.trimmed().isEmpty())
            return value.trimmed();
    }
    return {};
}

std::optional<Json> exifToolAnswer(const QByteArray &standardOutput)
{
    // ExifTool writes its JSON in UTF-8; what it copies from a file can nest as the file does.
    const std::string_view text(standardOutput.constData(), size_t(standardOutput.size()));
    // Tested on the raw text, before a tree is built from it, so an answer nested too deeply never
    // becomes a Json value.
    if (json::nestsDeeperThan(text, json::kMaxOutsideNesting))
        return std::nullopt;
    // Exceptions are switched off: malformed or empty output gives a discarded value, which the
    // next test turns into nullopt.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        return std::nullopt;
    return parsed;
}

} // namespace photo_metadata_detail

namespace {

using namespace photo_metadata_detail;

// Keywords in first-seen form, each once (exact match).
class KeywordSet {
public:
    // Trimming comes before the lookup, so " Lake" and "Lake" are one keyword, while "lake" is
    // another. Blank keywords are ignored.
    void add(const QString &keyword)
    {
        const QString trimmed = keyword.trimmed();
        if (trimmed.isEmpty() || m_seen.contains(trimmed))
            return;
        m_seen.insert(trimmed);
        m_items.append(trimmed);
    }
    QStringList sorted() const
    {
        QStringList items = m_items;
        std::sort(items.begin(), items.end()); // by UTF-16 code unit: upper case first
        return items;
    }

private:
    QSet<QString> m_seen;
    QStringList m_items;
};

// One XMP packet as a small element tree (element names and attribute names are local
// names in lower case).
struct XmpElement {
    QString name;
    // Needed because names are stored without their prefix and in lower case: rdf:Description and
    // dc:description would otherwise look the same.
    bool rdfContainer = false; // an element of the RDF syntax itself (rdf:Description)
    QList<QPair<QString, QString>> attributes;
    QString text; // the text directly inside it
    // Indexes into the shared element vector, not pointers, because that vector moves its elements
    // as it grows.
    std::vector<int> children;
};

// Real packets nest a handful of levels and hold a few hundred elements; anything far
// past that is not metadata a camera or an editor wrote, and is skipped as unreadable.
constexpr size_t kMaxXmpDepth = 64;
constexpr size_t kMaxXmpElements = 100000;

// Keeps the indexes of the elements still open on a stack, so the innermost one receives new
// children and text. The caller must drop elements when this returns false: after a syntax error
// the vector can still hold the part read so far.
bool parseXmp(const QByteArray &packet, std::vector<XmpElement> &elements)
{
    QXmlStreamReader reader(packet);
    std::vector<int> open;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // Tested before the element is added: with 64 elements open, one more start tag
            // rejects the whole packet.
            if (open.size() >= kMaxXmpDepth || elements.size() >= kMaxXmpElements) {
                elements.clear();
                return false;
            }
            XmpElement element;
            element.name = reader.name().toString().toLower();
            element.rdfContainer = reader.namespaceUri()
                                   == QLatin1String("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                element.attributes.append({attribute.name().toString().toLower(), attribute.value().toString()});
            // The index is the position the element is about to get. Parents are stored before
            // their children, which gives the document order that the later walks rely on.
            const int index = int(elements.size());
            if (!open.empty())
                elements[size_t(open.back())].children.push_back(index);
            elements.push_back(std::move(element));
            open.push_back(index);
        } else if (reader.isEndElement()) {
            if (!open.empty())
                open.pop_back();
        } else if (reader.isCharacters() && !open.empty()) {
            // Character data can arrive in several pieces, so it is appended. For "a<b>x</b>c" the
            // outer element holds "ac" and b holds "x".
            elements[size_t(open.back())].text += reader.text();
        }
    }
    return !reader.hasError() && !elements.empty();
}

// Descendants in document order (an element before its children). Elements are stored in
// document order, so an element's subtree is the run of indexes after it up to the next
// element that is not below it; the walk keeps its own stack instead of recursing.
void descendants(const std::vector<XmpElement> &elements, int index, std::vector<int> &out)
{
    // Each stack entry pairs an element with the position of its next unvisited child. The
    // starting element itself is not put in out.
    std::vector<std::pair<int, size_t>> stack{{index, 0}};
    while (!stack.empty()) {
        auto &[current, next] = stack.back();
        const std::vector<int> &children = elements[size_t(current)].children;
        if (next == children.size()) {
            stack.pop_back();
            continue;
        }
        // The child is copied and the position advanced before the push below, because pushing can
        // reallocate the stack and leave current and next dangling.
        const int child = children[next++];
        out.push_back(child);
        stack.push_back({child, 0});
    }
}

// The element's own text followed by the text of everything below it, in document order.
QString allText(const std::vector<XmpElement> &elements, int index)
{
    // Own text comes first even when it surrounds a child: "a<b>x</b>c" gives "acx".
    QString text = elements[size_t(index)].text;
    std::vector<int> below;
    descendants(elements, index, below);
    for (int child : below)
        text += elements[size_t(child)].text;
    return text;
}

// One object serves all packets of a file, so a description found in an earlier packet is kept
// over later ones.
struct XmpFindings {
    QString description;
};

// Adds one packet's findings to what is already known. Keywords accumulate over the packets, while
// dateTaken is filled only when still empty; it arrives holding the EXIF date, which therefore
// wins.
void readXmpPacket(const std::vector<XmpElement> &elements, KeywordSet &keywords, QString &dateTaken,
                   XmpFindings &findings)
{
    // Elements are stored in document order already.
    for (int index = 0; index < int(elements.size()); ++index) {
        const XmpElement &element = elements[size_t(index)];
        const QString &name = element.name;
        // The prefix is not looked at. Each list item at any depth below the element becomes a
        // keyword, made of all the text inside it.
        if (name == QLatin1String("subject")) {
            std::vector<int> below;
            descendants(elements, index, below);
            for (int child : below) {
                if (elements[size_t(child)].name == QLatin1String("li"))
                    keywords.add(allText(elements, child));
            }
        }
        // rdf:Description is the container of every property, the subject list included:
        // its first list item is no description.
        if (findings.description.isEmpty() && name == QLatin1String("description") && !element.rdfContainer) {
            std::vector<int> below;
            descendants(elements, index, below);
            for (int child : below) {
                // The text is taken from list items, since XMP stores a description as a list of
                // language versions. The first item that is not blank wins.
                if (elements[size_t(child)].name != QLatin1String("li"))
                    continue;
                const QString text = allText(elements, child).trimmed();
                if (!text.isEmpty()) {
                    findings.description = text;
                    break;
                }
            }
        }
        // Whichever of the two names comes first in the document supplies the date; neither is
        // preferred over the other.
        if (dateTaken.isEmpty() && (name == QLatin1String("createdate") || name == QLatin1String("datetimeoriginal")))
            dateTaken = allText(elements, index).trimmed();
        // RDF lets a simple property stand as an attribute of its container instead of a child
        // element, so the two date names are looked for here as well.
        for (const auto &[attributeName, value] : element.attributes) {
            if (value.trimmed().isEmpty())
                continue;
            if (dateTaken.isEmpty()
                && (attributeName == QLatin1String("createdate") || attributeName == QLatin1String("datetimeoriginal")))
                dateTaken = value.trimmed();
        }
    }
}

// A string gives its content without quotes; any other value gives its JSON form, so the number
// 41.5 becomes "41.5" and an array its bracketed text.
QString jsonText(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// The member under the first key, or under the second when the first is absent or null.
const Json *member(const Json &row, const char *key, const char *fallback)
{
    // The result points into row and is valid only while row lives unchanged. A blank string under
    // the first key counts as present and stops the fallback, unlike in rowValue, which moves on
    // past blank texts.
    auto found = row.find(key);
    if (found != row.end() && !found->is_null())
        return &*found;
    found = row.find(fallback);
    if (found != row.end() && !found->is_null())
        return &*found;
    return nullptr;
}

// Returns the first text that is not blank, in the order of the keys, or an empty string when none
// has one.
QString rowValue(const Json &row, std::initializer_list<const char *> keys)
{
    for (const char *key : keys) {
        auto found = row.find(key);
        if (found == row.end() || found->is_null())
            continue;
        const QString text = jsonText(*found).trimmed();
        if (!text.isEmpty())
            return text;
    }
    return {};
}

// Going through text accepts both a JSON number and a quoted one: 41.5 and "41.5" give the same
// value. Text that is not entirely a number, or a missing member, gives nullopt.
std::optional<double> jsonNumber(const Json *value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const double number = jsonText(*value).trimmed().toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

// Lays one ExifTool row over what the bytes gave. A date or description that is not blank replaces
// the earlier one, and keywords are added to those already collected.
void readExifToolRow(const Json &row, PhotoMetadata &metadata, KeywordSet &keywords)
{
    const QString taken = rowValue(row, {"DateTimeOriginal", "EXIF:DateTimeOriginal", "XMP:DateTimeOriginal"});
    if (!taken.isEmpty())
        metadata.dateTaken = taken;
    // Assigned even when the row has no such value; an empty modified time is filled from the file
    // system later, in finished.
    metadata.fileCreated = rowValue(row, {"FileCreateDate", "File:FileCreateDate"});
    metadata.fileModified = rowValue(row, {"FileModifyDate", "File:FileModifyDate"});
    if (const Json *description = member(row, "Description", "XMP-dc:Description")) {
        const QString text = jsonText(*description).trimmed();
        if (!text.isEmpty())
            metadata.description = text;
    }
    if (const Json *subject = member(row, "Subject", "XMP-dc:Subject")) {
        if (subject->is_array()) {
            for (const Json &item : *subject) {
                if (!item.is_null())
                    keywords.add(jsonText(item));
            }
        } else {
            // ExifTool prints a list of one keyword as a plain string: it is that one
            // keyword, commas included ("Doe, Jane").
            keywords.add(jsonText(*subject));
        }
    }
    if (const Json *location = member(row, "Location", "XMP-iptcCore:Location")) {
        const QString text = jsonText(*location).trimmed();
        if (!text.isEmpty())
            metadata.rawTags.insert(QStringLiteral("XMP Location"), text);
    }
    // A coordinate already decoded from EXIF is kept and ExifTool's fills a gap. The printed texts
    // are not set here, so latitude can have a value while latitudeText is empty.
    if (!metadata.latitude)
        metadata.latitude = jsonNumber(member(row, "GPSLatitude", "Composite:GPSLatitude"));
    if (!metadata.longitude)
        metadata.longitude = jsonNumber(member(row, "GPSLongitude", "Composite:GPSLongitude"));
}

// Sets the date, coordinates and raw tags straight into metadata but hands the description back
// separately, because the caller can prefer the XMP one.
void readExif(const QByteArray &bytes, PhotoMetadata &metadata, QString &exifDescription)
{
    const QList<exif::PrintedTag> tags = exif::readPrintedTags(bytes);
    QHash<QString, QString> values;
    for (const auto &[name, printed] : tags) {
        const QString trimmed = printed.trimmed();
        // The first occurrence of a name wins here, even when its text is blank.
        if (!values.contains(name))
            values.insert(name, trimmed);
    }
    auto value = [&](const char *name) { return values.value(QString::fromLatin1(name)); };
    // The moment the picture was taken comes before the moment it was digitized, and the general
    // image date is the last resort.
    metadata.dateTaken = firstNonEmpty(
        {value("EXIF DateTimeOriginal"), value("EXIF DateTimeDigitized"), value("Image DateTime")});
    exifDescription = firstNonEmpty({value("Image ImageDescription"), value("EXIF UserComment")});
    // The printed text is kept only for a coordinate that was really read: an empty GPS
    // directory prints "[0/0, 0/0, 0/0]", which is no position.
    const QString latitude = value("GPS GPSLatitude");
    if (!latitude.isEmpty()) {
        const QString reference = value("GPS GPSLatitudeRef");
        metadata.latitude = gpsToDecimal(latitude, reference);
        if (metadata.latitude)
            metadata.latitudeText = (latitude + QLatin1Char(' ') + reference).trimmed();
    }
    const QString longitude = value("GPS GPSLongitude");
    if (!longitude.isEmpty()) {
        const QString reference = value("GPS GPSLongitudeRef");
        metadata.longitude = gpsToDecimal(longitude, reference);
        if (metadata.longitude)
            metadata.longitudeText = (longitude + QLatin1Char(' ') + reference).trimmed();
    }
    // Blank texts are left out. insert replaces, so a name that occurs twice keeps its later text
    // in rawTags.
    for (const auto &[name, printed] : tags) {
        if (!printed.trimmed().isEmpty())
            metadata.rawTags.insert(name, printed.trimmed());
    }
}

// Must run after readExif when both are used: it passes metadata.dateTaken on to be filled only
// where EXIF left it empty.
void readXmp(const QByteArray &bytes, PhotoMetadata &metadata, KeywordSet &keywords, QString &xmpDescription)
{
    XmpFindings findings;
    for (const QByteArray &packet : extractXmpPackets(bytes)) {
        std::vector<XmpElement> elements;
        if (!parseXmp(packet, elements))
            continue; // a packet that does not parse is skipped
        readXmpPacket(elements, keywords, metadata.dateTaken, findings);
    }
    xmpDescription = findings.description;
}

// Asks about a single file in one of three ways: through the given session, through a program
// searched for now when findExifTool is set, or not at all. Whatever goes wrong, metadata keeps
// what the bytes gave.
void readWithExifTool(const QString &path, bool findExifTool, ExifToolSession *session, PhotoMetadata &metadata,
                      KeywordSet &keywords, int timeLimit = 0, QString *unreadable = nullptr)
{
    const QStringList arguments = PhotoMetadataReader::exifToolArguments(path);
    ExifToolRun run;
    if (session) {
        run = session->run(arguments, timeLimit);
        // A timeout is the one failure reported through unreadable; a non-zero exit status or an
        // unusable answer just leaves the file with its embedded data. A limit of 20000 prints as
        // "20 seconds".
        if (run.timedOut && unreadable)
            *unreadable = QStringLiteral("ExifTool could not read the file within %1 seconds.").arg(timeLimit / 1000.0);
    } else {
        if (!findExifTool)
            return;
        const std::optional<QString> program = exiftool::find();
        if (!program)
            return;
        run = exiftool::run(*program, arguments);
    }
    if (!run.succeeded())
        return;
    const std::optional<Json> parsed = exifToolAnswer(run.standardOutput);
    // One path was asked about, so the answer is the first row.
    if (!parsed || parsed->empty() || !(*parsed)[0].is_object())
        return;
    readExifToolRow((*parsed)[0], metadata, keywords);
}

// Local time without an offset, such as "2019-07-04T10:11:12.000"; empty when the system gives no
// valid time.
QString fileSystemModifiedTime(const QString &path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!modified.isValid())
        return {};
    return modified.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

// Declared ahead of its body because the public overloads below call it, while its body needs
// helpers defined after them.
PhotoMetadata readFile(const QString &path, bool findExifTool, ExifToolSession *session, int timeLimit = 0,
                       QString *unreadable = nullptr);

} // namespace

// The path must stay the last argument: exifToolRows removes it and appends its own list. "-n"
// asks for plain numbers, so coordinates come as signed decimals that jsonNumber can parse instead
// of text in degrees and minutes.
QStringList PhotoMetadataReader::exifToolArguments(const QString &path)
{
    // Only the tags the rows are read for. -fast: a JPEG's end is not searched for trailers
    // (none holds these tags).
    return {QStringLiteral("-j"),
            QStringLiteral("-fast"),
            QStringLiteral("-EXIF:DateTimeOriginal"),
            QStringLiteral("-XMP:DateTimeOriginal"),
            QStringLiteral("-FileCreateDate"),
            QStringLiteral("-FileModifyDate"),
            QStringLiteral("-XMP-dc:Description"),
            QStringLiteral("-XMP-dc:Subject"),
            QStringLiteral("-XMP-iptcCore:Location"),
            QStringLiteral("-n"),
            QStringLiteral("-Composite:GPSLatitude"),
            QStringLiteral("-Composite:GPSLongitude"),
            path};
}

// Searches for ExifTool on each call, which can start a probing process; for many files a shared
// session avoids that.
PhotoMetadata PhotoMetadataReader::read(const QString &path)
{
    return readFile(path, true, nullptr);
}

// A null session means that ExifTool is not used or searched for, and the record comes from the
// file's bytes and the file system.
PhotoMetadata PhotoMetadataReader::read(const QString &path, ExifToolSession *session)
{
    return readFile(path, false, session);
}

PhotoMetadata PhotoMetadataReader::read(const QString &path, ExifToolSession *session, int timeLimit,
                                        QString *unreadable)
{
    return readFile(path, false, session, timeLimit, unreadable);
}

namespace {

// One file's read in progress: what its own bytes say, before ExifTool's answer.
struct Reading {
    PhotoMetadata metadata;
    KeywordSet keywords;
    bool exists = false;
};

// Collects the record from the bytes alone. Keywords stay in their set, because ExifTool may still
// add some before finished sorts them.
Reading readEmbedded(const QString &path)
{
    Reading reading;
    // A folder or a missing path leaves exists false, and the reader then returns the empty record
    // without asking ExifTool.
    if (!QFileInfo(path).isFile())
        return reading;
    reading.exists = true;
    QString exifDescription;
    QString xmpDescription;
    try {
        QFile file(path);
        // The throw jumps to the handler below with exists already true, so ExifTool is still
        // asked about the file and its modified time is still filled in.
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("unreadable");
        const QByteArray bytes = file.readAll();
        file.close();
        // EXIF goes first so that its date takes precedence over the one in XMP.
        readExif(bytes, reading.metadata, exifDescription);
        readXmp(bytes, reading.metadata, reading.keywords, xmpDescription);
    } catch (const std::exception &) {
        // What was read so far stays; the XMP step goes with the EXIF step.
    }
    // Placed after the handler so that a description found before an error is kept. XMP's text
    // wins over EXIF's when both are there.
    reading.metadata.description = xmpDescription.isEmpty() ? exifDescription : xmpDescription;
    return reading;
}

// The last step for a file, to be called once: it moves the metadata out of reading. It has to
// follow the ExifTool step, since the file system's time is used only when ExifTool gave none and
// the keywords are copied out here.
PhotoMetadata finished(Reading &reading, const QString &path)
{
    if (!reading.exists)
        return reading.metadata;
    if (reading.metadata.fileModified.isEmpty())
        reading.metadata.fileModified = fileSystemModifiedTime(path);
    reading.metadata.keywords = reading.keywords.sorted();
    return std::move(reading.metadata);
}

PhotoMetadata readFile(const QString &path, bool findExifTool, ExifToolSession *session, int timeLimit,
                       QString *unreadable)
{
    Reading reading = readEmbedded(path);
    if (!reading.exists)
        return reading.metadata;
    try {
        readWithExifTool(path, findExifTool, session, reading.metadata, reading.keywords, timeLimit, unreadable);
    } catch (const std::exception &) {
        // ExifTool's answer could not be read; what it set before stays.
    }
    return finished(reading, path);
}

// ExifTool's answer for several files in one command: each file's row, in the order asked,
// or nothing when the command did not succeed for every file or its rows do not match.
std::optional<Json> exifToolRows(const QStringList &paths, ExifToolSession &session, int timeLimit)
{
    // Built with an empty path, which is removed again, so that a group asks for exactly the tags
    // a single file does.
    QStringList arguments = PhotoMetadataReader::exifToolArguments(QString());
    arguments.removeLast();
    arguments += paths;
    const ExifToolRun run = session.run(arguments, timeLimit);
    if (!run.succeeded())
        return std::nullopt;
    std::optional<Json> parsed = exifToolAnswer(run.standardOutput);
    // Fewer or more rows than paths would shift results onto the wrong photos, so the whole answer
    // is refused.
    if (!parsed || parsed->size() != size_t(paths.size()))
        return std::nullopt;
    for (size_t i = 0; i < parsed->size(); ++i) {
        const Json &row = (*parsed)[i];
        // Each row must name the file asked for at its position. One mismatch discards all rows,
        // and the caller then asks about each file alone.
        if (!row.is_object() || jsonText(row.value("SourceFile", Json())) != paths[qsizetype(i)])
            return std::nullopt;
    }
    return parsed;
}

} // namespace

QList<PhotoMetadata> PhotoMetadataReader::read(const QStringList &paths, ExifToolSession *session)
{
    return read(paths, session, 0, nullptr);
}

// The result has one record per path, in the same order, with an empty record for a path that is
// no file. unreadable, when given, is replaced by a list of the same length.
QList<PhotoMetadata> PhotoMetadataReader::read(const QStringList &paths, ExifToolSession *session, int timeLimit,
                                               QStringList *unreadable)
{
    std::vector<Reading> readings;
    readings.reserve(size_t(paths.size()));
    QStringList asked;
    for (const QString &path : paths) {
        readings.push_back(readEmbedded(path));
        if (readings.back().exists)
            asked.append(path);
    }
    std::optional<Json> rows;
    // The group command needs a session and at least two existing files without repeats; a single
    // file or a list with duplicates goes through separate commands below.
    if (session && asked.size() > 1 && QSet<QString>(asked.cbegin(), asked.cend()).size() == asked.size()) {
        try {
            rows = exifToolRows(asked, *session, timeLimit);
        } catch (const std::exception &) {
            // Leaves rows empty, so an exception has the same effect as a refused answer: one
            // command per file.
            rows.reset();
        }
    }
    QList<PhotoMetadata> read;
    read.reserve(paths.size());
    // Sized before the loop because the loop hands out pointers to single entries; an entry left
    // empty means that no timeout was reported for that photo.
    if (unreadable)
        *unreadable = QStringList(paths.size(), QString());
    size_t row = 0;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        Reading &reading = readings[size_t(i)];
        // Missing files were not asked about and have no row, so row moves only for existing ones.
        // For a, a missing file and c, the answer has two rows: row 0 goes to a and row 1 to c.
        if (reading.exists) {
            try {
                // Without rows each file gets its own command and its own time limit, so a file
                // that hangs ExifTool is reported alone while the rest of its group is still read.
                // row advances before the call, so an exception in one row does not shift the
                // next.
                if (rows)
                    readExifToolRow((*rows)[row++], reading.metadata, reading.keywords);
                else
                    readWithExifTool(paths[i], false, session, reading.metadata, reading.keywords, timeLimit,
                                     unreadable ? &(*unreadable)[i] : nullptr);
            } catch (const std::exception &) {
                // ExifTool's answer could not be read; what it set before stays.
            }
        }
        read.append(finished(reading, paths[i]));
    }
    return read;
}

namespace photo_metadata_detail {

// Converts a row on its own, with no file behind it: nothing comes from embedded bytes, and a
// missing modified time stays empty.
PhotoMetadata fromExifToolRow(const Json &row)
{
    PhotoMetadata metadata;
    KeywordSet keywords;
    readExifToolRow(row, metadata, keywords);
    metadata.keywords = keywords.sorted();
    return metadata;
}

// Follows the same steps and precedence as readEmbedded, but on bytes already in memory and
// without its handler, so an exception from either step reaches the caller.
PhotoMetadata fromEmbedded(const QByteArray &bytes)
{
    PhotoMetadata metadata;
    KeywordSet keywords;
    QString exifDescription;
    QString xmpDescription;
    readExif(bytes, metadata, exifDescription);
    readXmp(bytes, metadata, keywords, xmpDescription);
    metadata.description = xmpDescription.isEmpty() ? exifDescription : xmpDescription;
    metadata.keywords = keywords.sorted();
    return metadata;
}

} // namespace photo_metadata_detail
