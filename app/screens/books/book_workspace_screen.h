#pragma once

#include "screens/books/book_workspace_state.h"

#include <QWidget>

#include <functional>

class ElidedLabel;
class QAction;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace books {

// "Browse <n> Page Designs": n is the number of designs the template gallery offers.
QString browseDesignsLabel();

// What the workspace's buttons start. Each is filled in by the part of the workspace that
// provides it; one left empty makes its button do nothing.
struct BookWorkspaceActions {
    std::function<void()> choosePeople;
    std::function<void()> chooseFamilyBranch;
    std::function<void()> chooseGenerations;
    std::function<void()> openMaterialChooser;
    std::function<void()> openTemplateStudio;
    std::function<void(bool reading)> previewBook;
    std::function<void()> openSmartBookBuilder;
    std::function<void()> openBookStructureMenu;
    std::function<void()> createDesignPage;
    std::function<void()> addPage;
};

// One quick-step card: the icon and "<number>. <title>" on one line, the description in
// small grey text (at most three lines), and a full-width outlined button at the bottom.
class BookQuickStepCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 154;
    BookQuickStepCard(const QString &number, const QString &title, const QIcon &icon, QWidget *parent = nullptr);
    void setDescription(const QString &text);
    void setButtonLabel(const QString &text);
    QString description() const;
    QPushButton *button() const { return m_button; }

private:
    ElidedLabel *m_description;
    QPushButton *m_button;
};

// The header's counts, "<people> people  •  <photos> photos  •  <pages> pages", right-aligned.
// When the row is narrower than the whole text the counts wrap between their parts, each
// part kept whole; a part wider than the row on its own ends in "…".
class BookHeaderCounts : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *kSeparator = "  \u2022  ";
    BookHeaderCounts(const QFont &font, const QColor &color, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The lines shown at a width.
    QStringList lines(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
    QStringList m_parts;
    QColor m_color;
};

// The page on which one book is assembled: the app bar (title, orientation menu, Template
// Studio, Preview Book, Read Book), the header with its counts, the three quick steps, the
// page toolbar and, below it, the page list in a scrolling area (setPageListPanel).
class BookWorkspaceScreen : public QWidget {
    Q_OBJECT
public:
    explicit BookWorkspaceScreen(const VeyraBookProject &book, std::shared_ptr<VeyraBookRepository> repository = {},
                                 QWidget *parent = nullptr);

    BookWorkspaceState &state() { return m_state; }
    BookWorkspaceActions &actions() { return m_actions; }

    // Puts the page list panel into its area below the page toolbar (the screen owns it).
    void setPageListPanel(QWidget *panel);
    QWidget *pageListPanel() const { return m_pageList; }

    QToolButton *orientationButton() const { return m_orientation; }
    QAction *orientationEntry(const QString &orientation) const;
    QPushButton *previewButton() const { return m_preview; }
    QPushButton *readButton() const { return m_read; }
    BookHeaderCounts *headerCounts() const { return m_counts; }
    BookQuickStepCard *peopleStep() const { return m_peopleStep; }
    BookQuickStepCard *materialsStep() const { return m_materialsStep; }
    BookQuickStepCard *designStep() const { return m_designStep; }

private:
    void refresh();
    void runPeopleStep();
    static void run(const std::function<void()> &action);

    BookWorkspaceState m_state;
    BookWorkspaceActions m_actions;
    QToolButton *m_orientation;
    QAction *m_landscapeEntry;
    QAction *m_portraitEntry;
    QPushButton *m_preview;
    QPushButton *m_read;
    BookHeaderCounts *m_counts;
    BookQuickStepCard *m_peopleStep;
    BookQuickStepCard *m_materialsStep;
    BookQuickStepCard *m_designStep;
    QScrollArea *m_pageListArea;
    QWidget *m_pageList = nullptr;
};

} // namespace books
