#pragma once

#include <QString>

// The standard folders of the user and the application. Backed by QStandardPaths; tests
// point every folder below one temporary root with useRoot(), so no test touches the real
// home folder.
class StandardFolders {
public:
    enum class Kind {
        Documents,          // the user's Documents folder
        ApplicationSupport, // per-user application data
        Configuration,      // where the preferences file lives
        Temporary,          // the temporary folder
        LocalAppData,       // per-user local (not roaming) application data
        Cache,              // the application's cache (files that may be thrown away)
        Databases,          // the SQL layer's databases folder ("databases" in ApplicationSupport)
        Pictures,           // the user's Pictures folder (it may not exist)
    };

    static QString path(Kind kind);
    static QString documents() { return path(Kind::Documents); }
    static QString applicationSupport() { return path(Kind::ApplicationSupport); }
    static QString configuration() { return path(Kind::Configuration); }
    static QString temporary() { return path(Kind::Temporary); }
    static QString localAppData() { return path(Kind::LocalAppData); }
    static QString cache() { return path(Kind::Cache); }
    static QString databases() { return path(Kind::Databases); }
    static QString pictures() { return path(Kind::Pictures); }

    // Puts every folder below root ("<root>/Documents", "<root>/Support", "<root>/databases", ...). An empty
    // root goes back to the real folders.
    static void useRoot(const QString &root);
    // Overrides one folder; an empty path removes the override.
    static void setPath(Kind kind, const QString &path);
};
