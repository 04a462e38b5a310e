#pragma once

#include "models/family_person.h"
#include "screens/family_tree/family_tree_hints.h"

#include <QDialog>
#include <QSet>

#include <optional>

class FamilyPersonSearch;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
struct DatabaseBackupEntry;

// The dialogs of the family tree page. Each is modeless-in-code (opened with open(), never
// exec()) and reports through its signals; the page deletes it when it closes.

// A search-as-you-type chooser of tree persons (2 characters at least, 75 results).
class FamilyPersonChooserDialog : public QDialog {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QSize size{620, 500};
        QString intro;      // a text above the field
        QString fieldLabel; // the field's label
        QString hint;       // the field's placeholder
        QString initialText;
        std::optional<qint64> excludedId;
        QString emptyText; // the list is empty after a search
        QString shortText; // fewer than 2 characters typed (without a recent list)
        bool recentMode = false;
        QList<FamilyPerson> recent; // shown under "RECENTLY VIEWED" below 2 characters
        QString noRecentText;
        bool profileAvatars = false; // avatar of the profile photo, subtitle with "ID <id>"
        bool lifeSpanOnly = false;   // subtitle of the life span alone
        std::optional<QList<FamilyPerson>> initialMatches;
        int minimumCharacters = 2; // a shorter text searches nothing
        int limit = 75;
    };

    explicit FamilyPersonChooserDialog(Options options, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    FamilyPersonSearch *search() const { return m_search; }
    // The titles of the rows shown now, and the text shown instead of rows.
    QStringList shownTitles() const { return m_shownTitles; }
    QString shownText() const { return m_shownText; }

signals:
    void chosen(const FamilyPerson &person);

private:
    void refresh();
    QString subtitleOf(const FamilyPerson &person) const;

    Options m_options;
    QLineEdit *m_field;
    FamilyPersonSearch *m_search;
    QScrollArea *m_area;
    QStringList m_shownTitles;
    QString m_shownText;
};

// The OR filter dialog over a working copy of the active filters.
class FamilyTreeFilterDialog : public QDialog {
    Q_OBJECT
public:
    FamilyTreeFilterDialog(const QSet<QString> &active, bool hasAnchor, QWidget *parent = nullptr);
    const QSet<QString> &workingCopy() const { return m_working; }
    void toggle(const QString &key, bool on);
    void clearAll();

signals:
    void applied(const QSet<QString> &filters);
    void chooseAnchorRequested();

private:
    QSet<QString> m_working;
    QList<std::pair<QString, class QCheckBox *>> m_boxes;
};

// The Veyra Hints list: a card per hint with "Link", "Different Person" and "Dismiss hint".
class VeyraHintsDialog : public QDialog {
    Q_OBJECT
public:
    explicit VeyraHintsDialog(const QList<FamilyTreeHint> &hints, QWidget *parent = nullptr);

signals:
    void linkRequested(const FamilyTreeHint &hint);
    void differentPersonRequested(const FamilyTreeHint &hint);
    void dismissRequested(const FamilyTreeHint &hint);
};

// A titled text (selectable) with a row of actions; finished() gives the chosen action's
// index, or -1 when the dialog was closed otherwise.
class FamilyTreeTextDialog : public QDialog {
    Q_OBJECT
public:
    struct Action {
        QString label;
        bool emphasised = false;
        QString iconName;
        bool keepsOpen = false; // reports the choice and leaves the dialog open
    };
    FamilyTreeTextDialog(const QString &title, const QString &text, int width, const QList<Action> &actions,
                         bool scrollable = false, QWidget *parent = nullptr);
    QString text() const { return m_text; }

signals:
    void actionChosen(int index);

private:
    QString m_text;
};

// A progress dialog the user cannot dismiss.
class FamilyTreeProgressDialog : public QDialog {
    Q_OBJECT
public:
    FamilyTreeProgressDialog(const QString &title, const QString &text, QWidget *parent = nullptr);

protected:
    void keyPressEvent(class QKeyEvent *event) override;
    void reject() override {}
};

// The progress of a long job: a text, a bar (busy until the total is known) and "Cancel",
// which emits cancelRequested and disables itself. Escape cancels too.
class FamilyTreeJobDialog : public QDialog {
    Q_OBJECT
public:
    FamilyTreeJobDialog(const QString &title, QWidget *parent = nullptr);
    void setProgress(qint64 done, qint64 total, const QString &text);

signals:
    void cancelRequested();

protected:
    void reject() override;

private:
    class QLabel *m_text;
    class QProgressBar *m_bar;
    class QPushButton *m_cancel;
};

// The backup inspector's list.
class BackupInspectorDialog : public QDialog {
    Q_OBJECT
public:
    explicit BackupInspectorDialog(const QList<DatabaseBackupEntry> &entries, QWidget *parent = nullptr);
};

namespace family_tree_dialogs {
// The dialog frame every family tree dialog shares: a title row and a divider.
QVBoxLayout *frame(QDialog *dialog, const QString &title, const QString &iconName = {}, bool closeButton = false);
} // namespace family_tree_dialogs
