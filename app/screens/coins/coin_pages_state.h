#pragma once

#include "models/imported_coin.h"
#include "screens/coins/need_list_model.h"

#include <QObject>
#include <QPair>

// A read of every imported coin, off the UI thread; a newer read replaces an older one
// that finishes later. Used by the series header, the collection tab, the need list and
// the storage page. UI thread; emits changed() when a read starts and ends.
class CoinsReader : public QObject {
    Q_OBJECT
public:
    explicit CoinsReader(QObject *parent = nullptr) : QObject(parent) {}

    void read();
    bool isReading() const { return m_reading; }
    bool hasRead() const { return m_hasRead; }
    const QString &error() const { return m_error; } // of the last read; "" after a success
    const QList<ImportedCoin> &coins() const { return m_coins; }
    int readsStarted() const { return m_generation; }

signals:
    void changed();

private:
    bool m_reading = false;
    bool m_hasRead = false;
    QString m_error;
    QList<ImportedCoin> m_coins;
    int m_generation = 0;
};

// The need list: needed coins by series, with a search over series, year, mint, variety
// and storage location. The rows live in one model that the page's view shows; a load
// prepares them once and a search only filters them. UI thread; emits changed().
class NeedListState : public QObject {
    Q_OBJECT
public:
    explicit NeedListState(QObject *parent = nullptr);

    void load() { m_reader.read(); }
    bool isLoading() const { return m_reader.isReading() || !m_reader.hasRead(); }
    const QString &error() const { return m_reader.error(); }
    const QString &query() const { return m_query; }
    void setQuery(const QString &query);
    QList<ImportedCoin> neededCoins() const { return m_rows.coins(); }
    QList<ImportedCoin> visibleCoins() const { return m_rows.visibleCoins(); }
    QList<QPair<QString, QList<ImportedCoin>>> sections() const { return m_rows.sections(); }
    QString countLine() const; // "N coins needed across M series"
    NeedListModel &rows() { return m_rows; }

signals:
    void changed();

private:
    CoinsReader m_reader;
    NeedListModel m_rows;
    QString m_query;
};

// One storage location within one series: its coins by status. Starts with the coins it
// was handed; each reload keeps the catalog's coins of that series and location.
class StorageDetailState : public QObject {
    Q_OBJECT
public:
    StorageDetailState(QString storageLocation, QString series, QList<ImportedCoin> coins, QObject *parent = nullptr);

    const QString &storageLocation() const { return m_location; }
    const QString &series() const { return m_series; }
    const QList<ImportedCoin> &coins() const { return m_coins; }
    QList<ImportedCoin> owned() const;
    QList<ImportedCoin> needed() const;
    QList<ImportedCoin> untracked() const;
    double completionRate() const;
    void reload() { m_reader.read(); }

signals:
    void changed();

private:
    QString m_location;
    QString m_series;
    QList<ImportedCoin> m_coins;
    CoinsReader m_reader;
};
