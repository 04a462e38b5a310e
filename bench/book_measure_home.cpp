// Prepares the home of the outside book measurements (bench/real_program_book_measure.sh):
// a family tree of a few hundred persons written as a GEDCOM file and imported through the
// program's own GEDCOM import, camera-sized photos (1600 x 1200 JPEG, each its own picture)
// linked to the book's people through the catalog edits, each of those people with a
// profile photo, and one book whose people are chosen, a quarter of whose photos are
// selected, and whose pages are the starter book's proposals, added the way the workspace
// adds them. Run with HOME set to the prepared home: the catalog and the book database are
// where the program finds them.
//
//   kv_book_measure_home <photo folder> [<persons> <photos> <pages>]
//
// Prints what it made, one line each.

#include "books/book_starter.h"
#include "catalog_edits/book_page_edits.h"
#include "catalog_edits/family_edits.h"
#include "catalog_edits/person_link_edits.h"
#include "core/iso_time.h"
#include "core/sql/sql_factory.h"
#include "database/database_helper.h"
#include "database/family_tree_store.h"
#include "database/veyra_book_repository.h"
#include "services/gedcom_import_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// UTF-8 text, read with fromUtf8. The lengths of this table and the three below it are written out
// as modulos in familyGedcom (24, 12, 6 and 12), so a table and its modulo must change together or
// the index runs past the end.
const char *const kGiven[] = {"Anna",  "Erik",   "Ingrid",  "Lars",   "Sofie", "Johan",  "Karin", "Nils",
                              "Märta", "Oskar",  "Hedda",   "Gustav", "Elin",  "Axel",   "Ragna", "Tor",
                              "Åsa",   "Birger", "Solveig", "Henrik", "Greta", "Magnus", "Liv",   "Sven"};
const char *const kSurnames[] = {"Holm",   "Lindqvist", "Berg",  "Sørensen", "Dahl", "Ekström",
                                 "Nyberg", "Aune",      "Fjeld", "Haugen",   "Lund", "Strand"};
const char *const kPlaces[] = {"Bergen, Hordaland, Norway", "Uppsala, Sweden",
                               "Aarhus, Denmark",           "Sankt Johann im Pongau, Salzburg, Austria-Hungary",
                               "Trondheim, Norway",         "Minneapolis, Minnesota, USA"};
const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// A person is known by position in the people vector: index 0 is written as @I1@, index 1 as @I2@.
// Couples and child lists hold these indexes, so people are only appended, never removed or
// reordered. born is a year.
struct Person {
    QString given;
    QString surname;
    bool male = false;
    int born = 1850;
};

