#pragma once

#include "screens/coins/coin_pages_state.h"
#include "services/coins/coin_series_library.h"

#include <QWidget>

class QLabel;
class QTabBar;
class QStackedLayout;
class QBoxLayout;
class QGridLayout;

namespace page_kit {
class PictureBox;
class RateBar;
} // namespace page_kit

// The header of a series page: the picture, the reference facts and the user's progress
// by the loose series-text match. Stacked and centred under 720 pixels, side by side from
// 720 on.
class SeriesMuseumHeader : public QWidget {
    Q_OBJECT
public:
    SeriesMuseumHeader(const QString &seriesName, const CoinSeriesReference *row, QWidget *parent = nullptr);
    void setCounts(int owned, int needed);
    bool isWide() const { return m_wide; }
    static QString subtitleFor(const CoinSeriesReference *row);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(bool wide);

    bool m_wide = false;
    bool m_arranged = false;
    QBoxLayout *m_layout;
    page_kit::PictureBox *m_picture;
    QWidget *m_texts;
    QList<QLabel *> m_alignable;
    QLabel *m_percent;
    QLabel *m_owned;
    QLabel *m_needed;
    page_kit::RateBar *m_bar;
};

// A timeline entry of the History tab.
struct TimelineEvent {
    QString year;
    QString title;
    QString description;
};

// The page of one series (opened for the Morgan series): the live header, then the tabs
// "Overview", "Collection", "History" and "My Story".
class SeriesDetailScreen : public QWidget {
    Q_OBJECT
public:
    explicit SeriesDetailScreen(const QString &seriesName, QWidget *parent = nullptr);
    SeriesMuseumHeader *header() const { return m_header; }
    void selectTab(int index);
    static QList<TimelineEvent> timelineFor(const QString &seriesName);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QWidget *buildTab(int index);

    QString m_seriesName;
    const CoinSeriesReference *m_row;
    SeriesMuseumHeader *m_header;
    CoinsReader *m_headerReader;
    QTabBar *m_tabs;
    QStackedLayout *m_view;
    QWidget *m_current = nullptr;
};
