#pragma once

#include "database/sports_card_store.h"
#include "services/card_checklist_source.h"

#include <QObject>

#include <optional>

// The add-set dialog's state: the chained loads of the checklist source (years newest
// first, then the checklist files of the chosen year, then the sets of the chosen file)
// and the card rows of the current choice. A load whose year or file is no longer the
// chosen one is dropped; close() ends every load.
class AddCardSetState : public QObject {
    Q_OBJECT

public:
    explicit AddCardSetState(QObject *parent = nullptr);

    void start(); // loads the years, then the first year's files, then the first file's sets
    void close();

    void chooseYear(int index);
    void chooseFile(int index);
    void chooseSet(int index);

    const QString &sport() const { return m_sport; }
    const QStringList &years() const { return m_years; }
    const QList<RemoteChecklistFile> &files() const { return m_files; }
    const QList<RemoteSet> &sets() const { return m_sets; }
    int selectedYear() const { return m_year; }
    int selectedFile() const { return m_file; }
    int selectedSet() const { return m_set; }
    bool loadingYears() const { return m_loadingYears; }
    bool loadingFiles() const { return m_loadingFiles; }
    bool loadingSets() const { return m_loadingSets; }
    const QString &errorText() const { return m_error; }

    QString yearText() const;
    QString brandText() const;
    QString setNameText() const;
    // The card rows of the chosen year, file and set (empty unless all three are chosen).
    QList<SportsCard> cards() const;
    // What the add button hands back; none while there are no card rows.
    std::optional<SportsCardSetInstall> result() const;

signals:
    void changed();

private:
    void loadFiles();
    void loadSets();

    CardChecklistSource m_source;
    QString m_sport = QString::fromLatin1(card_checklist::kSport);
    QStringList m_years;
    QList<RemoteChecklistFile> m_files;
    QList<RemoteSet> m_sets;
    int m_year = -1;
    int m_file = -1;
    int m_set = -1;
    bool m_loadingYears = true;
    bool m_loadingFiles = false;
    bool m_loadingSets = false;
    QString m_error;
    bool m_closed = false;
};
