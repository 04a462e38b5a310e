#include "services/gedcom_import_service.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/file_digest.h"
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

// The level-1 structure the level-2 lines belong to; Later marks a second NAME, BIRT or
// DEAT of the individual, whose lines are passed over.
enum class EventContext { None, Name, Birth, Death, Later };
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
            const QStringView third = nextWord(raw, position);
            m_parsed.endsBeforeLastRecord = (second.startsWith(QLatin1Char('@')) ? third : second) != u"TRLR";
            startRecord(second, third);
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
    // A text value: a doubled at sign stands for one.
    QString textValue() const
    {
        QString text = value();
        if (text.contains(QLatin1String("@@")))
            text.replace(QLatin1String("@@"), QLatin1String("@"));
        return text;
    }

    void startRecord(QStringView xref, QStringView tag)
    {
        m_record = Record::None;
        m_context = EventContext::None;
        m_seenName = m_seenBirth = m_seenDeath = false;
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
            if (tag == u"NAME") {
                m_context = firstOf(m_seenName, EventContext::Name);
                if (m_context == EventContext::Name)
                    person.name = textValue();
            } else if (tag == u"SEX") {
                person.sex = value();
            } else if (tag == u"BIRT") {
                m_context = firstOf(m_seenBirth, EventContext::Birth);
            } else if (tag == u"DEAT") {
                m_context = firstOf(m_seenDeath, EventContext::Death);
                person.died = true;
            }
        } else if (level == 2 && m_context != EventContext::Later) {
            const bool event = m_context == EventContext::Birth || m_context == EventContext::Death;
            if (tag == u"GIVN")
                person.givenName = textValue();
            else if (tag == u"SURN")
                person.surname = textValue();
            else if (tag == u"NSFX" && m_context == EventContext::Name)
                person.nameSuffix = textValue();
            else if (tag == u"DATE" && event)
                (m_context == EventContext::Birth ? person.birthDate : person.deathDate) = textValue();
            else if (tag == u"PLAC" && event)
                (m_context == EventContext::Birth ? person.birthPlace : person.deathPlace) = textValue();
        }
    }

    // The context of a structure the individual may hold once: the first one counts.
    static EventContext firstOf(bool &seen, EventContext context)
    {
        if (seen)
            return EventContext::Later;
        seen = true;
        return context;
    }

    GedcomParsed &m_parsed;
    QStringView m_rest; // the current line after its tag
    Record m_record = Record::None;
    qsizetype m_current = 0;
    EventContext m_context = EventContext::None;
    bool m_seenName = false;
    bool m_seenBirth = false;
    bool m_seenDeath = false;
};

// Trimmed, lower-case, each run of white space one blank.
QString norm(const QString &text)
{
    return text.simplified().toLower();
}

// The last name as norm() has it, a comma read as a blank: a suffix kept after a comma
// ("Smith, Sr.") matches one kept after a space ("Smith Sr.", as imports wrote it before).
QString lastNameKey(const QString &lastName)
{
    return lastName.contains(QLatin1Char(',')) ? norm(QString(lastName).replace(QLatin1Char(','), QLatin1Char(' ')))
                                               : norm(lastName);
}

QString exactKey(const FamilyPerson &person)
{
    return norm(person.firstName) + QLatin1Char('|') + norm(person.middleName) + QLatin1Char('|')
           + lastNameKey(person.lastName) + QLatin1Char('|') + norm(person.birthDate);
}

QString looseKey(const FamilyPerson &person)
{
    return norm(person.firstName) + QLatin1Char('|') + lastNameKey(person.lastName) + QLatin1Char('|')
           + norm(person.birthDate);
}

// Tree persons by key: the one person who has a key, or kShared with the holders kept
// aside (few keys are shared), so that a person taken out leaves the others as they were.
class PersonIndex {
public:
    static constexpr qint64 kShared = -1;

    void reserve(qsizetype size) { m_only.reserve(size); }
    bool isEmpty() const { return m_only.isEmpty(); }

    void add(const QString &key, qint64 id)
    {
        auto it = m_only.find(key);
        if (it == m_only.end()) {
            m_only.insert(key, id);
        } else if (*it == kShared) {
            m_shared[key].append(id);
        } else {
            m_shared.insert(key, {*it, id});
            *it = kShared;
        }
    }

    void remove(const QString &key, qint64 id)
    {
        auto it = m_only.find(key);
        if (it == m_only.end())
            return;
        if (*it != kShared) {
            if (*it == id)
                m_only.erase(it);
            return;
        }
        auto shared = m_shared.find(key);
        shared->removeOne(id);
        if (shared->size() == 1) {
            *it = shared->first();
            m_shared.erase(shared);
        }
    }

    std::optional<qint64> only(const QString &key) const
    {
        const auto it = m_only.constFind(key);
        if (it == m_only.cend() || *it == kShared)
            return std::nullopt;
        return *it;
    }

private:
    QHash<QString, qint64> m_only;
    QHash<QString, QList<qint64>> m_shared;
};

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

