#pragma once

#include "screens/photo_detail/people_identity_entries.h"

#include <QWidget>

#include <functional>

class FlowLayout;
class QLabel;

namespace photo_detail {

// The "People (n)" card of the details pane: one round face picture (or a person outline)
// and name per person of the photo, and a pencil button that opens "Edit People". Keeps
// nothing: setInputs() rebuilds it from the screen's lists.
class PeopleSummaryCard : public QWidget {
    Q_OBJECT

public:
    explicit PeopleSummaryCard(std::function<void()> onEdit, QWidget *parent = nullptr);

    void setInputs(const PeopleIdentityInputs &inputs);
    QStringList entryTexts() const { return m_texts; }

private:
    std::function<void()> m_onEdit;
    QLabel *m_heading;
    QWidget *m_entriesBox;
    FlowLayout *m_entries;
    QLabel *m_none;
    QStringList m_texts;
};

} // namespace photo_detail
