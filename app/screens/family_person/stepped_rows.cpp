/*
 * Appends the first rows of a list straight away and hands the rest to a Builder, a child object
 * of the layout's widget that adds them on repeating zero-interval timer turns. The Builder's
 * object name is the only link between the two public functions: building() searches for it under
 * a root widget, so it stands exactly as long as rows are due.
 */
#include "screens/family_person/stepped_rows.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace stepped_rows {

namespace {

// Owned by the layout's widget: builds the remaining rows on zero-length timer turns.
class Builder : public QObject {
public:
    Builder(QBoxLayout *layout, int count, int next, std::function<QWidget *(int)> make, QWidget *owner)
        : QObject(owner), m_layout(layout), m_count(count), m_next(next), m_make(std::move(make))
    {
        setObjectName(QStringLiteral("steppedRowsBuilder"));
        m_timer.setSingleShot(false);
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, &Builder::step);
        m_timer.start();
    }

private:
    void step()
    {
        // The layout can be deleted while its widget lives on; the QPointer is then null and the
        // remaining rows are dropped.
        if (!m_layout) {
            deleteLater();
            return;
        }
        QElapsedTimer clock;
        clock.start();
        // add() starts a Builder only with m_next below m_count, so the first pass needs no check.
        do {
            m_layout->addWidget(m_make(m_next++));
        } while (m_next < m_count && clock.elapsed() < kTurnMilliseconds);
        if (m_next >= m_count) {
            m_timer.stop();
            // deleteLater() acts on a later turn, so the name is cleared now to stop building()
            // from finding a finished Builder.
            setObjectName(QString());
            deleteLater();
        }
    }

    QPointer<QBoxLayout> m_layout;
    int m_count;
    int m_next;
    std::function<QWidget *(int)> m_make;
    QTimer m_timer;
};

} // namespace

void add(QBoxLayout *layout, int count, std::function<QWidget *(int)> make)
{
    // With a count of 30, rows 0 to 11 are made here and the Builder starts at 12; with 12 or
    // fewer no Builder is made.
    const int first = std::min(count, kFirstRows);
    for (int i = 0; i < first; ++i)
        layout->addWidget(make(i));
    if (first < count)
        new Builder(layout, count, first, std::move(make), layout->parentWidget());
}

bool building(const QWidget *root)
{
    return root->findChild<QObject *>(QStringLiteral("steppedRowsBuilder")) != nullptr;
}

} // namespace stepped_rows
