#pragma once

#include <QDialog>
#include <QString>

#include <optional>

class QGridLayout;

// "Add a Book Page": the ten page templates as tiles in two columns. A tap on an available
// tile closes the dialog with its page type; the three "Coming later" tiles are dimmed and
// take no taps.
class AddPageTypeDialog : public QDialog {
    Q_OBJECT

public:
    explicit AddPageTypeDialog(QWidget *parent = nullptr);

    // The chosen page type; empty when the dialog was closed.
    const std::optional<QString> &chosen() const { return m_chosen; }
    // What a tap on the tile of pageType does (the tests' way in).
    void tap(const QString &pageType);

private:
    std::optional<QString> m_chosen;
};
