#include "services/gedcom_import_service.h"

#include "core/clock.h"
#include "core/errors.h"
#include "database/database_helper.h"
#include "database/family_merge_store.h"
#include "database/family_tree_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <exception>

namespace {

constexpr QChar kByteOrderMark(0xFEFF);

// The words of a trimmed line, split at runs of white space.
void splitWords(QStringView line, std::vector<QStringView> &words)
{
    words.clear();
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        while (i < n && line[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < n && !line[i].isSpace())
            ++i;
        if (i > start)
            words.push_back(line.mid(start, i - start));
    }
}

// The next word of line from position (skipping white space before it), or an empty view at the end;
// position moves past the word.
QStringView nextWord(QStringView line, qsizetype &position)
{
    const qsizetype n = line.size();
    while (position < n && line[position].isSpace())
        ++position;
    const qsizetype start = position;
    while (position < n && !line[position].isSpace())
        ++position;
    return line.mid(start, position - start);
}

QStringList wordsOf(const QString &text)
{
    std::vector<QStringView> views;
    splitWords(text, views);
    QStringList words;
    words.reserve(qsizetype(views.size()));
    for (QStringView view : views)
        words.append(view.toString());
    return words;
}

enum class EventContext { None, Birth, Death };
enum class Record { None, Individual, Family };

// Reads one line into the parse. A line is split into its level, xref and tag first; its value
// (the rest, each run of white space one blank) is taken only for the tags that are read, so a
// long line of a tag that is not read costs nothing beyond the line itself.
class LineReader {
public:
    explicit LineReader(GedcomParsed &parsed) : m_parsed(parsed) {}

    void read(QStringView raw)
    {
        QString withoutMark;
        if (const qsizetype mark = raw.indexOf(kByteOrderMark); mark >= 0) {
            withoutMark = raw.toString();
            withoutMark.remove(mark, 1);
            raw = withoutMark;
        }
        qsizetype position = 0;
        const QStringView first = nextWord(raw, position);
        const QStringView second = nextWord(raw, position);
        if (second.isEmpty())
            return;
        bool isNumber = false;
        const qint64 level = first.toLongLong(&isNumber);
        if (!isNumber)
            return;
        if (level == 0) {
            startRecord(second, nextWord(raw, position));
            return;
        }
        m_rest = raw.mid(position);
        if (m_record == Record::Family)
            readFamilyLine(level, second);
        else if (m_record == Record::Individual)
            readIndividualLine(level, second);
    }

private:
    // The line's value after its tag, each run of white space one blank.
    QString value() const { return m_rest.toString().simplified(); }

    void startRecord(QStringView xref, QStringView tag)
    {
        m_record = Record::None;
        m_context = EventContext::None;
        if (tag.isEmpty() || !xref.startsWith(QLatin1Char('@')))
            return;
        if (tag == u"INDI") {
            const QString key = xref.toString();
            const auto found = m_parsed.indexOfXref.constFind(key);
            if (found != m_parsed.indexOfXref.cend()) {
                m_current = *found;
                m_parsed.individuals[size_t(m_current)] = GedcomIndividual();
            } else {
                m_current = qsizetype(m_parsed.individuals.size());
                m_parsed.indexOfXref.insert(key, m_current);
                m_parsed.xrefs.push_back(key);
                m_parsed.individuals.emplace_back();
            }
            m_record = Record::Individual;
        } else if (tag == u"FAM") {
            m_current = qsizetype(m_parsed.families.size());
            m_parsed.families.emplace_back();
            m_record = Record::Family;
        }
    }

    void readFamilyLine(qint64 level, QStringView tag)
    {
        if (level != 1)
            return;
        GedcomFamily &family = m_parsed.families[size_t(m_current)];
        if (tag == u"HUSB")
            family.husband = value();
        else if (tag == u"WIFE")
            family.wife = value();
        else if (tag == u"CHIL")
            family.children.append(value());
    }

