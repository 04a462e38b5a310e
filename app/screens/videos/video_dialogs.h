#pragma once

#include "models/video_records.h"
#include "screens/videos/videos_screen_state.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;

// The editor of one video's catalog details ("Edit Video Details").
class VideoMetadataDialog : public QDialog {
    Q_OBJECT
public:
    VideoMetadataDialog(const VideoFile &video, const VideoMetadata &metadata, QWidget *parent = nullptr);
    // The record to save: the lists split at commas, the texts trimmed.
    VideoMetadata result() const;

private:
    QString m_path;
    QLineEdit *m_people;
    QLineEdit *m_date;
    QLineEdit *m_location;
    QPlainTextEdit *m_description;
    QLineEdit *m_tags;
    QPlainTextEdit *m_notes;
};

// The editor of the selected videos' details: only ticked fields change.
class VideoBatchMetadataDialog : public QDialog {
    Q_OBJECT
public:
    explicit VideoBatchMetadataDialog(int count, QWidget *parent = nullptr);
    VideoBatchMetadataChanges changes() const;

    // The rows in order (People, Date, Location, Description, Tags, Notes).
    QList<QCheckBox *> checks() const { return m_checks; }
    QList<QWidget *> fields() const { return m_fields; }

private:
    QList<QCheckBox *> m_checks;
    QList<QWidget *> m_fields;
};

// "Rename video": the file name without its extension; the extension is kept.
class RenameVideoDialog : public QDialog {
    Q_OBJECT
public:
    RenameVideoDialog(const QString &initialName, const QString &extension, QWidget *parent = nullptr);
    QString name() const;

private:
    QLineEdit *m_field;
};
