/*
 * Turns the EXIF block of an image held in memory into printed tags, and copies XMP, IPTC and
 * colour profile from one encoding of a photo to another, both through Exiv2. Both entry points
 * take one process-wide lock and then set the library up, so their calls run one after another.
 * Reading goes tag by tag: the group name picks a directory, the value's type picks how it is
 * printed. Copying loads both images, moves over the blocks the original has and rewrites the
 * edited image in memory.
 */
#include "services/photo_metadata/exif_tag_reader.h"

#include <QStringList>

#include <exiv2/exiv2.hpp>

#include <mutex>
#include <stdexcept>

namespace exif {

namespace {

// The library's XMP toolkit is set up once and its parsers are not meant to run on
// several threads at a time, so every read holds this lock.
std::mutex &libraryMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Callers hold libraryMutex() already; the once flag keeps the setup to the first call. Muting the
// log applies to the whole process, so problems in a file show up only as exceptions.
void prepareLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
    });
}

// The directory part of a tag name; empty for directories that are not read (maker notes).
QString directoryName(const std::string &group)
{
    if (group == "Image")
        return QStringLiteral("Image");
    if (group == "Photo")
        return QStringLiteral("EXIF");
    if (group == "GPSInfo")
        return QStringLiteral("GPS");
    if (group == "Iop")
        return QStringLiteral("Interoperability");
    if (group == "Thumbnail")
        return QStringLiteral("Thumbnail");
    // The empty name is the signal on which readPrintedTags() skips the tag.
    return {};
}

// The fraction is neither reduced nor divided: 50/10 stays "50/10", 28/1 becomes "28", and a zero
// denominator is printed like any other.
QString printRational(qint64 numerator, qint64 denominator)
{
    if (denominator == 1)
        return QString::number(numerator);
    return QString::number(numerator) + QLatin1Char('/') + QString::number(denominator);
}

// Bytes from 0x80 up count as text so that UTF-8 passes; control bytes other than tab and line
// breaks mark the value as binary.
bool isTextByte(unsigned char c)
{
    return (c >= 0x20 && c < 0x7f) || c == '\t' || c == '\n' || c == '\r' || c >= 0x80;
}

QString listOrSingle(const QStringList &items)
{
    if (items.size() == 1)
        return items.first();
    return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Bytes print as text when they read as text (trailing NULs dropped), else as numbers.
QString printBytes(const Exiv2::Value &value)
{
    const long size = value.size();
    QByteArray bytes(int(size), '\0');
    if (size > 0)
        value.copy(reinterpret_cast<Exiv2::byte *>(bytes.data()), Exiv2::littleEndian);
    QByteArray text = bytes;
    // Only the copy is shortened, because the number form below must show every byte: 2, 3, 0, 0
    // fails as text and prints as "[2, 3, 0, 0]". A value of nothing but NULs has no text left and
    // prints as numbers too.
    while (text.endsWith('\0'))
        text.chop(1);
    bool readsAsText = !text.isEmpty();
    for (char c : text)
        readsAsText = readsAsText && isTextByte(static_cast<unsigned char>(c));
    if (readsAsText)
        return QString::fromUtf8(text);
    QStringList items;
    for (char c : bytes)
        items.append(QString::number(static_cast<unsigned char>(c)));
    return items.isEmpty() ? QString() : listOrSingle(items);
}

QString printValue(const Exiv2::Exifdatum &datum)
{
    const Exiv2::Value &value = datum.value();
    // This must come before the switch: a user comment has the type "undefined" and would
    // otherwise be printed as raw bytes, character-set prefix included.
    if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&value))
        return QString::fromStdString(comment->comment()).remove(QChar(0));
    const long count = value.count();
    QStringList items;
    switch (value.typeId()) {
    case Exiv2::asciiString: {
        QString text = QString::fromStdString(value.toString());
        while (text.endsWith(QChar(0)))
            text.chop(1);
        return text;
    }
    case Exiv2::unsignedByte:
    case Exiv2::undefined:
    case Exiv2::signedByte:
        return printBytes(value);
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
        for (long i = 0; i < count; ++i) {
            const Exiv2::Rational r = value.toRational(i);
            items.append(printRational(r.first, r.second));
        }
        break;
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        for (long i = 0; i < count; ++i)
            items.append(QString::number(double(value.toFloat(i))));
        break;
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
    case Exiv2::tiffIfd:
        for (long i = 0; i < count; ++i)
            items.append(QString::number(qint64(value.toLong(i))));
        break;
    // Remaining types keep the library's own text, without the brackets the lists above get.
    default:
        return QString::fromStdString(value.toString());
    }
    return items.isEmpty() ? QString() : listOrSingle(items);
}

} // namespace

QList<PrintedTag> readPrintedTags(const QByteArray &bytes)
{
    std::lock_guard lock(libraryMutex());
    prepareLibrary();
    QList<PrintedTag> tags;
    try {
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(
                                                                    bytes.constData()),
                                                                long(bytes.size()));
        // This exception is not an Exiv2 error, so it passes the handler below and reaches the
        // caller without the "EXIF: " prefix.
        if (!image.get())
            throw std::runtime_error("The file is not an image the EXIF reader knows.");
        image->readMetadata();
        for (const Exiv2::Exifdatum &datum : image->exifData()) {
            const QString directory = directoryName(datum.groupName());
            if (directory.isEmpty())
                continue;
            tags.append({directory + QLatin1Char(' ') + QString::fromStdString(datum.tagName()), printValue(datum)});
        }
    } catch (const Exiv2::AnyError &error) {
        throw std::runtime_error(std::string("EXIF: ") + error.what());
    }
    return tags;
}

QByteArray carryOverMetadata(const QByteArray &original, const QByteArray &edited)
{
    std::lock_guard lock(libraryMutex());
    prepareLibrary();
    Exiv2::Image::AutoPtr source;
    try {
        source = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(original.constData()),
                                           long(original.size()));
        source->readMetadata();
    } catch (const Exiv2::Error &) {
        return edited; // a format the library does not read carries nothing it could keep
    }
    try {
        auto target = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(edited.constData()),
                                                long(edited.size()));
        // Writing rebuilds the metadata from what is loaded, so the edited image's own EXIF has to
        // be read first or it would be lost.
        target->readMetadata();
        bool changed = false;
        if (!source->xmpPacket().empty()) {
            target->setXmpPacket(source->xmpPacket());
            // Makes the writer store the packet as it stands instead of building a new one from
            // the parsed properties.
            target->writeXmpFromPacket(true);
            changed = true;
        }
        if (!source->iptcData().empty()) {
            target->setIptcData(source->iptcData());
            changed = true;
        }
        if (source->iccProfileDefined()) {
            // A copy of the profile bytes, since setIccProfile() may take over the buffer it is
            // given while the source image still owns its own.
            Exiv2::DataBuf profile(source->iccProfile()->pData_, source->iccProfile()->size_);
            target->setIccProfile(profile, false);
            changed = true;
        }
        // With nothing to carry over, the edited bytes go back untouched rather than through a
        // rewrite.
        if (!changed)
            return edited;
        target->writeMetadata();
        // The image works on memory, so the rewritten file is in its io object; it is read from
        // the start, whatever position writing left behind.
        Exiv2::BasicIo &io = target->io();
        io.open();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf written = io.read(long(io.size()));
        io.close();
        return QByteArray(reinterpret_cast<const char *>(written.pData_), int(written.size_));
    } catch (const Exiv2::Error &error) {
        throw std::runtime_error(error.what());
    }
}

} // namespace exif
