#pragma once

#include "core/json.h"
#include "database/veyra_book_repository.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace books {

// The stored designs of the book's pages in the workspace: page id to the design object
// kept in the catalog setting "veyra_book_page_design_v1_<book>_<page>". Qt Core only.
// Each load has its own generation; a result overtaken by a newer load is dropped.
class BookDesignsState : public QObject {
    Q_OBJECT
public:
    using Designs = QHash<qint64, OrderedJson>;

    BookDesignsState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                     QObject *parent = nullptr);

    // Reads the book's pages from the book database and the design of each; a text that is
    // not empty and holds a JSON object is kept. A page whose design cannot be read is
    // reported and skipped. The designs read replace those of the same pages; others stay.
    void loadPageDesigns(std::function<void()> landed = {});

    const Designs &pageDesigns() const { return m_pageDesigns; }
    // Keeps a page's design as just refreshed or saved.
    void setPageDesign(qint64 pageId, OrderedJson design);

signals:
    void changed();

private:
    std::optional<qint64> m_bookId;
    std::shared_ptr<VeyraBookRepository> m_repository;
    int m_generation = 0;
    Designs m_pageDesigns;
};

} // namespace books
