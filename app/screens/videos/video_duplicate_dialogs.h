#pragma once

#include "models/video_records.h"

#include <QDialog>

#include <functional>

class QPushButton;
class QLabel;
class QVBoxLayout;
class FlowGrid;

// "Checking Video Duplicates": an indeterminate bar and Cancel, which turns into a
// disabled "Cancelling…" once pressed.
class VideoDuplicateScanningDialog : public QDialog {
    Q_OBJECT
public:
    explicit VideoDuplicateScanningDialog(std::function<void()> onCancel, QWidget *parent = nullptr);
    QPushButton *cancelButton() const { return m_cancel; }

protected:
    void reject() override {} // not dismissed: it closes when the search ends

private:
    std::function<void()> m_onCancel;
    QPushButton *m_cancel;
};

// "Exact Video Duplicates": a card per set of identical copies; clicking a copy keeps it
// and marks the others REMOVE; the REMOVE copies go to the Video Trash after a question.
class ExactVideoDuplicatesDialog : public QDialog {
    Q_OBJECT
public:
    using MoveToTrash = std::function<void(const QList<VideoFile> &copies, std::function<void(int moved)> done)>;
    ExactVideoDuplicatesDialog(QList<QList<VideoFile>> sets, MoveToTrash onMoveToTrash, QWidget *parent = nullptr);

    // Clicking copy `copy` of set `set`: keeps it, or clears the set when it is kept already.
    void chooseCopy(int set, int copy);
    void clearChoice(int set);
    int reviewedCount() const { return int(m_keptCopyBySet.size()); }
    // The REMOVE copies in the order the sets were first given a kept copy.
    QList<VideoFile> removalCopies() const;
    QString moveButtonText() const;
    QPushButton *moveButton() const { return m_move; }
    bool isMoving() const { return m_moving; }
    // Moves the REMOVE copies once confirmed (the button asks first; tests pass true).
    void moveReviewedRemovals(bool confirmed = false);

    // "12.5 MB" and "2019-07-04" of a copy card.
    static QString modifiedText(const VideoFile &video);

signals:
    void message(const QString &text);

private:
    void rebuild();
    QWidget *setCard(int set, QWidget *parent);
    QWidget *copyCard(const VideoFile &video, int set, int copy, QWidget *parent);
    int keptCopy(int set) const;

    QList<QList<VideoFile>> m_sets;
    MoveToTrash m_onMoveToTrash;
    QList<std::pair<int, int>> m_keptCopyBySet; // set index, kept copy; in the order first chosen
    bool m_moving = false;
    QLabel *m_reviewed;
    QVBoxLayout *m_holder;
    FlowGrid *m_grid = nullptr;
    QPushButton *m_close;
    QPushButton *m_move;
};
