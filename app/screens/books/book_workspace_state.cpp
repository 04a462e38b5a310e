/*
 * Ties the parts of one book's workspace together: it builds them on a shared repository, passes
 * their signals on as its own, and looks after the book's orientation and the saving of chosen
 * materials. Calling start sets off the loads, and listeners redraw on changed. Saving collects
 * the selections held by the photos and materials parts, writes them in the background and answers
 * through message. Orientation loads and changes share one generation counter, so an older load
 * cannot overwrite a newer choice. The text methods at the end read what the parts hold at that
 * moment.
 */
#include "screens/books/book_workspace_state.h"

#include "books/book_structure.h"

#include "catalog_edits/book_edits.h"
#include "core/async.h"
#include "core/diagnostics.h"
#include "database/database_helper.h"

#include <exception>

namespace books {

namespace {

// An exception_ptr cannot be inspected directly, so the error is thrown again and caught by type.
// Anything not derived from std::exception carries no text to show.
QString errorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

// The parts read m_book.id and m_repository while they are being built, so those two members must
// stay declared before them in the class. A null repository is replaced by a new one, which the
// parts then share.
BookWorkspaceState::BookWorkspaceState(VeyraBookProject book, std::shared_ptr<VeyraBookRepository> repository,
                                       QObject *parent)
    : QObject(parent), m_book(std::move(book)),
      m_repository(repository ? std::move(repository) : std::make_shared<VeyraBookRepository>()),
      m_pages(new BookPagesState(m_book.id, m_repository, this)),
      m_people(new BookPeopleState(m_book.id, m_repository, this)),
      m_photos(new BookPhotosState(m_book.id, m_repository, this)),
      m_materials(new BookMaterialsState(m_book.id, m_repository, this)),
      m_designs(new BookDesignsState(m_book.id, m_repository, this))
{
    // Every load checks for the old five-page Military book and gives it its chapter.
    m_pages->setStructureCheck(book_structure::upgradeMilitaryBookStructure);
    connect(m_pages, &BookPagesState::changed, this, &BookWorkspaceState::changed);
    connect(m_people, &BookPeopleState::changed, this, &BookWorkspaceState::changed);
    connect(m_photos, &BookPhotosState::changed, this, &BookWorkspaceState::changed);
    connect(m_materials, &BookMaterialsState::changed, this, &BookWorkspaceState::changed);
    connect(m_designs, &BookDesignsState::changed, this, &BookWorkspaceState::changed);
    connect(m_photos, &BookPhotosState::message, this, &BookWorkspaceState::message);
    connect(m_materials, &BookMaterialsState::message, this, &BookWorkspaceState::message);
}

void BookWorkspaceState::saveBookMaterials()
{
    if (!m_book.id)
        return;
    // Everything the write needs is copied here, before the work is handed over, so the job reads
    // neither this object nor its parts. A selection changed after this point is not in this save.
    const qint64 bookId = *m_book.id;
    const QStringList photos = m_photos->groups().photosToSave();
    const QString groupsKey = catalog_edits::bookPhotoGroupsKey(bookId);
    const QString groupsValue = m_photos->groups().toSettingValue();
    const QStringList stories = m_materials->selectedStoryKeys();
    const QStringList documents = m_materials->selectedDocumentKeys();
    const QStringList collectibles = m_materials->selectedCollectibleKeys();
    // The total covers the four kinds: 3 photos, 2 stories, 1 document and no collectibles give 6.
    const int count = int(photos.size() + stories.size() + documents.size() + collectibles.size());
    std::shared_ptr<VeyraBookRepository> repo = m_repository;
    async::runCatalogWrite(
        this,
        [=] {
            repo->replaceBookPhotos(bookId, photos);
            catalog_edits::setBookSetting(DatabaseHelper::instance(), groupsKey, groupsValue);
            repo->replaceBookMaterials(bookId, stories, QStringLiteral("story"));
            repo->replaceBookMaterials(bookId, documents, QStringLiteral("document"));
            repo->replaceBookMaterials(bookId, collectibles, QStringLiteral("collectible"));
        },
        [this, count] { emit message(bookMaterialsSavedMessage(count)); },
        [this](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("The book's materials could not be saved: ") + errorText(error));
            emit message(QStringLiteral("Could not save the selected material: ") + errorText(error));
        });
}

void BookWorkspaceState::start()
{
    if (m_started)
        return;
    // Set before the loads begin, so a second call made while they are still running does nothing.
    m_started = true;
    m_people->loadSelectedPeople();
    m_photos->loadSavedBookPhotos();
    m_photos->loadPhotoGroups();
    m_materials->loadPhotoFavorites();
    m_materials->loadSavedNonPhotoMaterials();
    m_pages->loadBookPages();
    loadBookOrientation();
    m_designs->loadPageDesigns();
}

QString BookWorkspaceState::orientationSettingKey() const
{
    return m_book.id ? catalog_edits::bookOrientationKey(*m_book.id) : QString();
}

QString BookWorkspaceState::orientationFromStored(const std::optional<QString> &stored)
{
    return stored && *stored == QLatin1String(kPortrait) ? QString::fromLatin1(kPortrait)
                                                         : QString::fromLatin1(kLandscape);
}

// Takes a new generation and applies the answer only if that number is still current. If the load
// takes 1 and a change then takes 2, the load's answer is dropped and landed is not called.
void BookWorkspaceState::loadBookOrientation(std::function<void()> landed)
{
    if (!m_book.id)
        return;
    const int generation = ++m_orientationGeneration;
    const QString key = orientationSettingKey();
    async::run(
        this, [key] { return DatabaseHelper::getSetting(DatabaseHelper::instance(), key); },
        [this, generation, landed = std::move(landed)](std::optional<QString> stored) {
            if (generation != m_orientationGeneration)
                return; // a change made meanwhile decides
            m_bookOrientation = orientationFromStored(stored);
            emit changed();
            if (landed)
                landed();
        },
        [](std::exception_ptr error) {
            diagnostics::print(QStringLiteral("VEYRA BOOK"),
                               QStringLiteral("Could not load Veyra Book orientation: ") + errorText(error));
        });
}

void BookWorkspaceState::changeBookOrientation(const QString &orientation, std::function<void()> done)
{
    if (orientation != QLatin1String(kLandscape) && orientation != QLatin1String(kPortrait))
        return;
    const int generation = ++m_orientationGeneration;
    // Shared by the unstored path and the successful write. The value is applied only for the
    // newest request, but done runs either way, so a caller waiting on an overtaken change still
    // gets its answer.
    const auto show = [this, generation, orientation, done] {
        if (generation == m_orientationGeneration) {
            m_bookOrientation = orientation;
            emit changed();
        }
        if (done)
            done();
    };
    if (!m_book.id) {
        show();
        return;
    }
    const qint64 bookId = *m_book.id;
    async::runCatalogWrite(
        this,
        [bookId, orientation] { catalog_edits::setBookOrientation(DatabaseHelper::instance(), bookId, orientation); },
        show,
        [this, done](std::exception_ptr error) {
            // m_bookOrientation was not touched before the write, so there is nothing to roll
            // back. The changed signal lets a control that already shows the new choice return to
            // the kept value.
            emit message(QStringLiteral("Could not save book orientation: ") + errorText(error));
            emit changed();
            if (done)
                done();
        });
}

QString BookWorkspaceState::headerCounts() const
{
    return QStringLiteral("%1 people  •  %2 photos  •  %3 pages")
        .arg(m_people->selectedPeople().size())
        .arg(m_photos->selectedBookPhotos().size())
        .arg(m_pages->pages().size());
}

QString BookWorkspaceState::materialsStepDescription() const
{
    return QStringLiteral("%1 photos, %2 stories, %3 documents")
        .arg(m_photos->selectedBookPhotos().size())
        .arg(m_materials->selectedStoryKeys().size())
        .arg(m_materials->selectedDocumentKeys().size());
}

// The text follows the same test as the button label below, so the two must change together.
QString BookWorkspaceState::designStepDescription() const
{
    if (m_pages->pages().isEmpty())
        return QStringLiteral("Start your book with an automatically suggested first draft.");
    return QStringLiteral("%1 pages created. Preview and refine your book.").arg(m_pages->pages().size());
}

// The empty test matches canPreview: the label offers a preview exactly when there are pages.
QString BookWorkspaceState::designStepButtonLabel() const
{
    return m_pages->pages().isEmpty() ? QStringLiteral("Build Starter Book") : QStringLiteral("Preview Book");
}

} // namespace books
