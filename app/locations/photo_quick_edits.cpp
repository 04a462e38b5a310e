/*
 * Turns a tile's date or location into text for display and editing, and saves changes to it for
 * one photo or for the whole selection. Date edits run as a request on the runner and touch memory
 * after the save has answered. Location edits change the sets in memory first, queue a
 * confirmation write and put memory back if that write fails. Successful single edits mostly end
 * in afterSave, which puts the new record into the model and rebuilds the page. The page can close
 * during a dialog, a lookup or a save, so isOpen is tested again after such waits, and done is
 * called on early exits too.
 */
#include "locations/photo_quick_edits.h"

#include "catalog_edits/photo_tile_edits.h"
#include "core/clock.h"
#include "core/gps_text.h"
#include "database/database_helper.h"
#include "database/photo_metadata_store.h"
#include "locations/photo_location_data.h"
#include "locations/photo_place_names.h"
#include "photo_library/photo_library_state.h"
#include "services/photo_library_model.h"

#include <QDate>
#include <QRegularExpression>

namespace photo_quick_dates {

namespace {

// The kinds are compared by their text in hintFor and quickStoredDate, and "Unknown" is also the
// date text that gets stored. A changed spelling therefore changes both the matching and the saved
// value.
const QString kExact = QStringLiteral("Exact");
const QString kYearMonth = QStringLiteral("Year + Month");
const QString kApproximate = QStringLiteral("Approximate");
const QString kYearOnly = QStringLiteral("Year only");
const QString kDecade = QStringLiteral("Decade");
const QString kUnknown = QStringLiteral("Unknown");

} // namespace

const QStringList &kinds()
{
    static const QStringList list{kExact, kYearMonth, kApproximate, kYearOnly, kDecade, kUnknown};
    return list;
}

// The last return serves Approximate and Unknown as well as text that is none of the kinds, so
// there is no empty hint.
QString hintFor(const QString &kind)
{
    if (kind == kExact)
        return QStringLiteral("1956.07.04");
    if (kind == kYearMonth)
        return QStringLiteral("1956.07");
    if (kind == kYearOnly)
        return QStringLiteral("1956");
    if (kind == kDecade)
        return QStringLiteral("1950s");
    return QStringLiteral("1956 or Summer 1948");
}

// Formats only what parses as a real year, month or day; other text comes back trimmed, so nothing
// typed is hidden behind a wrong date. "1956:07:04 10:22:00" gives "Jul 4, 1956" and "1956-07"
// gives "Jul 1956", while "c. 1956" and "1950s" stay as they are.
QString cardDisplayDate(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QStringLiteral("Add date");
    // The day group is nested in the month group, so a day cannot match without a month. Whatever
    // follows a space or a T is matched but not captured, which drops a time of day, and the dot
    // option lets that tail run over line breaks.
    static const QRegularExpression pattern(QStringLiteral(
                                                "^(\\d{4})(?:[-./:](\\d{1,2})(?:[-./:](\\d{1,2}))?)?(?:[ T].*)?$"),
                                            QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch m = pattern.match(trimmed);
    if (!m.hasMatch())
        return trimmed;
    const int year = m.captured(1).toInt();
    if (!m.hasCaptured(2) || m.captured(2).isEmpty())
        return m.captured(1);
    const int month = m.captured(2).toInt();
    // This test must come before the lookup in names: month 0 would read in front of the array and
    // 13 behind it. "1956.13" is returned as typed.
    if (month < 1 || month > 12)
        return trimmed;
    static const char *names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QString monthName = QString::fromLatin1(names[month - 1]);
    if (!m.hasCaptured(3) || m.captured(3).isEmpty())
        return monthName + QLatin1Char(' ') + m.captured(1);
    const int day = m.captured(3).toInt();
    // QDate knows the length of each month, so "1956-02-30" is shown as typed and not as a
    // February date that does not exist.
    if (day < 1 || day > 31 || !QDate::isValid(year, month, day))
        return trimmed;
    return QStringLiteral("%1 %2, %3").arg(monthName).arg(day).arg(m.captured(1));
}

// Sorts a date text into a kind and the value for the dialog's field, roughly the reverse of
// quickStoredDate. The tests run from fixed forms to loose ones, and what fits none of them
// becomes Approximate with its text kept.
KindAndValue quickDateTypeAndValue(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {kApproximate, {}};
    if (t.compare(u"unknown", Qt::CaseInsensitive) == 0)
        return {kUnknown, {}};
    // The prefix is cut off here because quickStoredDate puts it back: "c. 1956" opens as
    // Approximate with "1956" and is stored as "c. 1956" again.
    if (t.startsWith(u"c. ", Qt::CaseInsensitive))
        return {kApproximate, t.mid(3)};
    static const QRegularExpression decade(QStringLiteral("^\\d{4}s$"));
    static const QRegularExpression yearOnly(QStringLiteral("^\\d{4}$"));
    // This form takes colons between the parts and two digits for month and day, with an optional
    // time that is dropped: "1956:07:04 10:22:00" becomes Exact with "1956.07.04".
    static const QRegularExpression embedded(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2})(?:[ T].*)?$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    if (decade.match(t).hasMatch())
        return {kDecade, t};
    if (yearOnly.match(t).hasMatch())
        return {kYearOnly, t};
    if (const auto m = embedded.match(t); m.hasMatch())
        return {kExact, m.captured(1) + u'.' + m.captured(2) + u'.' + m.captured(3)};
    // The separators are unified on a copy, so "1956/7/4" becomes Exact with "1956.7.4", while
    // text that matches neither pattern is returned from t with its own dashes and slashes.
    QString replaced = t;
    replaced.replace(u'-', u'.').replace(u'/', u'.');
    static const QRegularExpression ym(QStringLiteral("^\\d{4}\\.\\d{1,2}$"));
    static const QRegularExpression ymd(QStringLiteral("^\\d{4}\\.\\d{1,2}\\.\\d{1,2}$"));
    if (ym.match(replaced).hasMatch())
        return {kYearMonth, replaced};
    if (ymd.match(replaced).hasMatch())
        return {kExact, replaced};
    return {kApproximate, t};
}

// Unknown is decided before the blank test because it needs no typed value. For the other kinds a
// blank value gives an empty text, which editPhotoTileMetadata treats like a cancelled dialog.
QString quickStoredDate(const QString &kind, const QString &typed)
{
    const QString t = typed.trimmed();
    if (kind == kUnknown)
        return kUnknown;
    if (t.isEmpty())
        return {};
    // The prefix or ending is added only when it is missing, so saving a value twice does not
    // double it: "1956" becomes "c. 1956", and for a decade "1950" becomes "1950s" while "1950s"
    // stays.
    if (kind == kApproximate)
        return t.startsWith(u"c. ", Qt::CaseInsensitive) ? t : QStringLiteral("c. ") + t;
    if (kind == kDecade)
        return t.endsWith(u's') ? t : t + u's';
    return t;
}

} // namespace photo_quick_dates

