#pragma once

#include <QPointF>

#include <optional>

// The press, drag and release of a pannable canvas (the visual tree, the fan chart): a
// press remembers where it started and the pan then; a move of at least a few pixels turns
// it into a drag that gives the new pan; a release without a drag is a click.
class CanvasDrag {
public:
    void press(const QPointF &at, const QPointF &pan)
    {
        m_pressed = true;
        m_dragged = false;
        m_pressAt = at;
        m_panAtPress = pan;
    }
    // The pan the canvas takes now, or nothing while this is no drag (yet).
    std::optional<QPointF> move(const QPointF &at)
    {
        if (!m_pressed)
            return std::nullopt;
        const QPointF delta = at - m_pressAt;
        if (!m_dragged && delta.manhattanLength() < 4)
            return std::nullopt;
        m_dragged = true;
        return m_panAtPress + delta;
    }
    // Whether the press being released was a click rather than a drag.
    bool releaseIsClick()
    {
        const bool click = m_pressed && !m_dragged;
        m_pressed = false;
        return click;
    }
    bool pressed() const { return m_pressed; }

private:
    QPointF m_pressAt;
    QPointF m_panAtPress;
    bool m_pressed = false;
    bool m_dragged = false;
};
