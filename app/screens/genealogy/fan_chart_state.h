#pragma once

#include "book_pages/fan_chart_geometry.h"
#include "models/family_person.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class SqlExecutor;

// The state of the fan chart page: the starting person's ancestors by path key ("0"
// father, "1" mother, appended per generation) for 3 to 5 generations, one portrait photo
// per ancestor, the style and whether portraits show. Each load walks the ancestors and
// searches the portraits on a worker thread; a load overtaken by a newer one is dropped.
// Qt Core only.
class FanChartState : public QObject {
    Q_OBJECT
public:
    using FileExists = std::function<bool(const QString &path)>;
    using Ancestors = QList<std::pair<QString, FamilyPerson>>; // in the order found

    explicit FanChartState(const FamilyPerson &person, QObject *parent = nullptr);

    void setFileExistsForTesting(FileExists exists) { m_exists = std::move(exists); }

    void load();
    // Shows these ancestors as if a load had found them (benchmarks, tests).
    void setAncestorsForTesting(Ancestors ancestors, int generations);
    bool isLoading() const { return m_loading; }
    int loadCount() const { return m_loadCount; }

    const FamilyPerson &focus() const { return m_focus; }
    const Ancestors &ancestors() const { return m_ancestors; }
    const FamilyPerson *ancestor(const QString &key) const;
    // The trimmed profile photo when its file exists, else the portrait found, else "".
    QString portraitFor(const FamilyPerson &person) const;

    int generations() const { return m_generations; }
    void setGenerations(int generations);
    fan_chart_geometry::Style style() const { return m_style; }
    void setStyle(fan_chart_geometry::Style style);
    bool showPortraits() const { return m_showPortraits; }
    void setShowPortraits(bool on);
    // After the person's hub closed: re-reads the person (the start person's row replaces
    // the focus) and loads again.
    void personChanged(const FamilyPerson &person);

    // The walk and the portrait search, as a load runs them (block; tests call them).
    static Ancestors walkAncestors(SqlExecutor &db, const FamilyPerson &person, int generations);
    static QHash<qint64, QString> findPortraits(SqlExecutor &db, const Ancestors &ancestors, const FileExists &exists);

signals:
    void changed();

private:
    FamilyPerson m_focus;
    Ancestors m_ancestors;
    QHash<qint64, QString> m_portraits;
    int m_generations = 4;
    fan_chart_geometry::Style m_style = fan_chart_geometry::Style::Classic;
    bool m_showPortraits = true;
    bool m_loading = true;
    int m_loadGeneration = 0;
    int m_loadCount = 0;
    FileExists m_exists;
};