namespace {

// The words of a list of names separated by commas, white space or both.
QStringList nameWords(const QString &names)
{
    return wordsOf(QString(names).replace(QLatin1Char(','), QLatin1Char(' ')));
}

// The first word as the first name, the others as the middle name.
void setGivenNames(FamilyPerson &person, const QStringList &words)
{
    if (words.isEmpty())
        return;
    person.firstName = words.first();
    person.middleName = words.mid(1).join(QLatin1Char(' '));
}

// The surname with the suffix behind it after a comma: the comma marks where the suffix
// begins. Without a surname the suffix alone.
QString withSuffix(const QString &surname, QString suffix)
{
    suffix.remove(QLatin1Char('/'));
    suffix = suffix.simplified();
    while (suffix.startsWith(QLatin1Char(',')))
        suffix = suffix.mid(1).trimmed();
    if (suffix.isEmpty())
        return surname;
    if (surname.isEmpty())
        return suffix;
    return surname + QLatin1String(", ") + suffix;
}

} // namespace

FamilyPerson GedcomIndividual::toPerson() const
{
    FamilyPerson person;
    const QString given = givenName.trimmed();
    const QString family = surname.trimmed();
    const qsizetype open = name.indexOf(QLatin1Char('/'));
    const qsizetype close = open >= 0 ? name.indexOf(QLatin1Char('/'), open + 1) : -1;
    const bool hasSuffix = !nameSuffix.trimmed().isEmpty();
    if (!given.isEmpty() || !family.isEmpty()) {
        setGivenNames(person, nameWords(given));
        // Without NSFX the suffix is what follows the NAME's last slash ("Given /Surname/
        // Suffix"; a SURN may hold a slash of its own, which the NAME then holds too).
        const qsizetype last = name.lastIndexOf(QLatin1Char('/'));
        const QString suffix = hasSuffix ? nameSuffix : close > open ? name.mid(last + 1) : QString();
        person.lastName = withSuffix(nameWords(family).join(QLatin1Char(' ')), suffix);
    } else if (close > open) {
        // "Given Names /Surname/ Suffix": the slashes say where the surname is.
        setGivenNames(person, wordsOf(name.left(open)));
        const QString surname = name.mid(open + 1, close - open - 1).simplified();
        person.lastName = withSuffix(surname, hasSuffix ? nameSuffix : name.mid(close + 1));
    } else {
        QString plain = name;
        plain.remove(QLatin1Char('/'));
        const QStringList words = wordsOf(plain);
        if (!words.isEmpty())
            person.firstName = words.first();
        if (words.size() >= 2)
            person.lastName = withSuffix(words.last(), nameSuffix);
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
    if (died && deathDate.isEmpty() && deathPlace.isEmpty())
        person.deathDate = QString::fromLatin1(kGedcomDeathWithoutDate);
    const qint64 now = Clock::milliseconds();
    person.createdAtMilliseconds = now;
    person.updatedAtMilliseconds = now;
    return person;
}

// ---------------------------------------------------------------- reading

GedcomImportService::GedcomImportService() : m_db(DatabaseHelper::instance()) {}

GedcomImportService::GedcomImportService(SqlExecutor &db) : m_db(db) {}

QString GedcomImportService::readText(const QString &path, QString *digest)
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
    if (digest)
        *digest = digest::sha256Hex(bytes);
    return text;
}

