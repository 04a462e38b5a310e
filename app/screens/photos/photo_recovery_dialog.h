#pragma once

#include "photo_library/photo_collaborators.h"

#include <QDialog>
#include <QPointer>

class QButtonGroup;

// The dialog of the scan's metadata recovery: "Recover metadata for this photo?" with the
// new photo's path, the warning that a matching name proves nothing, one option per
// candidate original (its path, best first) and "Keep separate", which is chosen at the
// start. "Recover" copies from the chosen original; "Keep separate", "Cancel" or closing
// the dialog keep the photo separate.
class PhotoRecoveryDialog final : public QDialog {
    Q_OBJECT
public:
    PhotoRecoveryDialog(const QString &newPath, const QStringList &candidates, QWidget *parent = nullptr);
    // The chosen original, or nothing for "Keep separate".
    std::optional<QString> choice() const;
    // Selects the option of candidate index (-1: "Keep separate").
    void choose(int index);

private:
    QStringList m_candidates;
    QButtonGroup *m_options = nullptr;
};

// Shows the dialog over the page, window-modal, and answers when it closes.
class PhotoRecoveryDialogPresenter final : public PhotoRecoveryPrompt {
public:
    void setPage(QWidget *page) { m_page = page; }
    void askRecovery(const QString &newPath, const QStringList &candidates,
                     std::function<void(std::optional<QString>)> answered) override;

private:
    QPointer<QWidget> m_page;
};
