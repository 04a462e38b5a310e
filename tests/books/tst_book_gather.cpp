/*
 * Checks how a book's materials are gathered from the items linked to its people: stories,
 * documents, collectibles and photos. Rows and links are written to a catalog under a TestHome,
 * gatherBookMaterials or bookConnectedPhotos reads them for a list of people, and titles()
 * flattens the result for comparison. A recording executor placed in front of the database also
 * checks how many statements run. The last test covers how a gathered key is turned into a
 * favourite's type and key.
 */
#include "books/book_gather.h"

#include "../database/recording_executor.h"
#include "database/database_helper.h"
#include "database/on_demand_tables.h"
#include "database/person_link_store.h"
#include "database/photo_person_name_store.h"
#include "support/test_home.h"

#include <QTest>

namespace {

SqlExecutor &db()
{
    return DatabaseHelper::instance();
}

FamilyPerson person(qint64 id, const QString &profilePhoto = {})
{
    FamilyPerson p;
    p.id = id;
    p.firstName = QStringLiteral("P%1").arg(id);
    p.profilePhotoPath = profilePhoto;
    return p;
}

// Linking does not need the item to exist, which lets the tests link keys with no row behind them.
void link(qint64 personId, const QString &type, const QString &key)
{
    PersonLinkStore(db()).linkFamilyPersonToItem(personId, type, key);
}

// Joining title, subtitle and image into one text lets a single comparison check all three and the
// order of the items.
QStringList titles(const QList<BookGatherItem> &items)
{
    QStringList list;
    for (const BookGatherItem &item : items)
        list.append(item.title + QStringLiteral(" | ") + item.subtitle + QStringLiteral(" | ") + item.imagePath);
    return list;
}

} // namespace