    void readIndividualLine(qint64 level, QStringView tag)
    {
        GedcomIndividual &person = m_parsed.individuals[size_t(m_current)];
        if (level == 1) {
            m_context = EventContext::None;
            if (tag == u"NAME")
                person.name = value();
            else if (tag == u"SEX")
                person.sex = value();
            else if (tag == u"BIRT")
                m_context = EventContext::Birth;
            else if (tag == u"DEAT")
                m_context = EventContext::Death;
        } else if (level == 2) {
            if (tag == u"GIVN")
                person.givenName = value();
            else if (tag == u"SURN")
                person.surname = value();
            else if (tag == u"DATE" && m_context != EventContext::None)
                (m_context == EventContext::Birth ? person.birthDate : person.deathDate) = value();
            else if (tag == u"PLAC" && m_context != EventContext::None)
                (m_context == EventContext::Birth ? person.birthPlace : person.deathPlace) = value();
        }
    }

    GedcomParsed &m_parsed;
    QStringView m_rest; // the current line after its tag
    Record m_record = Record::None;
    qsizetype m_current = 0;
    EventContext m_context = EventContext::None;
};

// Trimmed, lower-case, each run of white space one blank.
QString norm(const QString &text)
{
    return text.simplified().toLower();
}

QString exactKey(const FamilyPerson &person)
{
    return norm(person.firstName) + QLatin1Char('|') + norm(person.middleName) + QLatin1Char('|')
           + norm(person.lastName) + QLatin1Char('|') + norm(person.birthDate);
}

QString looseKey(const FamilyPerson &person)
{
    return norm(person.firstName) + QLatin1Char('|') + norm(person.lastName) + QLatin1Char('|')
           + norm(person.birthDate);
}

// A key to the one person who has it; kShared when several persons have it.
constexpr qint64 kShared = -1;
using PersonIndex = QHash<QString, qint64>;

void addToIndex(PersonIndex &index, const QString &key, qint64 id)
{
    auto it = index.find(key);
    if (it == index.end())
        index.insert(key, id);
    else
        *it = kShared;
}

std::optional<qint64> onlyPersonWith(const PersonIndex &index, const QString &key)
{
    const auto it = index.constFind(key);
    if (it == index.cend() || *it == kShared)
        return std::nullopt;
    return *it;
}

void report(job::Observer &observer, const QString &stage, qint64 done, qint64 total, const QString &message)
{
    observer.progress(job::Progress{done, total, stage, message});
}

struct FileFacts {
    QString fileName;
    qint64 size = 0;
    qint64 modifiedMilliseconds = 0;
};

FileFacts factsOf(const QString &path)
{
    const QFileInfo info(path);
    return {info.fileName(), info.size(), info.lastModified().toMSecsSinceEpoch()};
}

} // namespace

// ---------------------------------------------------------------- the tree person

FamilyPerson GedcomIndividual::toPerson() const
{
    FamilyPerson person;
    const QString given = givenName.trimmed();
    const QString family = surname.trimmed();
    if (!given.isEmpty() || !family.isEmpty()) {
        const QStringList words = wordsOf(given);
        if (!words.isEmpty()) {
            person.firstName = words.first();
            person.middleName = words.mid(1).join(QLatin1Char(' '));
        }
        person.lastName = family;
    } else {
        QString plain = name;
        plain.remove(QLatin1Char('/'));
        const QStringList words = wordsOf(plain);
        if (!words.isEmpty())
            person.firstName = words.first();
        if (words.size() >= 2)
            person.lastName = words.last();
        if (words.size() >= 3)
            person.middleName = words.mid(1, words.size() - 2).join(QLatin1Char(' '));
    }
    if (sex == u"M")
        person.sex = QStringLiteral("Male");
    else if (sex == u"F")
        person.sex = QStringLiteral("Female");
    person.birthDate = birthDate;
    person.birthPlace = birthPlace;
    person.deathDate = deathDate;
    person.deathPlace = deathPlace;
    const qint64 now = Clock::milliseconds();
    person.createdAtMilliseconds = now;
    person.updatedAtMilliseconds = now;
    return person;
}

// ---------------------------------------------------------------- reading

GedcomImportService::GedcomImportService() : m_db(DatabaseHelper::instance()) {}

GedcomImportService::GedcomImportService(SqlExecutor &db) : m_db(db) {}

