#pragma once

#include "screens/faces/photo_analysis_settings_state.h"

#include <QMap>
#include <QWidget>

class CircularProgressIndicator;
class QPushButton;
class QStackedWidget;
class ToggleSwitch;

// The Photo Analysis Settings page: seven switches in three sections, saved together by
// the Save button of its app bar, after which the page closes (closed()). It reads the
// settings when it is made.
class PhotoAnalysisSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit PhotoAnalysisSettingsScreen(QWidget *parent = nullptr);

    PhotoAnalysisSettingsState &state() { return m_state; }
    ToggleSwitch *switchFor(photoAnalysis::Switch id) const { return m_switches.value(id); }
    QPushButton *saveButton() const { return m_save; }

signals:
    // After a successful save, when the page's route was closed (or there is none).
    void closed();

private:
    void refresh();
    QWidget *buildList();

    PhotoAnalysisSettingsState m_state;
    QStackedWidget *m_body = nullptr;
    QPushButton *m_save = nullptr;
    CircularProgressIndicator *m_saveSpinner = nullptr;
    QMap<photoAnalysis::Switch, ToggleSwitch *> m_switches;
};