class TestBookGather : public QObject {
    Q_OBJECT

private slots:
    // The title and subtitle rules of every kind, read from a small catalog.
    void itemsOfEveryKind()
    {
        TestHome home;
        // The story tables are created on demand, so this must come before the first insert into
        // them.
        OnDemandTables::ensureStoryTables(db());
        // Story 5 has a blank place and falls back to its date, shown with its spaces kept; story
        // 6 has no date and shows "Oslo".
        db().execute(QStringLiteral("INSERT INTO quenmoor_stories (id, title, story_text, date_text, place) VALUES "
                                    "(5, 'Letters', 'Once', ' 1921 ', '  '), (6, 'Harvest', 'Text', '', 'Oslo')"));
        // Postcard 12 has a blank title and year, giving "Postcard #12" and plain "Postcard".
        // Postcard 13 is trimmed to "Bergen" and "Postcard • 1910".
        db().execute(QStringLiteral("INSERT INTO postcards (id, title, year, front_image_path) VALUES "
                                    "(12, '  ', ' ', '/c/front.jpg'), (13, ' Bergen ', ' 1910 ', '')"));
        // Card 3 joins its filled fields into "1933 • Goudey • #53 • Yankees". Card 4 has nothing
        // to join, so it falls back to "Sports Card #4" and "Sports Card".
        db().execute(QStringLiteral(
            "INSERT INTO sports_card_catalog (id, player, year, brand, card_number, team, source_key) VALUES "
            "(3, ' Ruth ', '1933', 'Goudey', ' 53 ', 'Yankees', 's'), (4, '', '', '', '', '', 's')"));
        // The picture of a sports card comes from the collection row that points at the catalog
        // entry.
        db().execute(
            QStringLiteral("INSERT INTO sports_card_collection (catalog_id, image_path) VALUES (3, '/c/ruth.jpg')"));
        db().execute(QStringLiteral("INSERT INTO custom_collections (id, name) VALUES (1, ' Stamps ')"));
        // Item 7 is titled by its "name" value even though Country is filled too. Item 8 has no
        // name, so the first value that is not blank, "Sweden", serves, and its unreadable photo
        // list gives no image. Item 9 belongs to no existing collection and has no usable value,
        // so both texts are the general ones.
        db().execute(QStringLiteral(
            "INSERT INTO custom_collection_items (id, collection_id, values_json, photo_paths_json) VALUES "
            "(7, 1, '{\"Colour\":\"  \",\"Country\":\"Norway\",\"name\":\" Penny Black \"}', '[\"/c/stamp.jpg\"]'), "
            "(8, 1, '{\"Colour\":\" \",\"Country\":\"Sweden\"}', 'not json'), "
            "(9, 99, '{\"a\":\"\"}', '[]')"));
        db().execute(QStringLiteral("INSERT INTO antiques (id, title, year) VALUES (2, 'Clock', ' 1850 ')"));
        // The face has the higher id but the lower sort_order, so sort_order decides which image
        // is used.
        db().execute(QStringLiteral("INSERT INTO antique_images (id, antique_id, image_path, sort_order) VALUES "
                                    "(1, 2, '/c/back.jpg', 2), (2, 2, '/c/face.jpg', 1)"));
        db().execute(QStringLiteral("INSERT INTO valuables (id, title, year) VALUES (4, '', '')"));

        for (const char *key : {"5", "6", "77", "x"})
            link(1, QStringLiteral("story"), QString::fromLatin1(key));
        link(1, QStringLiteral("document"), QStringLiteral("/gone/letter.pdf"));
        // The file name is taken after a backslash too, so this path yields "Deed.tif" on any
        // platform.
        link(2, QStringLiteral("document"), QStringLiteral("C:\\scans\\Deed.tif"));
        link(2, QStringLiteral("document"), QStringLiteral("/scans/ribe-1921.jpg"));
        // A catalogued document is titled as the user titled it, and brings its description.
        db().execute(QStringLiteral("INSERT INTO documents (title, description, file_path) VALUES "
                                    "(' Marriage licence ', ' Signed at Ribe. ', '/scans/ribe-1921.jpg'), "
                                    "('  ', 'A letter', '/gone/letter.pdf')"));
        for (const char *key : {"12", "13"})
            link(1, QStringLiteral("postcard"), QString::fromLatin1(key));
        for (const char *key : {"3", "4"})
            link(2, QStringLiteral("sports_card"), QString::fromLatin1(key));
        for (const char *key : {"7", "8", "9"})
            link(1, QStringLiteral("custom_collection_item"), QString::fromLatin1(key));
        link(1, QStringLiteral("antique"), QStringLiteral("2"));
        link(1, QStringLiteral("valuable"), QStringLiteral("4"));

        // Both people's links end up in the same lists, sorted by title and not grouped by person.
        const BookGatherResult result = gatherBookMaterials(db(), {person(1), person(2)});
        // A missing story (77) and a key that is no number are absent.
        QCOMPARE(titles(result.stories), (QStringList{"Harvest | Oslo | ", "Letters |  1921  | "}));
        QCOMPARE(result.stories.at(1).storyText, QStringLiteral("Once"));
        QCOMPARE(result.stories.at(1).key, QStringLiteral("5"));
        // A document whose file is gone is still listed.
        QCOMPARE(titles(result.documents),
                 (QStringList{"Deed.tif | C:\\scans\\Deed.tif | ", "letter.pdf | /gone/letter.pdf | ",
                              "Marriage licence | /scans/ribe-1921.jpg | "}));
        QCOMPARE(result.documents.at(2).storyText, QStringLiteral("Signed at Ribe."));
        // The deed is linked but has no row in documents, so it has no description.
        QCOMPARE(result.documents.at(0).storyText, QString());
        // The kinds are mixed and sorted together by the title finally shown, so fallback titles
        // such as "Postcard #12" take their alphabetical place.
        QCOMPARE(titles(result.collectibles), (QStringList{
                                                  "Bergen | Postcard • 1910 | ",
                                                  "Clock | Antique • 1850 | /c/face.jpg",
                                                  "Collection Item #9 | Collection | ",
                                                  "Penny Black | Stamps | /c/stamp.jpg",
                                                  "Postcard #12 | Postcard | /c/front.jpg",
                                                  "Ruth | 1933 • Goudey • #53 • Yankees | /c/ruth.jpg",
                                                  "Sports Card #4 | Sports Card | ",
                                                  "Sweden | Stamps | ",
                                                  "Valuable #4 | Valuable | ",
                                              }));
        // A collectible's key carries its kind, because the same number can occur in several
        // kinds; a story's key above is the bare "5".
        QVERIFY(std::any_of(result.collectibles.cbegin(), result.collectibles.cend(),
                            [](const BookGatherItem &item) { return item.key == QLatin1String("postcard:12"); }));
    }