// Founding couples, then each couple's children, each of whom (up to the great-grandchildren)
// marries someone from outside the family and has children in turn, until the tree holds
// the persons asked for.
QString familyGedcom(int wanted)
{
    std::vector<Person> people;
    // Both fields are indexes into people. The child who carries on the family can be either one,
    // depending on sex.
    struct Couple {
        int husband;
        int wife;
    };
    // This is both the list of families to write and the queue the loop below works through.
    // children runs parallel to it: children[c] belongs to couples[c].
    std::vector<Couple> couples;
    std::vector<std::vector<int>> children;
    int serial = 0;
    // Appends one person and returns the index. Callers may pass a surname that refers into people
    // itself, so it must be copied into p before push_back, which can move the storage.
    const auto add = [&](bool male, const QString &surname, int born) {
        Person p;
        p.male = male;
        p.given = QString::fromUtf8(kGiven[(serial * 7 + (male ? 1 : 0)) % 24]);
        p.surname = surname;
        p.born = born;
        people.push_back(p);
        ++serial;
        return int(people.size()) - 1;
    };
    // The six founding couples are added without looking at wanted, so the tree never has fewer
    // than 12 persons. Husbands take surnames 0 to 5 and wives 6 to 11.
    for (int i = 0; i < 6; ++i) {
        const int h = add(true, QString::fromUtf8(kSurnames[i]), 1840 + i);
        const int w = add(false, QString::fromUtf8(kSurnames[(i + 6) % 12]), 1843 + i);
        couples.push_back({h, w});
    }
    // Couples appended inside the loop are reached later, so the tree grows generation by
    // generation. It stops at the wanted number, or earlier if the couples run out: each
    // generation is born at least 26 years after the last, and nobody born from 1990 on marries.
    for (std::size_t c = 0; c < couples.size() && int(people.size()) < wanted; ++c) {
        // A copy, not a reference, because the push_back below can reallocate couples while this
        // one is still in use.
        const Couple couple = couples[c];
        // Gives 2 to 5 children in a fixed cycle: couples 0, 1, 2 and 3 get 2, 3, 4 and 5, and
        // couple 4 gets 2 again.
        const int count = 2 + int((c * 5) % 4);
        std::vector<int> kids;
        for (int k = 0; k < count && int(people.size()) < wanted; ++k) {
            const bool male = (c + k) % 2 == 0;
            // The birth year is counted from the husband's: a father born in 1840 has children in
            // 1866, 1869 and so on.
            const int child = add(male, people[couple.husband].surname, people[couple.husband].born + 26 + 3 * k);
            kids.push_back(child);
            // Marriage is decided by birth year, not by counting generations. The size is checked
            // again because the child just added may have been the last person wanted.
            if (people[child].born < 1990 && int(people.size()) < wanted) {
                const int spouse = add(!male, QString::fromUtf8(kSurnames[(serial * 5) % 12]), people[child].born + 1);
                couples.push_back(male ? Couple{child, spouse} : Couple{spouse, child});
            }
        }
        // The marriages above may have lengthened couples, so children is brought to the same
        // length before the list is stored.
        children.resize(couples.size());
        children[c] = kids;
    }
    // Covers the case where the loop body never ran. Couples whose turn never came keep an empty
    // list, which the family records below read without a check.
    children.resize(couples.size());

    QString text;
    QTextStream out(&text);
    out << "0 HEAD\n1 SOUR KV_BOOK_MEASURE\n1 GEDC\n2 VERS 5.5.1\n1 CHAR UTF-8\n";
    for (std::size_t i = 0; i < people.size(); ++i) {
        const Person &p = people[i];
        out << "0 @I" << i + 1 << "@ INDI\n";
        out << "1 NAME " << p.given << " /" << p.surname << "/\n";
        out << "1 SEX " << (p.male ? "M" : "F") << "\n";
        // The day stays between 1 and 28, so it is valid in every month, February included. Person
        // 13 is born on 14 FEB.
        out << "1 BIRT\n2 DATE " << (1 + i % 28) << ' ' << kMonths[i % 12] << ' ' << p.born << "\n";
        out << "2 PLAC " << QString::fromUtf8(kPlaces[i % 6]) << "\n";
        // People born before 1930 die at 60 to 84 by this sum; later ones get no death record.
        if (p.born < 1930)
            out << "1 DEAT\n2 DATE " << p.born + 60 + int(i % 25) << "\n2 PLAC "
                << QString::fromUtf8(kPlaces[(i + 1) % 6]) << "\n";
    }
    // Family ties are written only in these records; the person records above carry no links back
    // to them.
    for (std::size_t c = 0; c < couples.size(); ++c) {
        out << "0 @F" << c + 1 << "@ FAM\n";
        out << "1 HUSB @I" << couples[c].husband + 1 << "@\n";
        out << "1 WIFE @I" << couples[c].wife + 1 << "@\n";
        for (const int kid : children[c])
            out << "1 CHIL @I" << kid + 1 << "@\n";
    }
    out << "0 TRLR\n";
    out.flush();
    return text;
}

// A picture of its own per photo: a sky-to-ground gradient, soft shapes and a caption, so
// that every file decodes as real camera work does.
void writePhoto(const QString &path, int index)
{
    QImage image(1600, 1200, QImage::Format_RGB32);
    // The seed comes from the index alone, so a picture does not depend on which thread draws it
    // or in what order, and the threads share no generator.
    QRandomGenerator random(quint32(index * 2654435761u));
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 1200);
    // Steps of 37 degrees share no factor with 360, so the top hue repeats only after 360 photos.
    // The bottom hue is always 120 degrees further on.
    sky.setColorAt(0, QColor::fromHsv((index * 37) % 360, 90, 230));
    sky.setColorAt(1, QColor::fromHsv((index * 37 + 120) % 360, 140, 90));
    painter.fillRect(image.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int s = 0; s < 40; ++s) {
        painter.setPen(Qt::NoPen);
        // The ranges keep saturation at 120 to 239 and value at 80 to 249, inside what fromHsv
        // accepts. Alpha 160 lets overlapping shapes show through each other.
        painter.setBrush(QColor::fromHsv(int(random.bounded(360)), 120 + int(random.bounded(120)),
                                         80 + int(random.bounded(170)), 160));
        painter.drawEllipse(QPointF(random.bounded(1600), random.bounded(1200)), 30 + random.bounded(220),
                            30 + random.bounded(220));
    }
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setPixelSize(72);
    painter.setFont(font);
    painter.drawText(image.rect().adjusted(40, 40, -40, -40), Qt::AlignBottom | Qt::AlignLeft,
                     QStringLiteral("Photo %1").arg(index + 1));
    // Painting must be finished before the loop below writes to the pixels directly.
    painter.end();
    // A camera's grain, so that the files weigh what photos weigh and decode as slowly.
    quint32 state = quint32(index) * 747796405u + 2891336453u;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The unsigned product wraps at 32 bits, as intended for this kind of generator. Its
            // top five bits, 0 to 31, become a grain of -16 to 15.
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 27) - 16;
            const QRgb c = line[x];
            // All three channels get the same grain, so brightness varies rather than colour. The
            // clamp is needed at the ends: 250 + 15 would not fit in a channel and becomes 255.
            line[x] = qRgb(std::clamp(qRed(c) + grain, 0, 255), std::clamp(qGreen(c) + grain, 0, 255),
                           std::clamp(qBlue(c) + grain, 0, 255));
        }
    }
    image.save(path, "JPEG", 88);
}

