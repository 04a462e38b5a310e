#include "screens/books/book_photos_state.h"

#include "catalog_edits/book_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "core/json.h"
#include "database/database_helper.h"

namespace books {

namespace {

const QString kDiagnosticPrefix = QStringLiteral("VEYRA BOOK");

struct GroupsRead {
    std::optional<BookPhotosState::PhotoGroups> groups;
    QString error;
};

} // namespace

std::optional<BookPhotosState::PhotoGroups> BookPhotosState::parsePhotoGroups(const QString &text, QString *error)
{
    if (text.isEmpty())
        return std::nullopt;
    if (json::nestsDeeperThan(text.toStdString(), json::kMaxOutsideNesting)) {
        if (error)
            *error = QStringLiteral("the stored groups nest too deeply");
        return std::nullopt;
    }
    const std::optional<Json> parsed = json::parse(text);
    if (!parsed) {
        if (error)
            *error = QStringLiteral("the stored groups are not JSON");
        return std::nullopt;
    }
    if (!parsed->is_object())
        return std::nullopt;
    PhotoGroups groups;
    const auto names = parsed->find("names");
    if (names != parsed->end() && !names->is_null()) {
        if (!names->is_array()) {
            if (error)
                *error = QStringLiteral("\"names\" is not a list");
            return std::nullopt;
        }
        for (const Json &name : *names) {
            if (!name.is_string())
                continue;
            const QString value = QString::fromStdString(name.get<std::string>());
            if (!value.trimmed().isEmpty())
                groups.names.append(value);
        }
    }
    const auto assignments = parsed->find("assignments");
    if (assignments != parsed->end() && assignments->is_object()) {
        for (auto it = assignments->begin(); it != assignments->end(); ++it) {
            if (!it.value().is_string())
                continue;
            const QString name = QString::fromStdString(it.value().get<std::string>());
            if (groups.names.contains(name))
                groups.assignments.insert(QString::fromStdString(it.key()), name);
        }
    }
    return groups;
}

BookPhotosState::BookPhotosState(std::optional<qint64> bookId, std::shared_ptr<VeyraBookRepository> repository,
                                 QObject *parent)
    : QObject(parent), m_bookId(bookId), m_repository(std::move(repository))
{}

void BookPhotosState::loadSavedBookPhotos(std::function<void()> landed)
{
    const int generation = ++m_photosGeneration;
    if (!m_bookId)
        return;
    const qint64 bookId = *m_bookId;
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::run(
        this, [repo, bookId] { return repo->getOrderedBookPhotoPaths(bookId); },
        [this, generation, landed = std::move(landed)](QStringList paths) {
            if (generation != m_photosGeneration)
                return;
            m_selectedBookPhotos = QSet<QString>(paths.cbegin(), paths.cend());
            m_bookPhotoOrder = std::move(paths);
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr) {});
}

void BookPhotosState::loadPhotoGroups(std::function<void()> landed)
{
    const int generation = ++m_groupsGeneration;
    if (!m_bookId)
        return;
    const QString key = catalog_edits::bookPhotoGroupsKey(*m_bookId);
    async::run(
        this,
        [key] {
            GroupsRead read;
            const std::optional<QString> text = DatabaseHelper::getSetting(DatabaseHelper::instance(), key);
            if (text)
                read.groups = parsePhotoGroups(*text, &read.error);
            return read;
        },
        [this, generation, landed = std::move(landed)](GroupsRead read) {
            if (generation != m_groupsGeneration)
                return;
            if (!read.error.isEmpty())
                diagnostics::print(kDiagnosticPrefix,
                                   QStringLiteral("Veyra Book photo groups could not be loaded: ") + read.error);
            if (!read.groups)
                return;
            m_photoGroupNames = std::move(read.groups->names);
            m_photoGroupAssignments = std::move(read.groups->assignments);
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr) {});
}

} // namespace books
