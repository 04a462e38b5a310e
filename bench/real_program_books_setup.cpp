// The files and the few catalog details of the book walk of bench/real_program_books.sh that
// the program's own pages do not reach quickly, made with the program's own edit code (never
// SQL of its own) in the home the script gives (HOME):
//
//   kv_books_walk_setup files <folder>    writes a small family tree as a GEDCOM file, the
//       photos (OpenCV's sample photos of people, one padded into a half-length portrait)
//       and a letter scan into <folder>; the script imports the tree and adds the photo
//       folder through the program's pages, and names the faces there;
//   kv_books_walk_setup details <folder>  after the import: stores the letter as a titled
//       document linked to the eldest man of the tree and gives the eldest couple a
//       biography and a profile photo (the person editor's save).
//
// Prints what it did, one line each; exits 1 with the error when a step fails.

#include "catalog_edits/document_edits.h"
#include "catalog_edits/family_edits.h"
#include "core/sql/sql_factory.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "models/document_record.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

const QString kOpenCvSamples = QStringLiteral("/usr/share/doc/opencv-doc");

// Three generations: the eldest couple (him born in a place with a long name) with five
// children; one son married, with two children of his own.
const char *kGedcom = R"(0 HEAD
1 SOUR KV_BOOKS_WALK
1 GEDC
2 VERS 5.5.1
1 CHAR UTF-8
0 @I1@ INDI
1 NAME Johann /Ürlinger/
1 SEX M
1 BIRT
2 DATE 12 MAR 1851
2 PLAC Sankt Johann im Pongau, Salzburg, Austria-Hungary
1 DEAT
2 DATE 1921
2 PLAC Linz, Upper Austria
0 @I2@ INDI
1 NAME Åsa /Lindqvist/
1 SEX F
1 BIRT
2 DATE 3 JUN 1856
2 PLAC Göteborg, Västra Götaland, Sweden
1 DEAT
2 DATE 1930
0 @I3@ INDI
1 NAME Anna /Ürlinger/
1 SEX F
1 BIRT
2 DATE 1878
2 PLAC Bischofshofen, Salzburg
0 @I4@ INDI
1 NAME Karl /Ürlinger/
1 SEX M
1 BIRT
2 DATE 14 FEB 1880
2 PLAC Bischofshofen, Salzburg
0 @I5@ INDI
1 NAME Maria Theresia /Ürlinger/
1 SEX F
1 BIRT
2 DATE 1882
2 PLAC Linz
0 @I6@ INDI
1 NAME Josef /Ürlinger/
1 SEX M
1 BIRT
2 DATE 1885
2 PLAC Linz
0 @I7@ INDI
1 NAME Elsa /Ürlinger/
1 SEX F
1 BIRT
2 DATE 1889
2 PLAC Linz
0 @I8@ INDI
1 NAME Helga /Åberg/
1 SEX F
1 BIRT
2 DATE 1884
2 PLAC Malmö, Sweden
0 @I9@ INDI
1 NAME Lukas /Ürlinger/
1 SEX M
1 BIRT
2 DATE 1908
2 PLAC Wels, Upper Austria
0 @I10@ INDI
1 NAME Ingrid /Ürlinger/
1 SEX F
1 BIRT
2 DATE 1911
2 PLAC Wels, Upper Austria
0 @F1@ FAM
1 HUSB @I1@
1 WIFE @I2@
1 MARR
2 DATE 1877
1 CHIL @I3@
1 CHIL @I4@
1 CHIL @I5@
1 CHIL @I6@
1 CHIL @I7@
0 @F2@ FAM
1 HUSB @I4@
1 WIFE @I8@
1 CHIL @I9@
1 CHIL @I10@
0 TRLR
)";