    // Keys of a kind that are no whole numbers run no statement for that kind; a person
    // with more linked items than one statement may bind is read in pieces.
    void statementsOfTheGather()
    {
        TestHome home;
        link(1, QStringLiteral("postcard"), QStringLiteral("abc"));
        // One transaction holds all 1200 links, sparing a separate commit for each.
        db().transaction([](SqlExecutor &txn) {
            for (int i = 1; i <= 1200; ++i)
                PersonLinkStore(txn).linkFamilyPersonToItem(1, QStringLiteral("antique"), QString::number(i));
        });
        // Of the 1200 linked antiques only this one has a row, so the result must hold exactly one
        // item whichever piece finds it.
        db().execute(QStringLiteral("INSERT INTO antiques (id, title, year) VALUES (1100, 'Late', '')"));
        RecordingExecutor recording(db());
        const BookGatherResult result = gatherBookMaterials(recording, {person(1)});
        QCOMPARE(recording.count(QStringLiteral("FROM postcards")), 0);
        // Three statements for 1200 keys means pieces of 400 to 599 keys, if all but the last are
        // equal in size.
        QCOMPARE(recording.count(QStringLiteral("FROM antiques")), 3);
        QCOMPARE(result.collectibles.size(), 1);
        QCOMPARE(result.collectibles.first().key, QStringLiteral("antique:1100"));

        // A fresh recorder keeps the statements of the first gather out of this count.
        RecordingExecutor nobody(db());
        // A person without an id has no links to look up, so nothing is read at all.
        QCOMPARE(gatherBookMaterials(nobody, {FamilyPerson{}}).connectedPhotoPaths, QStringList{});
        QCOMPARE(nobody.log().statements.size(), 0);
    }

    // Linked photos, alias and linked names (in the photo's people or on a confirmed face),
    // and profile photos; trimmed, each once, by lower-cased path. The person's own
    // display name matches nothing.
    void connectedPhotos()
    {
        TestHome home;
        PersonLinkStore(db()).linkFamilyPersonToPhoto(1, QStringLiteral("/p/linked.jpg"));
        PhotoPersonNameStore names(db());
        names.setPhotoPersonAlias(QStringLiteral("Granny"), 1);
        names.setFamilyTreeLinkForPhotoPerson(1, QStringLiteral("Anna B"));
        // The stored " granny " must match the alias "Granny" despite its spaces and case. "P1" is
        // the name that person() builds for id 1.
        db().execute(QStringLiteral("INSERT INTO photo_catalog_metadata (file_path, people_json) VALUES "
                                    "('/p/b-alias.jpg', '[\" granny \"]'), ('/p/own-name.jpg', '[\"P1\"]')"));
        // The two paths differ only in case and both stay in the result; the face that is not
        // confirmed does not count.
        db().execute(QStringLiteral("INSERT INTO photo_faces (photo_file_path, person_name, confirmed) VALUES "
                                    "('/p/Face.jpg', 'anna b', 1), ('/p/face.jpg', 'Anna B', 1), "
                                    "('/p/unconfirmed.jpg', 'Anna B', 0)"));
        const QStringList photos = bookConnectedPhotos(db(), {person(1, QStringLiteral("  /p/profile.jpg ")),
                                                              person(2, QStringLiteral("/p/other.jpg"))});
        // Sorting by the raw text would put "Face.jpg" before "b-alias.jpg", since capitals come
        // first there.
        QCOMPARE(photos, (QStringList{"/p/b-alias.jpg", "/p/Face.jpg", "/p/face.jpg", "/p/linked.jpg", "/p/other.jpg",
                                      "/p/profile.jpg"}));
    }

    void favoriteTargetsAndMessage()
    {
        QCOMPARE(bookFavoriteTarget("collectible", "postcard:12").itemType, QStringLiteral("postcard"));
        QCOMPARE(bookFavoriteTarget("collectible", "postcard:12").itemKey, QStringLiteral("12"));
        // With nothing before the colon there is no kind to use, so the type stays "collectible".
        QCOMPARE(bookFavoriteTarget("collectible", ":12").itemType, QStringLiteral("collectible"));
        // With nothing after the colon the key is kept whole.
        QCOMPARE(bookFavoriteTarget("collectible", "postcard:").itemKey, QStringLiteral("postcard:"));
        // Only collectible keys are split, so a colon inside a photo path is left alone.
        QCOMPARE(bookFavoriteTarget("photo", "/p/a:b.jpg").itemKey, QStringLiteral("/p/a:b.jpg"));
        QCOMPARE(bookMaterialsSavedMessage(1), QStringLiteral("1 selected item saved to this book."));
        QCOMPARE(bookMaterialsSavedMessage(0), QStringLiteral("0 selected items saved to this book."));
    }
};

QTEST_GUILESS_MAIN(TestBookGather)
#include "tst_book_gather.moc"