// Returns the paths in index order, whichever thread finishes first. A file already at its path is
// kept as it is, so a repeated run draws only the missing ones.
QStringList writePhotos(const QString &folder, int count)
{
    QDir().mkpath(folder);
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QDir(folder).filePath(QStringLiteral("IMG_%1.jpg").arg(i + 1, 5, 10, QLatin1Char('0'))));
    // hardware_concurrency may return 0 when the count is unknown; the outer max still leaves one
    // worker.
    const unsigned threads = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t)
        workers.emplace_back([&paths, t, threads] {
            // Each worker takes every threads-th photo: with four, worker 1 draws 1, 5, 9 and so
            // on, so no two write the same file. paths is complete before the first thread starts
            // and is only read through at(), which does not detach the shared list.
            for (qsizetype i = t; i < paths.size(); i += threads)
                if (!QFileInfo::exists(paths.at(i)))
                    writePhoto(paths.at(i), int(i));
        });
    // The workers hold a reference to the local paths, so they must end before it is returned;
    // destroying an unjoined thread would also terminate the program.
    for (std::thread &worker : workers)
        worker.join();
    return paths;
}

} // namespace

int main(int argc, char **argv)
{
    // Must precede the QGuiApplication constructor, which picks the platform plugin. Offscreen
    // lets the pictures be painted without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quenmoor_cofra"));
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s <photo folder> [<persons> <photos> <pages>]\n", argv[0]);
        return 2;
    }
    const QString photoFolder = QFileInfo(args.at(1)).absoluteFilePath();
    const int personCount = args.size() > 2 ? args.at(2).toInt() : 400;
    const int photoCount = args.size() > 3 ? args.at(3).toInt() : 2000;
    const int pageCount = args.size() > 4 ? args.at(4).toInt() : 200;

    try {
        // Installed before the first use of DatabaseHelper, so that the factory is in place when
        // the catalog is opened.
        SqlDatabaseFactory::install(std::make_shared<SqlDatabaseFactory>());
        DatabaseHelper &catalog = DatabaseHelper::instance();

        // 1. The family, through the GEDCOM import.
        const QString gedcom = QDir::home().filePath(QStringLiteral("family.ged"));
        QFile file(gedcom);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot write " + gedcom.toStdString());
        file.write(familyGedcom(personCount).toUtf8());
        // Closing flushes the buffered text, so the import, which opens the file by path, finds
        // all of it.
        file.close();
        const GedcomImportResult imported = GedcomImportService().import(gedcom, {GedcomImportMode::fullImport});
        std::printf("family: %lld persons, %lld parent-child and %lld spouse links imported from %s\n",
                    qlonglong(imported.peopleCreated), qlonglong(imported.parentChildLinksWritten),
                    qlonglong(imported.spouseLinksWritten), qPrintable(QFileInfo(gedcom).canonicalFilePath()));

        // 2. The photos.
        const QStringList photos = writePhotos(photoFolder, photoCount);
        std::printf("photos: %lld files of 1600 x 1200 in %s\n", qlonglong(photos.size()), qPrintable(photoFolder));

        // 3. The book and its people: as many as make the starter's proposals the pages asked for.
        QList<FamilyPerson> everyone = catalog.familyTree().getFamilyPeople();
        // Sorting by id makes the choice of the first people independent of the order the store
        // returns them in.
        std::sort(everyone.begin(), everyone.end(),
                  [](const FamilyPerson &a, const FamilyPerson &b) { return a.id.value_or(0) < b.id.value_or(0); });
        VeyraBookRepository books;
        VeyraBookProject project;
        project.title = QStringLiteral("The Holm Family");
        project.subtitle = QStringLiteral("Five generations");
        const VeyraBookProject book = books.createBook(project);
        const qint64 bookId = *book.id;

        QStringList selected;
        for (int i = 0; i < photos.size(); i += 4)
            selected.append(photos.at(i));
        books.replaceBookPhotos(bookId, selected);

        // Only a first guess, 185 people for 200 pages; the loop below corrects it.
        int chosenCount = std::min<int>(int(everyone.size()), pageCount - 15);
        QList<FamilyPerson> people;
        QList<book_starter::Suggestion> suggestions;
        // Each round adds the shortfall in proposals to the number of people, or takes off the
        // surplus: 185 people giving 190 proposals would lead to 195 people next. It ends on an
        // exact match, when the correction would leave the range from 1 to everyone, or after
        // eight rounds, so the page count may still differ from the one asked for.
        for (int round = 0; round < 8; ++round) {
            people = everyone.mid(0, chosenCount);
            book_starter::Inputs inputs;
            inputs.book = book;
            inputs.people = people;
            suggestions = book_starter::readSuggestions(books, catalog, inputs, selected);
            const int missing = pageCount - int(suggestions.size());
            if (missing == 0 || chosenCount + missing < 1 || chosenCount + missing > everyone.size())
                break;
            chosenCount += missing;
        }
        QList<qint64> ids;
        // Taken from people, the set last tried, because chosenCount may already have been moved
        // on for a round that never ran.
        for (const FamilyPerson &person : std::as_const(people))
            ids.append(*person.id);
        books.replaceBookPeople(bookId, ids);

        for (qsizetype i = 0; i < photos.size(); ++i) {
            // Photos go round the people in turn, and every fifth photo also gets the next person.
            // With 185 people, photo 185 is linked to persons 0 and 1.
            QList<qint64> linked{ids.at(i % ids.size())};
            if (i % 5 == 0)
                linked.append(ids.at((i + 1) % ids.size()));
            catalog_edits::setLinkedPeople(catalog, catalog_edits::LinkedItem::photo(photos.at(i)), linked);
        }
        for (qsizetype i = 0; i < people.size(); ++i) {
            // Set in the local list as well as saved, since the proposals and the profilePhoto
            // lookup below use this list. The index wraps when there are fewer photos than people.
            people[i].profilePhotoPath = photos.at(i % photos.size());
            catalog_edits::saveFamilyPerson(catalog, people.at(i));
        }
        std::printf("links: %lld photos linked to the book's %lld people, each of them with a profile photo\n",
                    qlonglong(photos.size()), qlonglong(people.size()));

        // 4. The starter's proposals, all taken, as the workspace adds them.
        book_starter::Inputs inputs;
        inputs.book = book;
        inputs.people = people;
        // Read again because the proposals from the loop predate the photo links and profile
        // photos.
        suggestions = book_starter::readSuggestions(books, catalog, inputs, selected);
        // Gives an empty string when the id is not among the book's people or the photo file is
        // not on disk.
        const auto profilePhoto = [&people](qint64 id) -> QString {
            for (const FamilyPerson &person : people)
                if (person.id == id && QFileInfo(person.profilePhotoPath).isFile())
                    return person.profilePhotoPath;
            return {};
        };
        const QList<VeyraBookPage> rows = book_starter::pageRows(book, suggestions, 0, iso_time::now(), profilePhoto);
        const QList<VeyraBookPage> added = catalog_edits::appendBookPages(books, bookId, rows);
        QHash<QString, int> kinds;
        // Counts the pages that appendBookPages returned, not the rows handed to it.
        for (const VeyraBookPage &page : added)
            ++kinds[page.pageType];
        QStringList counts;
        for (auto it = kinds.cbegin(); it != kinds.cend(); ++it)
            counts.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
        // QHash has no fixed order, so sorting keeps the printed line the same between runs. It
        // sorts as text, so a count of 10 comes before a count of 2.
        counts.sort();
        std::printf("book: \"%s\" (id %lld) with %lld pages (%s), %lld selected photos\n", qPrintable(book.title),
                    qlonglong(bookId), qlonglong(added.size()), qPrintable(counts.join(QStringLiteral(", "))),
                    qlonglong(selected.size()));
    } catch (const std::exception &error) {
        std::fprintf(stderr, "BOOK MEASURE HOME: %s\n", error.what());
        return 1;
    }
    return 0;
}