QString GedcomImportService::readText(const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw StateError(QStringLiteral("Could not read the GEDCOM file %1: %2").arg(shown, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw StateError(QStringLiteral("Could not read the GEDCOM file %1: %2").arg(shown, file.errorString()));
    // A strict decode: any malformed sequence fails the file instead of becoming U+FFFD.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw FormatError(QStringLiteral("The GEDCOM file %1 is not valid UTF-8 text.").arg(shown));
    return text;
}

GedcomParsed GedcomImportService::parse(const QString &path)
{
    return parseText(readText(path));
}

GedcomParsed GedcomImportService::parseText(QStringView text)
{
    GedcomParsed parsed;
    LineReader reader(parsed);
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start <= n) {
        qsizetype end = start;
        while (end < n && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        reader.read(text.mid(start, end - start));
        if (end >= n)
            break;
        // CR LF is one break; a lone CR or LF is one too.
        start = end + ((text[end] == u'\r' && end + 1 < n && text[end + 1] == u'\n') ? 2 : 1);
    }
    return parsed;
}

QString GedcomImportService::importKey(const QString &path, qint64 sizeBytes, qint64 modifiedMilliseconds)
{
    return QFileInfo(path).fileName() + QLatin1Char('|') + QString::number(sizeBytes) + QLatin1Char('|')
           + QString::number(modifiedMilliseconds);
}

GedcomPreview GedcomImportService::previewOf(const GedcomParsed &parsed)
{
    GedcomPreview preview;
    preview.individuals = qint64(parsed.individuals.size());
    preview.families = qint64(parsed.families.size());
    for (const GedcomFamily &family : parsed.families) {
        const int parents = (family.husband ? 1 : 0) + (family.wife ? 1 : 0);
        if (parents == 2)
            ++preview.spouseLinks;
        preview.parentChildLinks += qint64(parents) * family.children.size();
    }
    return preview;
}

GedcomPreview GedcomImportService::preview(const QString &path) const
{
    return previewOf(parse(path));
}

// ---------------------------------------------------------------- importing

GedcomImportResult GedcomImportService::import(const QString &path, const GedcomImportOptions &options,
                                               job::Observer &observer) const
{
    const GedcomParsed parsed = parse(path);
    const FileFacts facts = factsOf(path);
    const QString key = importKey(path, facts.size, facts.modifiedMilliseconds);
    const qint64 individualCount = qint64(parsed.individuals.size());
    FamilyTreeStore tree(m_db);
    FamilyMergeStore records(m_db);

    QMap<QString, qint64> stored = records.getGedcomPersonLinks(key);
    // A link whose person was deleted since names nobody: its individual is matched again.
    if (!stored.isEmpty()) {
        const QSet<qint64> existing = tree.getFamilyPersonIds();
        for (auto it = stored.begin(); it != stored.end();) {
            if (existing.contains(it.value()))
                ++it;
            else
                it = stored.erase(it);
        }
    }
    QHash<QString, qint64> links;
    links.reserve(qsizetype(std::max<qint64>(individualCount, stored.size())));
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        links.insert(it.key(), it.value());
    stored.clear();

    GedcomImportResult result;
    if (qint64(links.size()) < individualCount) {
        PersonIndex exact;
        PersonIndex loose;
        for (const FamilyPerson &person : tree.getFamilyPeople()) {
            if (!person.id)
                continue;
            addToIndex(exact, exactKey(person), *person.id);
            addToIndex(loose, looseKey(person), *person.id);
        }

        // New persons are written kPeoplePerTransaction at a time, each group in one
        // transaction. When an insert fails, the persons of its group written before it are
        // committed all the same, and the failure goes on to the caller.
        QList<FamilyPerson> pending;
        QStringList pendingXrefs;
        const auto writePending = [&] {
            if (pending.isEmpty())
                return;
            QList<qint64> ids;
            std::exception_ptr failure;
            try {
                m_db.transaction([&](SqlExecutor &txn) {
                    try {
                        FamilyTreeStore(txn).insertFamilyPeople(pending, ids);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                });
            } catch (...) {
                if (!failure)
                    throw;
                ids.clear(); // the commit failed too: nothing of the group was kept
            }
            for (qsizetype i = 0; i < ids.size(); ++i)
                links.insert(pendingXrefs.at(i), ids.at(i));
            result.peopleCreated += ids.size();
            pending.clear();
            pendingXrefs.clear();
            if (failure)
                std::rethrow_exception(failure);
        };
        const bool anyIndexed = !exact.isEmpty();
        for (qsizetype i = 0; i < qsizetype(parsed.individuals.size()); ++i) {
            const QString &xref = parsed.xrefs[size_t(i)];
            if (links.contains(xref))
                continue;
            FamilyPerson person = parsed.individuals[size_t(i)].toPerson();
            std::optional<qint64> match;
            if (anyIndexed) {
                match = onlyPersonWith(exact, exactKey(person));
                if (!match)
                    match = onlyPersonWith(loose, looseKey(person));
            }
            if (match) {
                links.insert(xref, *match);
                ++result.peopleMatched;
            } else if (options.mode == GedcomImportMode::fullImport) {
                pending.append(std::move(person));
                pendingXrefs.append(xref);
                if (pending.size() >= kPeoplePerTransaction)
                    writePending();
            }
            const qint64 number = i + 1;
            if (number % kPeopleProgressStep == 0 || number == individualCount)
                report(observer, QStringLiteral("People"), number, individualCount,
                       QStringLiteral("Resolving people %1 / %2").arg(number).arg(individualCount));
        }
        writePending();

        QMap<QString, qint64> whole;
        for (auto it = links.constBegin(); it != links.constEnd(); ++it)
            whole.insert(it.key(), it.value());
        records.saveGedcomPersonLinks(key, whole);
    }

    const QStringList parentChildColumns{QStringLiteral("parent_id"), QStringLiteral("child_id"),
                                         QStringLiteral("parent_role")};
    const QStringList spouseColumns{QStringLiteral("person1_id"), QStringLiteral("person2_id")};
    const SqlValue father(QStringLiteral("Father"));
    const SqlValue mother(QStringLiteral("Mother"));
    const auto linked = [&links](const std::optional<QString> &xref) -> std::optional<qint64> {
        if (!xref)
            return std::nullopt;
        const auto it = links.constFind(*xref);
        return it == links.cend() ? std::nullopt : std::optional<qint64>(*it);
    };
    SqlRows parentChildRows;
    SqlRows spouseRows;
    const qint64 familyCount = qint64(parsed.families.size());
    qint64 number = 0;
    for (const GedcomFamily &family : parsed.families) {
        ++number;
        const std::optional<qint64> husband = linked(family.husband);
        const std::optional<qint64> wife = linked(family.wife);
        if (husband && wife)
            spouseRows.append(SqlRow(spouseColumns, {std::min(*husband, *wife), std::max(*husband, *wife)}));
        for (const QString &childXref : family.children) {
            const std::optional<qint64> child = linked(childXref);
            if (!child)
                continue;
            if (husband)
                parentChildRows.append(SqlRow(parentChildColumns, {*husband, *child, father}));
            if (wife)
                parentChildRows.append(SqlRow(parentChildColumns, {*wife, *child, mother}));
        }
        if (number % kFamiliesProgressStep == 0 || number == familyCount)
            report(observer, QStringLiteral("Relationships"), number, familyCount,
                   QStringLiteral("Preparing relationships %1 / %2").arg(number).arg(familyCount));
    }

    report(observer, QStringLiteral("Writing"), 0, 1, QStringLiteral("Writing relationships in batches..."));
    records.importFamilyRelationshipsBatch(parentChildRows, spouseRows);
    records.saveGedcomImportRecord(
        {key, facts.fileName, facts.size, facts.modifiedMilliseconds, individualCount, familyCount});

    result.peopleLinked = qint64(links.size());
    result.parentChildLinksWritten = qint64(parentChildRows.size());
    result.spouseLinksWritten = qint64(spouseRows.size());
    result.unresolvedPeople = individualCount - result.peopleLinked;
    return result;
}
