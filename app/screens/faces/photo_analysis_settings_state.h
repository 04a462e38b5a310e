#pragma once

#include "services/photo_analysis_settings.h"

#include <QList>
#include <QObject>
#include <QString>

// The state of the Photo Analysis Settings screen: the seven switches as the user set them,
// read once when the screen opens and written together by Save. Changes nothing else.
// Reading and writing run off the UI thread; the state lives on it.
class PhotoAnalysisSettingsState : public QObject {
    Q_OBJECT

public:
    using Switch = photoAnalysis::Switch;

    struct SwitchText {
        Switch id;
        QString title;
        QString explanation;
    };
    struct Section {
        QString title;
        QString subtitle;
        QList<SwitchText> switches;
    };
    // The three sections of the screen with their switches, in order.
    static const QList<Section> &sections();

    explicit PhotoAnalysisSettingsState(QObject *parent = nullptr);

    // Reads the stored settings; a failure shows the defaults.
    void load();
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool canSave() const { return !m_loading && !m_saving; }

    bool isOn(Switch id) const { return m_values[id]; }
    // "Analyze new and changed photos" is disabled while manual analysis only is on.
    bool isEnabled(Switch id) const;
    // Turning manual-only on also turns analyze-new off; turning it off leaves that off.
    void setSwitch(Switch id, bool on);
    const photoAnalysis::Values &values() const { return m_values; }

    // Writes all seven keys; nothing happens while a save runs. Ends in saved() or in
    // saveFailed() with "Could not save settings: <error>".
    void save();

signals:
    void changed();
    void saved();
    void saveFailed(const QString &message);

private:
    photoAnalysis::Values m_values = photoAnalysis::Values::defaults();
    bool m_loading = true;
    bool m_saving = false;
};
