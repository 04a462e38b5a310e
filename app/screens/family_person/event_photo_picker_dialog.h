#pragma once

#include "screens/family_person/event_photo_suggestions.h"

#include <QDialog>
#include <QSet>

#include <optional>

class QLabel;
class QPushButton;
class QGridLayout;

// "Link Photos to Life Event": the person's photos ranked for the event, in Suggested
// mode (scores above 40) or All Person Photos, as a grid of five tiles per row; a tap
// selects or clears a tile. The ranking (the catalog read and the scoring) runs off the
// UI thread; the dialog shows a progress indicator until it lands.
class EventPhotoPickerDialog : public QDialog {
    Q_OBJECT
public:
    EventPhotoPickerDialog(QStringList candidates, const QString &dateText, const QString &title,
                           const QString &eventType, const QStringList &selected, QWidget *parent = nullptr);

    // The selection sorted by plain text order; set once "Link … Selected" was pressed.
    const std::optional<QStringList> &result() const { return m_result; }
    bool isRanked() const { return m_ranked; }
    bool suggestedMode() const { return m_suggested; }
    void setSuggestedMode(bool suggested);
    void toggle(const QString &path);
    QStringList shownPaths() const;
    QString summaryText() const;
    QPushButton *linkButton() const { return m_link; }

signals:
    void ranked();

private:
    void rebuildGrid();
    void refreshButton();

    QList<event_photo_suggestions::Suggestion> m_suggestions;
    QSet<QString> m_selected;
    bool m_suggested = true;
    bool m_ranked = false;
    std::optional<QStringList> m_result;
    QLabel *m_summary = nullptr;
    QWidget *m_gridHost = nullptr;
    QGridLayout *m_grid = nullptr;
    QPushButton *m_link = nullptr;
};
