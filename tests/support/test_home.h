#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh home for one test: every standard folder, the SQL layer's databases folder and
// the preferences file lie below one temporary folder, the catalog object is reset, and
// everything is put back when the fixture goes. No test touches the real home folder.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome &) = delete;
    TestHome &operator=(const TestHome &) = delete;

    QString root() const { return m_dir.path(); }
    QString documents() const;
    QString databases() const;
    // A path below the root (the folders are not created).
    QString path(const QString &relative) const;
    // Writes a small file and returns its path.
    QString writeFile(const QString &relative, const QByteArray &contents) const;

    // Where a test keeps files that should outlive it (screenshots), from the build.
    static QString artifactsFolder();

private:
    QTemporaryDir m_dir;
};