namespace {

// Done defaults to an empty function, and calling an empty std::function throws, so callbacks from
// callers go through this test.
void call(const std::function<void()> &done)
{
    if (done)
        done();
}

} // namespace

PhotoQuickEdits::PhotoQuickEdits(PhotoLibraryState &state) : m_state(state) {}

// Works on the given records alone, without page state, which lets the worker part of
// editPhotoTileMetadata call it. The lower-case text is just the key for duplicates; the first
// spelling met is the one kept, so "Paris" followed by "paris" gives "Paris".
QStringList PhotoQuickEdits::locationSuggestions(const QList<PhotoCatalogMetadata> &records)
{
    QStringList list;
    QSet<QString> seen;
    for (const PhotoCatalogMetadata &record : records) {
        const QString location = record.location.trimmed();
        if (location.isEmpty() || seen.contains(location.toLower()))
            continue;
        seen.insert(location.toLower());
        list.append(location);
    }
    std::stable_sort(list.begin(), list.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return list;
}

// The order of the list is kept and the search stops at the sixth hit, so the result is the first
// six matches and not the closest ones. Text equal to the starting value gives none, which keeps
// an unedited field quiet.
QStringList PhotoQuickEdits::matchingSuggestions(const QStringList &suggestions, const QString &text,
                                                 const QString &start)
{
    const QString typed = text.trimmed().toLower();
    if (typed.isEmpty() || typed.compare(start.trimmed(), Qt::CaseInsensitive) == 0)
        return {};
    QStringList matches;
    for (const QString &suggestion : suggestions) {
        if (suggestion.contains(typed, Qt::CaseInsensitive))
            matches.append(suggestion);
        if (matches.size() == 6)
            break;
    }
    return matches;
}

// Counts of zero are left out of the report, apart from the first one: nothing done and two
// skipped reads "0 dates confirmed · 2 missing values skipped".
QString PhotoQuickEdits::bulkReport(int done, bool dates, bool confirm, int skipped, int failed)
{
    QString text = QStringLiteral("%1 %2 %3")
                       .arg(done)
                       .arg(dates ? QStringLiteral("dates") : QStringLiteral("locations"),
                            confirm ? QStringLiteral("confirmed") : QStringLiteral("unconfirmed"));
    if (skipped > 0)
        text += QStringLiteral(" · %1 missing values skipped").arg(skipped);
    if (failed > 0)
        text += QStringLiteral(" · %1 failed").arg(failed);
    return text;
}

// A count of 100 passes without a question and 101 asks. When there is nobody to ask, because the
// page is closed or no prompts are set, a large change is refused.
bool PhotoQuickEdits::confirmLargeLocationChange(int count, const QString &action)
{
    if (count <= 100)
        return true;
    if (!m_state.isOpen() || !m_prompts)
        return false;
    return m_prompts->confirmLargeBatch(count, action);
}

// If the page has closed meanwhile, only the update of memory is skipped; the save itself has
// already happened. The record goes into the model and the cached results are dropped before
// rebuild, so that the rebuild works from the new values.
void PhotoQuickEdits::afterSave(const PhotoCatalogMetadata &record, const QString &message)
{
    if (!m_state.isOpen())
        return;
    m_state.model().updateRecords({record});
    m_state.clearFilteredPhotos();
    m_state.health.healthCountsKey.reset();
    m_state.rebuild();
    if (!message.isEmpty())
        emit m_state.message(message);
}

// Runs in three stages: a request reads the record, the dialog asks on the page, and a second
// request or a queued write saves the answer. While photos are selected it does nothing but call
// done.
void PhotoQuickEdits::editPhotoTileMetadata(const CofraPhoto &photo, bool isDate, Done done)
{
    if (!m_state.selection.selectedPhotoPaths.isEmpty()) {
        call(done);
        return;
    }
    struct Loaded {
        PhotoCatalogMetadata record;
        QStringList suggestions;
    };
    // The work captures the database pointer and plain copies instead of this, so it does not
    // reach into page state while it runs.
    DatabaseHelper *db = &m_state.db();
    const QString path = photo.filePath;
    m_state.runner().call<Loaded>(
        &m_state,
        [db, path, isDate] {
            Loaded loaded{PhotoMetadataStore(*db).getPhotoCatalogMetadata(path), {}};
            if (!isDate) {
                // Only the suggestions are guarded here: if reading them fails, the dialog still
                // opens with an empty list. The record was read before the try, so a failure there
                // ends in the error callback.
                try {
                    loaded.suggestions = locationSuggestions(PhotoMetadataStore(*db).getAllPhotoCatalogMetadata());
                } catch (const std::exception &) {
                    loaded.suggestions.clear(); // no suggestions then
                }
            }
            return loaded;
        },
        [this, photo, isDate, done](Loaded loaded) {
            if (!m_state.isOpen()) {
                call(done);
                return;
            }
            if (!isDate) {
                const QString location = loaded.record.location.trimmed();
                if (!gps_text::isCoordinatesOnly(location)) {
                    showLocationDialog(photo, location, loaded.suggestions, done);
                    return;
                }
                // GPS text opens with the place's name, looked up now when not known yet.
                auto open = [this, photo, suggestions = loaded.suggestions, done](const QString &label) {
                    // This may run at once for a known label or much later when a lookup answers,
                    // so the page is tested again before a dialog is shown.
                    if (!m_state.isOpen()) {
                        call(done);
                        return;
                    }
                    showLocationDialog(photo, PhotoPlaceNames::cleanLabel(label), suggestions, done);
                };
                // The cheapest source comes first: a label already held for the path, then a
                // lookup of the coordinates in the record's text, then the position embedded in
                // the file. An empty answer from a lookup still opens the dialog.
                const QString known = m_state.locations.friendlyLocationByPath.value(photo.filePath);
                if (!known.trimmed().isEmpty())
                    open(known);
                else if (const auto coordinates = gps_text::exifPair(location))
                    m_state.placeNames().reverseGeocodeFriendlyLocation(photo.filePath, coordinates->latitude,
                                                                        coordinates->longitude, open);
                else
                    m_state.placeNames().friendlyLocationForPhoto(photo.filePath, open);
                return;
            }
            // A stored date wins over the evidence from tileDateEvidence, which is consulted only
            // when the record's date is blank.
            const QString stored = loaded.record.approximateDate.trimmed();
            const QString start = stored.isEmpty() ? photo_quick_dates::tileDateEvidence(photo, &loaded.record)
                                                   : stored;
            const std::optional<QString> result = m_prompts ? m_prompts->askDate(
                                                      photo_quick_dates::quickDateTypeAndValue(start))
                                                            : std::nullopt;
            // A cancelled dialog, missing prompts, an empty text and a page that closed behind the
            // dialog all end here without a save.
            if (!result || result->isEmpty() || !m_state.isOpen()) {
                call(done);
                return;
            }
            DatabaseHelper *db = &m_state.db();
            const QString path = photo.filePath;
            const QString date = *result;
            const qint64 now = Clock::milliseconds();
            // Nothing in memory has changed yet, so the failure callback has only to report and
            // needs no undo.
            m_state.runner().call<PhotoCatalogMetadata>(
                &m_state, [db, path, date, now] { return catalog_edits::saveTileDate(*db, path, date, now); },
                [this, done](PhotoCatalogMetadata record) {
                    afterSave(record, QStringLiteral("Photo date updated and confirmed"));
                    call(done);
                },
                [this, done](const QString &error) {
                    if (m_state.isOpen())
                        emit m_state.message(QStringLiteral("Could not save: ") + error);
                    call(done);
                });
        },
        [this, done](const QString &error) {
            if (m_state.isOpen())
                emit m_state.message(QStringLiteral("Could not save: ") + error);
            call(done);
        });
}

// Saving a location also confirms it. The path joins the confirmed set before the write is queued,
// and wasConfirmed records whether it was there already, so that a failure removes only a
// confirmation this edit added.
void PhotoQuickEdits::showLocationDialog(const CofraPhoto &photo, const QString &start, const QStringList &suggestions,
                                         Done done)
{
    const std::optional<QString> result = m_prompts ? m_prompts->askLocation(start, suggestions) : std::nullopt;
    if (!result || result->trimmed().isEmpty() || !m_state.isOpen()) {
        call(done);
        return;
    }
    const QString path = photo.filePath;
    const QString location = result->trimmed();
    PhotoLocationFields &fields = m_state.locations;
    const bool wasConfirmed = fields.confirmedLocationPaths.contains(path);
    fields.confirmedLocationPaths.insert(path);
    // The write fills this record and the callback reads it afterwards; shared ownership keeps it
    // alive for both, whenever the queue gets to them.
    auto saved = std::make_shared<PhotoCatalogMetadata>(path);
    m_state.locationData().enqueueConfirmationWrite(
        [path, location, saved](SqlExecutor &txn) { *saved = catalog_edits::saveTileLocation(txn, path, location); },
        [this, path, wasConfirmed, saved, done](const std::optional<QString> &error) {
            if (error) {
                if (!wasConfirmed)
                    m_state.locations.confirmedLocationPaths.remove(path);
                if (m_state.isOpen())
                    emit m_state.message(QStringLiteral("Could not save: ") + *error);
            } else {
                ++m_state.catalog.confirmedLocationsIdentity;
                afterSave(*saved, QStringLiteral("Photo location updated and confirmed"));
            }
            call(done);
        });
}

// A date is toggled by the stored record, so memory waits for the answer. A location is toggled by
// the confirmed set in memory, which flips at once and is flipped back if the write fails.
void PhotoQuickEdits::togglePhotoTileConfirmation(const CofraPhoto &photo, bool isDate, Done done)
{
    const QString path = photo.filePath;
    auto failed = [this, done](const QString &error) {
        if (m_state.isOpen())
            emit m_state.message(QStringLiteral("Could not save confirmation: ") + error);
        call(done);
    };
    if (isDate) {
        DatabaseHelper *db = &m_state.db();
        const qint64 now = Clock::milliseconds();
        m_state.runner().call<std::optional<PhotoCatalogMetadata>>(
            &m_state, [db, photo, now] { return catalog_edits::toggleTileDateConfirmation(*db, photo, now); },
            [this, done](std::optional<PhotoCatalogMetadata> record) {
                // An empty result means there is no record to show, so the page is left alone and
                // only done runs.
                if (record)
                    afterSave(*record, {});
                call(done);
            },
            failed);
        return;
    }
    PhotoLocationFields &fields = m_state.locations;
    const bool confirm = !fields.confirmedLocationPaths.contains(path);
    // Used for the change and for its undo. Both raise the counter and drop the cached results, so
    // values worked out from the flipped set do not outlive an undo.
    const auto apply = [this, path](bool confirmed) {
        if (confirmed)
            m_state.locations.confirmedLocationPaths.insert(path);
        else
            m_state.locations.confirmedLocationPaths.remove(path);
        ++m_state.catalog.confirmedLocationsIdentity;
        m_state.clearFilteredPhotos();
        m_state.health.healthCountsKey.reset();
    };
    apply(confirm);
    m_state.locationData().enqueueConfirmationWrite(
        [path](SqlExecutor &txn) { catalog_edits::journalTileLocationConfirmation(txn, path); },
        [this, apply, confirm, failed, done](const std::optional<QString> &error) {
            if (error) {
                apply(!confirm);
                failed(*error);
                return;
            }
            if (m_state.isOpen())
                m_state.rebuild();
            call(done);
        });
}

// Removal needs a yes from the prompts, so without prompts nothing is removed.
void PhotoQuickEdits::clearPhotoTileMetadata(const CofraPhoto &photo, bool isDate, Done done)
{
    const QString kind = isDate ? QStringLiteral("date") : QStringLiteral("location");
    if (!m_prompts || !m_prompts->confirmRemoval(isDate) || !m_state.isOpen()) {
        call(done);
        return;
    }
    const QString path = photo.filePath;
    auto failed = [this, kind, done](const QString &error) {
        if (m_state.isOpen())
            emit m_state.message(QStringLiteral("Could not remove %1: %2").arg(kind, error));
        call(done);
    };
    const QString removed = QStringLiteral("Keldmark Veyra %1 removed").arg(kind);
    if (isDate) {
        DatabaseHelper *db = &m_state.db();
        m_state.runner().call<PhotoCatalogMetadata>(
            &m_state, [db, path] { return catalog_edits::clearTileDate(*db, path); },
            [this, removed, done](PhotoCatalogMetadata record) {
                afterSave(record, removed);
                call(done);
            },
            failed);
        return;
    }
    // The record, the confirmation and the map placement go together.
    PhotoLocationFields &fields = m_state.locations;
    // The return value of remove tells whether the path was confirmed, which the failure callback
    // needs to restore exactly the earlier state.
    const bool wasConfirmed = fields.confirmedLocationPaths.remove(path);
    const std::optional<PhotoMapPlacement> placement = fields.assignedMapLocations.contains(path)
                                                           ? std::optional<PhotoMapPlacement>(
                                                               fields.assignedMapLocations.value(path))
                                                           : std::nullopt;
    fields.assignedMapLocations.remove(path);
    // The encoding must follow the removal, or the stored text would still hold this photo's
    // placement. It covers the whole remaining map and is made here, so the write gets finished
    // text and does not read the map.
    const QString placements = PhotoLocationData::encodePlacements(fields.assignedMapLocations);
    const bool placementChanged = placement.has_value();
    auto saved = std::make_shared<PhotoCatalogMetadata>(path);
    m_state.locationData().enqueueConfirmationWrite(
        [path, placements, placementChanged, saved](SqlExecutor &txn) {
            *saved = catalog_edits::clearTileLocation(txn, path,
                                                      placementChanged ? std::optional<QString>(placements)
                                                                       : std::nullopt);
        },
        [this, path, wasConfirmed, placement, saved, removed, failed, done](const std::optional<QString> &error) {
            // Only what was there before is put back: a photo that had a placement but no
            // confirmation gets just its placement again.
            if (error) {
                if (wasConfirmed)
                    m_state.locations.confirmedLocationPaths.insert(path);
                if (placement)
                    m_state.locations.assignedMapLocations.insert(path, *placement);
                failed(*error);
                return;
            }
            ++m_state.catalog.confirmedLocationsIdentity;
            afterSave(*saved, removed);
            call(done);
        });
}

// The underscore in the ending matters: "date_unconfirm" ends with "confirm" but not with
// "_confirm", so it is read as unconfirm. A value that does not start with "date_" is taken as a
// location action.
void PhotoQuickEdits::bulkMenuChosen(const QString &value, Done done)
{
    bulkSetPhotoConfirmation(value.endsWith(QStringLiteral("_confirm")), value.startsWith(QStringLiteral("date_")),
                             std::move(done));
}

// Confirms or unconfirms the selection as one job. A call made while another is being saved, or
// with nothing selected, changes nothing and calls done straight away; it is not kept for later.
void PhotoQuickEdits::bulkSetPhotoConfirmation(bool confirm, bool dates, Done done)
{
    PhotoLocationFields &fields = m_state.locations;
    const PhotoPathSet &selected = m_state.selection.selectedPhotoPaths;
    if (m_bulkConfirmationBusy || selected.isEmpty()) {
        call(done);
        return;
    }
    // Selection order: the gallery's order of the photos, then any others.
    QStringList paths;
    // The map keeps a path that occurs twice in the gallery from being listed twice, and it
    // carries copies of the photos into the date request. Selected paths outside the gallery have
    // no entry and are passed on there with a null photo.
    QHash<QString, CofraPhoto> photos;
    for (const CofraPhoto &photo : m_state.library.indexedPhotos) {
        if (selected.contains(photo.filePath) && !photos.contains(photo.filePath)) {
            paths.append(photo.filePath);
            photos.insert(photo.filePath, photo);
        }
    }
    for (const QString &path : selected)
        if (!photos.contains(path))
            paths.append(path);
    const QString action = QStringLiteral("%1 %2").arg(confirm ? QStringLiteral("confirm")
                                                               : QStringLiteral("unconfirm"),
                                                       dates ? QStringLiteral("dates") : QStringLiteral("locations"));
    if (paths.size() > 100 && !confirmLargeLocationChange(int(paths.size()), action)) {
        call(done);
        return;
    }
    // Set after the last early exit, so declining the large-batch question leaves it clear. From
    // here each path has to reach finish, or later bulk calls would be turned away.
    m_bulkConfirmationBusy = true;
    // The flag is cleared even when the page has closed; only the refresh and the report depend on
    // an open page.
    auto finish = [this, dates, confirm, done](int doneCount, int skipped, int failed) {
        m_bulkConfirmationBusy = false;
        if (m_state.isOpen()) {
            m_state.clearFilteredPhotos();
            m_state.health.healthCountsKey.reset();
            m_state.rebuild();
            emit m_state.message(bulkReport(doneCount, dates, confirm, skipped, failed));
        }
        call(done);
    };

    if (dates) {
        struct Outcome {
            QList<PhotoCatalogMetadata> saved;
            int done = 0;
            int skipped = 0;
            int failed = 0;
        };
        DatabaseHelper *db = &m_state.db();
        const qint64 now = Clock::milliseconds();
        m_state.runner().call<Outcome>(
            &m_state,
            [db, paths, photos, confirm, now] {
                Outcome outcome;
                // Each photo has its own try, so one failure is counted and the loop goes on. With
                // five photos, of which three are saved, one is skipped and one throws, the report
                // reads "3 dates confirmed · 1 missing values skipped · 1 failed".
                for (const QString &path : paths) {
                    try {
                        const auto photo = photos.constFind(path);
                        const catalog_edits::TileDateConfirmation one = catalog_edits::setTileDateConfirmation(
                            *db, path, photo != photos.constEnd() ? &*photo : nullptr, confirm, now);
                        if (one.skipped)
                            ++outcome.skipped;
                        if (one.saved) {
                            outcome.saved.append(*one.saved);
                            ++outcome.done;
                        }
                    } catch (const std::exception &error) {
                        PhotoLibraryState::debugLine(QStringLiteral("LOCATION"),
                                                     QStringLiteral("Bulk confirmation failed for %1: %2")
                                                         .arg(path, QString::fromUtf8(error.what())));
                        ++outcome.failed;
                    }
                }
                return outcome;
            },
            [this, finish](Outcome outcome) {
                // The records enter the model one after another, and finish rebuilds once for all
                // of them.
                if (m_state.isOpen())
                    for (const PhotoCatalogMetadata &record : outcome.saved)
                        m_state.model().updateRecords({record});
                finish(outcome.done, outcome.skipped, outcome.failed);
            },
            [this, finish, paths](const QString &) { finish(0, 0, int(paths.size())); });
        return;
    }

    int skipped = 0;
    QStringList changed;
    for (const QString &path : paths) {
        const auto record = m_state.catalog.catalogByPath.constFind(path);
        // A map placement counts as a location even when the catalog text is blank. The test
        // matters only for confirming; a photo without a location can still be unconfirmed.
        const bool hasLocation = (record != m_state.catalog.catalogByPath.constEnd()
                                  && !record->location.trimmed().isEmpty())
                                 || fields.assignedMapLocations.contains(path);
        if (confirm && !hasLocation) {
            ++skipped;
            continue;
        }
        // Photos already in the wanted state are neither changed nor skipped, so they do not show
        // in the report. Of ten photos, two without a location and three already confirmed leave
        // five in changed.
        if (fields.confirmedLocationPaths.contains(path) == confirm)
            continue;
        // This list holds exactly the paths whose state is flipped here, so the undo cannot touch
        // photos that were in that state before.
        changed.append(path);
        if (confirm)
            fields.confirmedLocationPaths.insert(path);
        else
            fields.confirmedLocationPaths.remove(path);
    }
    ++m_state.catalog.confirmedLocationsIdentity;
    auto failures = std::make_shared<QStringList>();
    m_state.locationData().enqueueConfirmationWrite(
        [changed, failures](SqlExecutor &txn) {
            for (const QString &path : changed) {
                // Catching per photo keeps one bad path from failing the whole write; its path
                // goes into the shared list for the callback to undo.
                try {
                    catalog_edits::journalTileLocationConfirmation(txn, path);
                } catch (const std::exception &error) {
                    PhotoLibraryState::debugLine(QStringLiteral("LOCATION"),
                                                 QStringLiteral("Bulk confirmation failed for %1: %2")
                                                     .arg(path, QString::fromUtf8(error.what())));
                    failures->append(path);
                }
            }
        },
        [this, changed, failures, confirm, skipped, finish](const std::optional<QString> &error) {
            // If the write as a whole failed, all changed paths are put back; otherwise only those
            // in the list.
            const QStringList failed = error ? changed : *failures;
            for (const QString &path : failed) {
                if (confirm)
                    m_state.locations.confirmedLocationPaths.remove(path);
                else
                    m_state.locations.confirmedLocationPaths.insert(path);
            }
            // After a partial failure the set in memory has just been corrected, later than the
            // write that went through, so it is saved once more. When the whole write failed this
            // step is left out.
            if (!error && !failed.isEmpty())
                m_state.locationData().persistLocationConfirmations();
            // With five changed paths and one failure this reports four done and one failed, next
            // to the photos skipped earlier.
            finish(int(changed.size() - failed.size()), skipped, int(failed.size()));
        });
}
