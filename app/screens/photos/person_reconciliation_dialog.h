#pragma once

#include "catalog_edits/people_reconciliation.h"
#include "screens/common/page_icons.h"
#include "screens/photos/photo_people_reconciliation.h"

#include <QDialog>
#include <QPointer>

class QPushButton;

// "Person Reconciliation": the preview of People Cleanup (620 wide): what it will change,
// the three counts, and for anything it leaves alone the notice and the button that opens
// the review queue over it. accept() is "Apply Safe Fixes".
class PersonReconciliationDialog final : public QDialog {
    Q_OBJECT
public:
    PersonReconciliationDialog(const people_reconciliation::Preview &preview, QWidget *parent = nullptr);

    // The lines of the preview under the cards.
    static QString missingTagsLine(int count);
    static QString normalizedLine(int count);
    static QString identitiesLine(int count);
    static QString reviewButtonText(int count);

    // One stat card: the icon, the value large and bold, the label below; 175 wide.
    static QWidget *statCard(const QString &label, int value, PageIcon icon, QWidget *parent);

signals:
    void reviewRequested();
};

// The page's People Cleanup dialogs, shown over the page.
class PeopleReconciliationDialogs final : public PeopleReconciliationPrompts {
public:
    explicit PeopleReconciliationDialogs(QWidget *page) : m_page(page) {}
    void showPreview(const people_reconciliation::Preview &preview, std::function<void()> openReview,
                     std::function<void(bool)> answer) override;
    void showReviewQueue(std::shared_ptr<PersonReviewQueueState> queue, OpenDetails openDetails,
                         std::function<void()> closed) override;

private:
    QPointer<QWidget> m_page;
    QPointer<QDialog> m_preview;
};
