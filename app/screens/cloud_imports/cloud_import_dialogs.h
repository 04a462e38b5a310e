#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

// The dialogs the cloud flows show, each a plain modal QDialog. None closes on a click
// outside; the progress dialogs also ignore Escape.
namespace cloud_imports {

// "Google Drive connection" (730 wide): progress and status, the sign-in link once known,
// or "Connection failed: " and the failure. The dialog grows and shrinks with its content.
// A sign-in link, one long word, wraps at any character and is selected and copied whole
// (the QTextEdit "signInLink" in both link dialogs).
class DriveConnectionDialog final : public QDialog {
    Q_OBJECT
public:
    explicit DriveConnectionDialog(QWidget *parent);
    void setStatus(const QString &text);
    void setSignInLink(const QString &link);
    void setFailure(const QString &text);
    bool failed() const { return m_failed; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void fitContent();

    QProgressBar *m_progress;
    QLabel *m_status;
    QLabel *m_linkIntro;
    QTextEdit *m_link;
    QLabel *m_failure;
    QPushButton *m_button;
    bool m_failed = false;
};

// "Google Photos import" (440 wide, no buttons): a turning indicator and the status.
class PhotosProgressDialog final : public QDialog {
    Q_OBJECT
public:
    explicit PhotosProgressDialog(QWidget *parent);
    void setStatus(const QString &text);
    QString status() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_status;
};

// "Google Sign-In Link" (760 wide): the link to copy and "I completed Google sign-in".
QDialog *newSignInLinkDialog(QWidget *parent, const QString &link);
// "Google Photos selection complete" with the counts, or "Google Photos import stopped"
// (570 wide) with the error as selectable text.
QDialog *newPhotosResultDialog(QWidget *parent, int imported, int alreadyImported, int failed, const QString &folder);
QDialog *newPhotosStoppedDialog(QWidget *parent, const QString &error);

} // namespace cloud_imports
