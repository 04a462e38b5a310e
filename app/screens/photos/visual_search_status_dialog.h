#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QTimer;
class QToolButton;
class VisualSearchStatus;

// The "Visual Search Status" dialog (540 wide, scrolling) over its headless state: the
// background line, the indexing progress and status, the test search with its minimum
// similarity, the three list chips with the indexed photos, the failure report or the
// search results, and the actions at the foot. It redraws on every change of the state
// and refuses to close while an index run is under way.
class VisualSearchStatusDialog final : public QDialog {
    Q_OBJECT
public:
    VisualSearchStatusDialog(std::shared_ptr<VisualSearchStatus> status, QWidget *parent = nullptr);
    ~VisualSearchStatusDialog() override;

    VisualSearchStatus &status() { return *m_status; }

public slots:
    void reject() override;

private:
    void refresh();
    void refreshList();
    void loadMoreThumbnails();

    std::shared_ptr<VisualSearchStatus> m_status;
    QLabel *m_modelMissing = nullptr;
    QLabel *m_background = nullptr;
    QProgressBar *m_indexProgress = nullptr;
    QLabel *m_indexStatus = nullptr;
    QLabel *m_counts = nullptr;
    QLineEdit *m_query = nullptr;
    QToolButton *m_search = nullptr;
    QComboBox *m_minimum = nullptr;
    QProgressBar *m_searchProgress = nullptr;
    QLabel *m_searchMessage = nullptr;
    QPushButton *m_indexedChip = nullptr;
    QPushButton *m_failuresChip = nullptr;
    QPushButton *m_resultsChip = nullptr;
    QToolButton *m_reload = nullptr;
    QLabel *m_listMessage = nullptr;
    QStackedWidget *m_list = nullptr;
    QListWidget *m_indexedGrid = nullptr;
    QTextBrowser *m_failureList = nullptr;
    QListWidget *m_resultList = nullptr;
    QLabel *m_resultsEmpty = nullptr;
    QLabel *m_final = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_retry = nullptr;
    QPushButton *m_indexAll = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_close = nullptr;
    QTimer *m_thumbnailTimer = nullptr;
    QStringList m_shownIndexed;
    QString m_shownResultsKey;
    QString m_shownFailuresKey;
    int m_nextThumbnail = 0;
};