void say(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QImage loadOrFail(const QString &path)
{
    QImage image(path);
    if (image.isNull())
        throw std::runtime_error(("cannot read " + path).toStdString());
    return image.convertToFormat(QImage::Format_RGB32);
}

void saveOrFail(const QImage &image, const QString &path)
{
    if (!image.save(path, nullptr, 92))
        throw std::runtime_error(("cannot write " + path).toStdString());
}

// A head-and-shoulders photo padded below with the colour of its last row into a tall
// half-length portrait, so the face sits in the top fifth of the picture.
QImage halfLengthPortrait(const QImage &head)
{
    const int height = head.height() * 3;
    QImage tall(head.width(), height, QImage::Format_RGB32);
    QPainter painter(&tall);
    painter.drawImage(0, 0, head);
    const QImage lastRow = head.copy(0, head.height() - 1, head.width(), 1);
    painter.drawImage(QRect(0, head.height(), head.width(), height - head.height()), lastRow);
    return tall;
}

// A letter scan: a cream sheet with a heading and lines of "handwriting".
QImage letterScan()
{
    QImage sheet(1240, 1754, QImage::Format_RGB32);
    sheet.fill(QColor(0xEF, 0xE6, 0xD0));
    QPainter painter(&sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(0x3A, 0x2E, 0x20));
    QFont heading(QStringLiteral("DejaVu Serif"), 40, QFont::Bold);
    painter.setFont(heading);
    painter.drawText(QRect(100, 120, 1040, 120), Qt::AlignCenter, QStringLiteral("Linz, den 4. Mai 1872"));
    QFont body(QStringLiteral("DejaVu Serif"), 26, QFont::Normal, true);
    painter.setFont(body);
    const QStringList lines = {
        QStringLiteral("Liebe Mutter, lieber Vater,"),
        QStringLiteral("die Reise über die Tauern war lang, aber wir sind"),
        QStringLiteral("gesund angekommen. Die Arbeit in der Werkstatt"),
        QStringLiteral("ist gut und der Meister ist ein gerechter Mann."),
        QStringLiteral("Grüßt mir die Geschwister in Sankt Johann."),
        QStringLiteral("Euer dankbarer Sohn"),
        QStringLiteral("Johann"),
    };
    int y = 330;
    for (const QString &line : lines) {
        painter.drawText(QPoint(130, y), line);
        y += 120;
    }
    return sheet;
}

FamilyPerson personNamed(const QString &first, const QString &last)
{
    for (const FamilyPerson &person : DatabaseHelper::instance().familyTree().getFamilyPeople())
        if (person.firstName == first && person.lastName == last)
            return person;
    throw std::runtime_error(("no tree person " + first + " " + last).toStdString());
}

void files(const QString &folderPath)
{
    QDir folder(folderPath);
    folder.mkpath(QStringLiteral("photos"));
    folder.mkpath(QStringLiteral("documents"));
    const QString photos = folder.filePath(QStringLiteral("photos"));
    const QString documents = folder.filePath(QStringLiteral("documents"));

    // The photos: a half-length portrait, a full figure and a sheet of four faces.
    const QString portrait = photos + QStringLiteral("/karl_half_length.jpg");
    saveOrFail(halfLengthPortrait(loadOrFail(kOpenCvSamples + QStringLiteral("/opencv4/html/face_swapped.jpg"))),
               portrait);
    saveOrFail(loadOrFail(kOpenCvSamples + QStringLiteral("/examples/data/messi5.jpg")),
               photos + QStringLiteral("/lukas_football.jpg"));
    const QString family = photos + QStringLiteral("/family_faces.jpg");
    saveOrFail(loadOrFail(kOpenCvSamples + QStringLiteral("/opencv4/html/facereg.jpg")).scaled(800, 800), family);
    const QString letter = documents + QStringLiteral("/letter_1872.jpg");
    saveOrFail(letterScan(), letter);
    say(QStringLiteral("photos and letter written under ") + folderPath);

    const QString gedcomPath = folder.filePath(QStringLiteral("uerlinger.ged"));
    QFile gedcom(gedcomPath);
    if (!gedcom.open(QIODevice::WriteOnly) || gedcom.write(kGedcom) < 0)
        throw std::runtime_error("cannot write the GEDCOM file");
    gedcom.close();
    say(QStringLiteral("family tree written to ") + gedcomPath);
}

void details(const QString &folderPath)
{
    QDir folder(folderPath);
    const QString family = folder.filePath(QStringLiteral("photos/family_faces.jpg"));
    const QString letter = folder.filePath(QStringLiteral("documents/letter_1872.jpg"));
    SqlExecutor &db = DatabaseHelper::instance();
    FamilyPerson johann = personNamed(QStringLiteral("Johann"), QStringLiteral("Ürlinger"));
    johann.biography = QStringLiteral(
        "Johann left the Pongau valley at twenty to work as a cabinet maker in Linz. He built the "
        "family's house on the Römerstraße himself and kept a workshop there until his death.");
    johann.profilePhotoPath = family;
    catalog_edits::saveFamilyPerson(db, johann);
    FamilyPerson asa = personNamed(QStringLiteral("Åsa"), QStringLiteral("Lindqvist"));
    asa.profilePhotoPath = family;
    catalog_edits::saveFamilyPerson(db, asa);
    say(QStringLiteral("biography and profile photos given to Johann Ürlinger and Åsa Lindqvist"));

    DocumentRecord record;
    record.title = QStringLiteral("Letter home from Linz, 1872");
    record.documentDate = QStringLiteral("4 May 1872");
    record.documentType = QStringLiteral("Letter");
    record.description = QStringLiteral("Johann's first letter to his parents after leaving Sankt Johann.");
    record.filePath = letter;
    record.createdAtMilliseconds = record.updatedAtMilliseconds = QDateTime::currentMSecsSinceEpoch();
    catalog_edits::saveDocumentWithPeople(db, record, {*johann.id});
    say(QStringLiteral("document \"%1\" linked to Johann Ürlinger").arg(record.title));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);                                     // fonts for the letter scan
    SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>()); // as the program's start-up
    const QStringList args = app.arguments();
    try {
        if (args.size() == 3 && args[1] == QLatin1String("files")) {
            files(QFileInfo(args[2]).absoluteFilePath());
            return 0;
        }
        if (args.size() == 3 && args[1] == QLatin1String("details")) {
            details(QFileInfo(args[2]).absoluteFilePath());
            return 0;
        }
    } catch (const std::exception &error) {
        std::fprintf(stderr, "kv_books_walk_setup: %s\n", error.what());
        return 1;
    }
    std::fprintf(stderr, "usage: kv_books_walk_setup files <folder> | details <folder>\n");
    return 1;
}
