#pragma once

#include "models/imported_coin.h"

#include <QObject>
#include <QString>

#include <functional>

// One coin's page: the five key fields read-only, the photo, and the status, storage,
// grade and notes the user edits. Saving copies the catalog ("before_coin_edit") and then
// rewrites every row with the coin's key, off the UI thread. UI thread; emits changed().
class CoinDetailState : public QObject {
    Q_OBJECT
public:
    explicit CoinDetailState(ImportedCoin coin, QObject *parent = nullptr);

    const ImportedCoin &coin() const { return m_coin; }
    QString title() const; // the display name, or "Coin Details"
    const QString &status() const { return m_status; }
    void setStatus(const QString &status);
    const QString &imagePath() const { return m_imagePath; }
    // A non-blank path, trimmed; a blank one changes nothing.
    void chooseImage(const QString &path);
    bool isSaving() const { return m_saving; }

    // The record a save would write from the edited texts.
    ImportedCoin updatedCoin(const QString &storage, const QString &grade, const QString &notes) const;
    // Copy, then update; onSaved gets the updated coin, onFailed the message bar text
    // ("Could not save coin: ..."). Nothing happens while a save runs.
    void save(const QString &storage, const QString &grade, const QString &notes,
              std::function<void(const ImportedCoin &)> onSaved, std::function<void(const QString &)> onFailed);

signals:
    void changed();

private:
    ImportedCoin m_coin;
    QString m_status;
    QString m_imagePath;
    bool m_saving = false;
};
