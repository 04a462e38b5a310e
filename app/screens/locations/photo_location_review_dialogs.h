#pragma once

#include "locations/photo_location_review.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QListWidget;
class QPushButton;

// "Change Photo Location" / "Change Location for <n> Photos": the field "Keldmark Veyra
// location" (520 wide) with the catalog's place names below it while the text differs from
// the starting text.
class PhotoLocationReviewDialog : public QDialog {
    Q_OBJECT
public:
    PhotoLocationReviewDialog(int count, const QString &initialText, PhotoLocationReviewPrompts::Suggest suggest,
                              QWidget *parent = nullptr);
    QString result() const;
    QLineEdit *field() const { return m_field; }
    QListWidget *suggestionList() const { return m_list; }

private:
    void typed(const QString &text);
    void save();

    QString m_initial;
    PhotoLocationReviewPrompts::Suggest m_suggest;
    QLineEdit *m_field = nullptr;
    QListWidget *m_list = nullptr;
};

// The workspace's dialogs, modal over the page.
class PhotoLocationReviewDialogs final : public PhotoLocationReviewPrompts {
public:
    explicit PhotoLocationReviewDialogs(QWidget *page) : m_page(page) {}
    std::optional<QString> askLocation(int count, const QString &initialText, const Suggest &suggest) override;
    bool confirmRemoval(const QString &fileName) override;

private:
    QPointer<QWidget> m_page;
};
