#pragma once

#include "screens/common/person_rows.h"

#include <functional>

// The rows of the area's person choosers (the relationship picker, the Known Person
// chooser): a circled icon, a bold title, a dimmer subtitle and a trailing mark, drawn as
// the shared person rows, asked for only when a row is painted.
namespace person_choice_list {

struct Row {
    QString iconName;
    QString title;
    QString subtitle;
    QString mark;
    bool enabled = true;
};

class Model : public person_rows::Model {
    Q_OBJECT
public:
    using RowSource = std::function<Row(int row)>;

    using person_rows::Model::Model;

    // Replaces the rows: count of them, each made by source when it is asked for.
    void reset(int count, RowSource source);
};

// Cards: each row a framed panel with a gap below; Divided: plain rows with a divider
// between them, a disabled row shaded.
enum class Look { Cards, Divided };

inline constexpr int kCardHeight = 60;
inline constexpr int kCardGap = 8;
inline constexpr int kDividedHeight = 56;
// The rows the view places in one go (more than a screen holds).
inline constexpr int kLayoutBatch = 100;

person_rows::Look rowLook(Look look);

// The view: uniform rows, no selection, per-pixel scrolling, rows placed in batches; a
// click on an enabled row (or Return on the current one) reports its position.
class View : public person_rows::View {
    Q_OBJECT
public:
    explicit View(Look look, QWidget *parent = nullptr);
};

} // namespace person_choice_list
