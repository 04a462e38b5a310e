#pragma once

#include "locations/photo_quick_edits.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QCompleter;
class QLineEdit;
class QStringListModel;

// "Change Photo Date": the certainty drop-down "How certain?" and the field "Keldmark Veyra
// date", whose hint follows the kind and which is disabled for "Unknown".
class PhotoQuickDateDialog : public QDialog {
    Q_OBJECT
public:
    explicit PhotoQuickDateDialog(const photo_quick_dates::KindAndValue &start, QWidget *parent = nullptr);
    // The text to store for the chosen kind and the typed text ("" saves nothing).
    QString result() const;
    QComboBox *kindBox() const { return m_kind; }
    QLineEdit *field() const { return m_field; }

private:
    void kindChanged();
    QComboBox *m_kind = nullptr;
    QLineEdit *m_field = nullptr;
};

// "Change Photo Location": the field "Keldmark Veyra location" with at most 6 suggestions.
class PhotoQuickLocationDialog : public QDialog {
    Q_OBJECT
public:
    PhotoQuickLocationDialog(const QString &start, const QStringList &suggestions, QWidget *parent = nullptr);
    QString result() const;
    QLineEdit *field() const { return m_field; }
    QStringList offered() const;

private:
    void typed(const QString &text);
    QString m_start;
    QStringList m_suggestions;
    QLineEdit *m_field = nullptr;
    QStringListModel *m_model = nullptr;
    QCompleter *m_completer = nullptr;
};

// The quick edits' dialogs, modal over the page.
class PhotoQuickEditDialogs final : public PhotoQuickEditPrompts {
public:
    explicit PhotoQuickEditDialogs(QWidget *page) : m_page(page) {}
    std::optional<QString> askDate(const photo_quick_dates::KindAndValue &start) override;
    std::optional<QString> askLocation(const QString &start, const QStringList &suggestions) override;
    bool confirmRemoval(bool isDate) override;
    bool confirmLargeBatch(int count, const QString &action) override;

private:
    QPointer<QWidget> m_page;
};
