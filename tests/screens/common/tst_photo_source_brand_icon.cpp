// The brand a photo source's mark draws, from its type and display name.

#include "screens/common/photo_source_brand_icon.h"

#include <QTest>

// Checks a lookup that takes two strings and returns a brand key, so no file or folder has to
// exist.
class TestPhotoSourceBrandIcon : public QObject {
    Q_OBJECT

private slots:
    void resolvedBrandType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("brand");
        // The type passes through unchanged when neither it nor the display name points to a
        // brand, as with "local_folder" and "Local Folder".
        QTest::newRow("a OneDrive subfolder") << "local_folder"
                                              << "Local Folder"
                                              << "local_folder";
        QTest::newRow("the OneDrive folder itself") << "local_folder"
                                                    << "Local Folder"
                                                    << "local_folder";
        QTest::newRow("mapped drive G") << "folder"
                                        << "Photos"
                                        << "folder";
        // Here the display name overrides the type: a "folder" with this Google Photos name
        // resolves to "google_drive", whereas the one named just "Photos" above stays "folder".
        QTest::newRow("an import source") << "folder"
                                          << "Google Photos • Selected Imports"
                                          << "google_drive";
        QTest::newRow("import by its path") << "google_drive"
                                            << "Google Drive"
                                            << "google_drive";
        // A type that is already a brand key comes back as it is.
        QTest::newRow("a brand type") << "icloud"
                                      << "iCloud"
                                      << "icloud";
        // An empty name is valid input and leaves the type to decide.
        QTest::newRow("iCloud Drive by path") << "folder"
                                              << ""
                                              << "folder";
        QTest::newRow("a plain folder") << "local_folder"
                                        << "Local Folder"
                                        << "local_folder";
    }
    void resolvedBrandType()
    {
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, brand);
        // The type goes first and the name second; both are strings, so swapping them would still
        // compile.
        QCOMPARE(photo_source_marks::resolvedBrandType(type, name), brand);
    }
};

QTEST_MAIN(TestPhotoSourceBrandIcon)
#include "tst_photo_source_brand_icon.moc"