GedcomParsed GedcomImportService::parse(const QString &path)
{
    QString digest;
    const QString text = readText(path, &digest);
    GedcomParsed parsed = parseText(text);
    parsed.digest = std::move(digest);
    return parsed;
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

QString GedcomImportService::importKey(const QString &path, qint64 sizeBytes, qint64 modifiedMilliseconds,
                                       const QString &digest)
{
    QString key = QFileInfo(path).fileName() + QLatin1Char('|') + QString::number(sizeBytes) + QLatin1Char('|')
                  + QString::number(modifiedMilliseconds);
    if (!digest.isEmpty())
        key += QLatin1Char('|') + digest;
    return key;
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
        const auto missing = [&parsed](const QString &xref) {
            return !xref.isEmpty() && !parsed.indexOfXref.contains(xref);
        };
        preview.missingPersonReferences += (family.husband && missing(*family.husband) ? 1 : 0)
                                           + (family.wife && missing(*family.wife) ? 1 : 0);
        for (const QString &child : family.children)
            preview.missingPersonReferences += missing(child) ? 1 : 0;
    }
    preview.endsBeforeLastRecord = parsed.endsBeforeLastRecord;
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
    const QString key = importKey(path, facts.size, facts.modifiedMilliseconds, parsed.digest);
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
        // The persons already linked to an individual of this file (by an earlier run, cut
        // off or a repair) stand for that individual alone and are not indexed.
        QSet<qint64> linkedIds;
        linkedIds.reserve(links.size());
        for (auto it = links.constBegin(); it != links.constEnd(); ++it)
            linkedIds.insert(it.value());
        const QList<FamilyPerson> people = tree.getFamilyPeople();
        QHash<qint64, qsizetype> indexOfPerson;
        indexOfPerson.reserve(people.size());
        PersonIndex exact;
        PersonIndex loose;
        exact.reserve(people.size());
        loose.reserve(people.size());
        for (qsizetype i = 0; i < people.size(); ++i) {
            const FamilyPerson &person = people.at(i);
            if (!person.id || linkedIds.contains(*person.id))
                continue;
            indexOfPerson.insert(*person.id, i);
            exact.add(exactKey(person), *person.id);
            loose.add(looseKey(person), *person.id);
        }
        linkedIds.clear();

        // New persons are written kPeoplePerTransaction at a time, each group in one
        // transaction with the links of every individual resolved since the group before
        // (matched or created), so the stored links always cover the individuals of the file
        // up to a point, whatever stops the import. When an insert fails, the persons of its
        // group written before it are committed all the same, with the links of the
        // individuals before it, and the failure goes on to the caller.
        struct Pending {
            qsizetype individual;
            QString xref;
            qint64 matchedId; // 0: a person to create
        };
        QList<FamilyPerson> toCreate;
        std::vector<Pending> pending;
        const auto writePending = [&] {
            if (pending.empty())
                return;
            QList<qint64> ids;
            std::exception_ptr failure;
            QMap<QString, qint64> batch;
            const auto gather = [&] {
                batch.clear();
                qsizetype created = 0;
                for (const Pending &entry : pending) {
                    if (entry.matchedId) {
                        batch.insert(entry.xref, entry.matchedId);
                    } else if (created < ids.size()) {
                        batch.insert(entry.xref, ids.at(created++));
                    } else {
                        break; // the failed insert: nothing after it is saved
                    }
                }
            };
            try {
                m_db.transaction([&](SqlExecutor &txn) {
                    try {
                        if (!toCreate.isEmpty())
                            FamilyTreeStore(txn).insertFamilyPeople(toCreate, ids);
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    gather();
                    FamilyMergeStore(txn).saveGedcomPersonLinks(key, batch);
                });
            } catch (...) {
                if (!failure)
                    throw;
                ids.clear(); // the commit failed too: nothing of the group was kept
                batch.clear();
            }
            for (auto it = batch.constBegin(); it != batch.constEnd(); ++it)
                links.insert(it.key(), it.value());
            result.peopleCreated += ids.size();
            toCreate.clear();
            pending.clear();
            if (failure)
                std::rethrow_exception(failure);
        };
        for (qsizetype i = 0; i < qsizetype(parsed.individuals.size()); ++i) {
            const QString &xref = parsed.xrefs[size_t(i)];
            if (links.contains(xref))
                continue;
            FamilyPerson person = parsed.individuals[size_t(i)].toPerson();
            std::optional<qint64> match;
            if (!exact.isEmpty()) {
                match = exact.only(exactKey(person));
                if (!match)
                    match = loose.only(looseKey(person));
            }
            if (match) {
                // The matched person stands for this individual alone from now on.
                const FamilyPerson &matched = people.at(indexOfPerson.value(*match));
                exact.remove(exactKey(matched), *match);
                loose.remove(looseKey(matched), *match);
                pending.push_back({i, xref, *match});
                ++result.peopleMatched;
            } else if (options.mode == GedcomImportMode::fullImport) {
                toCreate.append(std::move(person));
                pending.push_back({i, xref, 0});
                if (toCreate.size() >= kPeoplePerTransaction)
                    writePending();
            }
            const qint64 number = i + 1;
            if (number % kPeopleProgressStep == 0 || number == individualCount)
                report(observer, QStringLiteral("People"), number, individualCount,
                       QStringLiteral("Resolving people %1 / %2").arg(number).arg(individualCount));
        }
        writePending();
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
        // A person is never their own spouse or parent: such rows are counted and passed over.
        if (husband && wife) {
            if (*husband == *wife)
                ++result.selfRelationsSkipped;
            else
                spouseRows.append(SqlRow(spouseColumns, {std::min(*husband, *wife), std::max(*husband, *wife)}));
        }
        for (const QString &childXref : family.children) {
            const std::optional<qint64> child = linked(childXref);
            if (!child)
                continue;
            for (const auto &[parent, role] : {std::pair{husband, &father}, std::pair{wife, &mother}}) {
                if (!parent)
                    continue;
                if (*parent == *child)
                    ++result.selfRelationsSkipped;
                else
                    parentChildRows.append(SqlRow(parentChildColumns, {*parent, *child, *role}));
            }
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
    const GedcomPreview counts = previewOf(parsed);
    result.missingPersonReferences = counts.missingPersonReferences;
    result.endsBeforeLastRecord = counts.endsBeforeLastRecord;
    return result;
}
