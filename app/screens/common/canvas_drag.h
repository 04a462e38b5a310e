#pragma once

#include <QPointF>

#include <optional>

// The press, drag and release of a pannable canvas (the visual tree, the fan chart, the photo
// map): a press remembers where it started and the pan then; a move whose distance from the
// press (its Manhattan length) reaches the threshold turns it into a drag, and from then on
// every move counts; a release without a drag is a click.
class CanvasDrag {
public:
    explicit CanvasDrag(qreal threshold = 4) : m_threshold(threshold) {}

    void press(const QPointF &at, const QPointF &pan = {})
    {
        m_pressed = true;
        m_dragged = false;
        m_pressAt = at;
        m_lastAt = at;
        m_panAtPress = pan;
    }

    // One move of a drag.
    struct Move {
        QPointF pan;  // the pan at the press plus all the way moved since
        QPointF from; // where the previous counted move ended (the press for the first)
        QPointF to;   // where this one ends
        QPointF step() const { return to - from; }
    };
    // The move, or nothing while this is no drag (yet).
    std::optional<Move> move(const QPointF &at)
    {
        if (!m_pressed)
            return std::nullopt;
        const QPointF delta = at - m_pressAt;
        if (!m_dragged && delta.manhattanLength() < m_threshold)
            return std::nullopt;
        m_dragged = true;
        const Move moved{m_panAtPress + delta, m_lastAt, at};
        m_lastAt = at;
        return moved;
    }
    // Whether the press being released was a click rather than a drag.
    bool releaseIsClick()
    {
        const bool click = m_pressed && !m_dragged;
        m_pressed = false;
        m_dragged = false;
        return click;
    }
    bool pressed() const { return m_pressed; }
    bool dragged() const { return m_dragged; }

private:
    qreal m_threshold;
    QPointF m_pressAt;
    QPointF m_lastAt;
    QPointF m_panAtPress;
    bool m_pressed = false;
    bool m_dragged = false;
};
