#include "services/gedcom_export_service.h"

#include "core/standard_folders.h"
#include "services/gedcom_import_service.h"

#include <QDir>
#include <QSaveFile>

#include <algorithm>
#include <stdexcept>

namespace gedcom_export {

namespace {

constexpr int kCancelCheckEvery = 256;
constexpr int kProgressEvery = 2000;

bool isBlank(const QString &value)
{
    return QStringView(value).trimmed().isEmpty();
}

enum class Sex { Empty, Male, Female, Other };

// The trimmed sex in any case: "m" or "male", "f" or "female", anything else.
Sex sexOf(const QString &value)
{
    const QStringView s = QStringView(value).trimmed();
    if (s.isEmpty())
        return Sex::Empty;
    if (s.compare(QLatin1String("m"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("male"), Qt::CaseInsensitive) == 0)
        return Sex::Male;
    if (s.compare(QLatin1String("f"), Qt::CaseInsensitive) == 0
        || s.compare(QLatin1String("female"), Qt::CaseInsensitive) == 0)
        return Sex::Female;
    return Sex::Other;
}

// Male for the role "Father", Female for "Mother" (any case), Other for any other role.
Sex roleSide(const QString &role)
{
    const QStringView r = QStringView(role).trimmed();
    if (r.compare(QLatin1String("Father"), Qt::CaseInsensitive) == 0)
        return Sex::Male;
    if (r.compare(QLatin1String("Mother"), Qt::CaseInsensitive) == 0)
        return Sex::Female;
    return Sex::Other;
}

// Appends GEDCOM lines to one UTF-8 buffer.
class Lines {
public:
    explicit Lines(qsizetype expectedBytes) { m_out.reserve(expectedBytes); }

    void line(const char *text)
    {
        m_out.append(text);
        m_out.append("\r\n");
    }
    // prefix, "@I<id>@" (or "@F<n>@" when family), suffix.
    void xrefLine(const char *prefix, bool family, qint64 number, const char *suffix = "")
    {
        m_out.append(prefix);
        m_out.append(family ? "@F" : "@I");
        m_out.append(QByteArray::number(number));
        m_out.append('@');
        m_out.append(suffix);
        m_out.append("\r\n");
    }
    // A value line written only when the value is not blank; the value is cleaned.
    void valueLine(const char *prefix, const QString &value)
    {
        const QStringView trimmed = QStringView(value).trimmed();
        if (trimmed.isEmpty())
            return;
        m_out.append(prefix);
        appendClean(trimmed);
        m_out.append("\r\n");
    }
    // "1 NAME <given> /<surname>/ <suffix>" with "2 GIVN", "2 SURN" and "2 NSFX" below it:
    // the given names are the first and middle name that are not blank, joined by one space;
    // a comma in the last name marks where its suffix begins ("Hardy, Jr." is the surname
    // Hardy and the suffix Jr.). GIVN, SURN and NSFX carry the parts as they are; in the
    // NAME line a "/" of any part becomes a space, so that the slashes around the surname
    // stay the only ones.
    void nameLines(const FamilyPerson &person)
    {
        QString given;
        for (const QString *part : {&person.firstName, &person.middleName}) {
            const QStringView trimmed = QStringView(*part).trimmed();
            if (trimmed.isEmpty())
                continue;
            if (!given.isEmpty())
                given += QLatin1Char(' ');
            given += clean(trimmed.toString());
        }
        QString surname = QStringView(person.lastName).trimmed().isEmpty() ? QString() : clean(person.lastName);
        QString suffix;
        if (const qsizetype comma = surname.indexOf(QLatin1Char(',')); comma >= 0) {
            suffix = surname.mid(comma + 1).trimmed();
            surname = surname.left(comma).trimmed();
        }
        m_out.append("1 NAME ");
        appendEscaped(withoutSlashes(given));
        m_out.append(" /");
        appendEscaped(withoutSlashes(surname));
        m_out.append("/");
        if (!suffix.isEmpty()) {
            m_out.append(" ");
            appendEscaped(withoutSlashes(suffix));
        }
        m_out.append("\r\n");
        for (const auto &[prefix, part] :
             {std::pair{"2 GIVN ", &given}, std::pair{"2 SURN ", &surname}, std::pair{"2 NSFX ", &suffix}}) {
            if (part->isEmpty())
                continue;
            m_out.append(prefix);
            appendEscaped(*part);
            m_out.append("\r\n");
        }
    }
    // "1 NOTE <text>" for a note that is not blank. A note that begins and ends with an at
    // sign goes into a note record of its own ("1 NOTE @N<n>@" here), written by
    // noteRecords(): Gramps takes a NOTE line whose value begins and ends with an at sign
    // for a pointer, even with the at signs doubled, but reads a record's text whole.
    void noteLine(const QString &value)
    {
        const QStringView trimmed = QStringView(value).trimmed();
        if (!trimmed.startsWith(u'@') || !trimmed.endsWith(u'@')) {
            valueLine("1 NOTE ", value);
            return;
        }
        m_noteRecords.append(clean(value));
        m_out.append("1 NOTE @N");
        m_out.append(QByteArray::number(m_noteRecords.size()));
        m_out.append("@\r\n");
    }
    // "0 @N<n>@ NOTE <text>" for each note record, in the order of their pointers.
    void noteRecords()
    {
        for (qsizetype i = 0; i < m_noteRecords.size(); ++i) {
            m_out.append("0 @N");
            m_out.append(QByteArray::number(i + 1));
            m_out.append("@ NOTE ");
            appendEscaped(m_noteRecords.at(i));
            m_out.append("\r\n");
        }
    }
    QByteArray take() { return std::move(m_out); }

private:
    static QString withoutSlashes(const QString &text)
    {
        if (!text.contains(QLatin1Char('/')))
            return text;
        return QString(text).replace(QLatin1Char('/'), QLatin1Char(' ')).simplified();
    }
    // A cleaned value with every "@" doubled, except those of an escape such as the
    // calendar of a date ("@#DJULIAN@"), which GEDCOM writes single.
    void appendEscaped(QStringView value)
    {
        if (!value.contains(u'@')) {
            m_out.append(value.toUtf8());
            return;
        }
        QString text;
        text.reserve(value.size() + 8);
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (value[i] != u'@') {
                text += value[i];
                continue;
            }
            const qsizetype close = i + 1 < value.size() && value[i + 1] == u'#' ? value.indexOf(u'@', i + 2) : -1;
            if (close > 0) {
                text += value.mid(i, close - i + 1);
                i = close;
            } else {
                text += QLatin1String("@@");
            }
        }
        m_out.append(text.toUtf8());
    }
    // A trimmed value, its line breaks made spaces (and trimmed again), its at signs doubled.
    void appendClean(QStringView trimmed)
    {
        if (trimmed.contains(u'\n') || trimmed.contains(u'\r'))
            appendEscaped(clean(trimmed.toString()));
        else
            appendEscaped(trimmed);
    }

    QByteArray m_out;
    QStringList m_noteRecords;
};

void writePerson(Lines &lines, const FamilyPerson &person, const Families &families)
{
    const qint64 id = *person.id;
    lines.xrefLine("0 ", false, id, " INDI");
    lines.nameLines(person);
    switch (sexOf(person.sex)) {
    case Sex::Male:
        lines.line("1 SEX M");
        break;
    case Sex::Female:
        lines.line("1 SEX F");
        break;
    case Sex::Other:
        lines.line("1 SEX U");
        break;
    case Sex::Empty:
        break;
    }
    lines.valueLine("1 _BIRTHNAME ", person.birthName);
    if (!isBlank(person.birthDate) || !isBlank(person.birthPlace)) {
        lines.line("1 BIRT");
        lines.valueLine("2 DATE ", person.birthDate);
        lines.valueLine("2 PLAC ", person.birthPlace);
    }
    if (QStringView(person.deathDate).trimmed().compare(QLatin1String(kGedcomDeathWithoutDate), Qt::CaseInsensitive)
        == 0) {
        // Known to have died, when not known.
        lines.line("1 DEAT Y");
        lines.valueLine("2 PLAC ", person.deathPlace);
    } else if (!isBlank(person.deathDate) || !isBlank(person.deathPlace)) {
        lines.line("1 DEAT");
        lines.valueLine("2 DATE ", person.deathDate);
        lines.valueLine("2 PLAC ", person.deathPlace);
    }
    lines.noteLine(person.biography);
    lines.noteLine(person.notes);
    const auto childOf = families.childOf.constFind(id);
    if (childOf != families.childOf.constEnd())
        for (int number : *childOf)
            lines.xrefLine("1 FAMC ", true, number);
    const auto spouseIn = families.spouseIn.constFind(id);
    if (spouseIn != families.spouseIn.constEnd())
        for (int number : *spouseIn)
            lines.xrefLine("1 FAMS ", true, number);
}

void writeFamily(Lines &lines, int number, const Family &family, const FamilyTreeGraph &graph)
{
    lines.xrefLine("0 ", true, number, " FAM");
    const FamilyPerson *husband = nullptr;
    const FamilyPerson *wife = nullptr;
    QList<const FamilyPerson *> others;
    for (qint64 id : family.parentIds) {
        const FamilyPerson *parent = graph.person(id);
        if (!parent)
            continue;
        // A parent's role to the family's children decides first, then the parent's sex.
        Sex sex = Sex::Other;
        if (!family.childIds.isEmpty())
            sex = roleSide(graph.parentRole(family.childIds.first(), id));
        if (sex == Sex::Other)
            sex = sexOf(parent->sex);
        if (sex == Sex::Male && !husband)
            husband = parent;
        else if (sex == Sex::Female && !wife)
            wife = parent;
        else
            others.append(parent);
    }
    for (const FamilyPerson *parent : others) {
        if (!husband)
            husband = parent;
        else if (parent != husband && !wife)
            wife = parent;
    }
    if (husband)
        lines.xrefLine("1 HUSB ", false, *husband->id);
    if (wife)
        lines.xrefLine("1 WIFE ", false, *wife->id);
    for (qint64 child : family.childIds)
        lines.xrefLine("1 CHIL ", false, child);
}

} // namespace

QString clean(const QString &value)
{
    if (!value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value.trimmed();
    QString text = value;
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text.trimmed();
}

QString xref(qint64 personId)
{
    return QLatin1String("@I") + QString::number(personId) + QLatin1Char('@');
}

QString familyXref(int familyNumber)
{
    return QLatin1String("@F") + QString::number(familyNumber) + QLatin1Char('@');
}

QString sexCode(const QString &sex)
{
    switch (sexOf(sex)) {
    case Sex::Male:
        return QStringLiteral("M");
    case Sex::Female:
        return QStringLiteral("F");
    case Sex::Other:
        return QStringLiteral("U");
    case Sex::Empty:
        break;
    }
    return {};
}

Families buildFamilies(const FamilyTreeGraph &graph)
{
    Families result;
    QHash<QList<qint64>, int> byKey; // parent ids, ascending -> index into result.families
    const QList<FamilyPerson> &people = graph.people();

    for (const FamilyPerson &person : people) {
        if (!person.id)
            continue;
        QList<FamilyTreeGraph::Parent> parents;
        for (const FamilyTreeGraph::Parent &parent : graph.parents(*person.id))
            if (std::none_of(parents.cbegin(), parents.cend(),
                             [&parent](const FamilyTreeGraph::Parent &p) { return p.id == parent.id; }))
                parents.append(parent);
        if (parents.isEmpty())
            continue;
        std::sort(parents.begin(), parents.end(),
                  [](const FamilyTreeGraph::Parent &a, const FamilyTreeGraph::Parent &b) { return a.id < b.id; });
        // Each parent, in ascending id order, shares a family with the first later parent
        // who is their spouse and not of the same father or mother role.
        QList<bool> placed(parents.size(), false);
        for (qsizetype i = 0; i < parents.size(); ++i) {
            if (placed[i])
                continue;
            placed[i] = true;
            QList<qint64> ids{parents[i].id};
            const QList<qint64> &spouses = graph.spouses(parents[i].id);
            const Sex side = roleSide(parents[i].role);
            for (qsizetype j = i + 1; j < parents.size(); ++j) {
                if (placed[j] || !spouses.contains(parents[j].id))
                    continue;
                if (side != Sex::Other && roleSide(parents[j].role) == side)
                    continue;
                placed[j] = true;
                ids.append(parents[j].id);
                break;
            }
            auto it = byKey.find(ids);
            if (it == byKey.end()) {
                it = byKey.insert(ids, int(result.families.size()));
                result.families.push_back({ids, {}});
            }
            Family &family = result.families[size_t(*it)];
            if (!family.childIds.contains(*person.id))
                family.childIds.append(*person.id);
        }
    }

    for (const FamilyPerson &person : people) {
        if (!person.id)
            continue;
        for (qint64 spouse : graph.spouses(*person.id)) {
            if (spouse == *person.id)
                continue;
            const QList<qint64> pair{std::min(spouse, *person.id), std::max(spouse, *person.id)};
            if (byKey.contains(pair))
                continue;
            byKey.insert(pair, int(result.families.size()));
            result.families.push_back({pair, {}});
        }
    }

    for (size_t i = 0; i < result.families.size(); ++i) {
        const int number = int(i) + 1;
        const Family &family = result.families[i];
        for (qint64 parent : family.parentIds)
            result.spouseIn[parent].append(number);
        for (qint64 child : family.childIds)
            result.childOf[child].append(number);
    }
    return result;
}

std::optional<QByteArray> render(const FamilyTreeGraph &graph, const Families &families, job::Observer &observer)
{
    const QList<FamilyPerson> &people = graph.people();
    const qint64 total = people.size() + qint64(families.families.size());
    Lines lines(people.size() * 160 + qsizetype(families.families.size()) * 60 + 256);
    lines.line("0 HEAD");
    lines.line("1 SOUR Keldmark Veyra");
    lines.line("2 NAME Keldmark Veyra");
    lines.line("1 SUBM @U1@");
    lines.line("1 GEDC");
    lines.line("2 VERS 5.5.1");
    lines.line("2 FORM LINEAGE-LINKED");
    lines.line("1 CHAR UTF-8");
    // The submitter record that GEDCOM 5.5.1 requires of every file.
    lines.line("0 @U1@ SUBM");
    lines.line("1 NAME Keldmark Veyra");

    const QString phase = QStringLiteral("Writing GEDCOM");
    qint64 done = 0;
    const auto step = [&]() {
        ++done;
        if (done % kCancelCheckEvery == 0 && observer.cancelled())
            return false;
        if (done % kProgressEvery == 0)
            observer.progress({done, total, phase, {}});
        return true;
    };
    for (const FamilyPerson &person : people) {
        if (person.id)
            writePerson(lines, person, families);
        if (!step())
            return std::nullopt;
    }
    for (size_t i = 0; i < families.families.size(); ++i) {
        writeFamily(lines, int(i) + 1, families.families[i], graph);
        if (!step())
            return std::nullopt;
    }
    lines.noteRecords();
    lines.line("0 TRLR");
    if (observer.cancelled())
        return std::nullopt;
    observer.progress({total, total, phase, {}});
    return lines.take();
}

QString fileName(const QDateTime &localTime)
{
    return QLatin1String("Keldmark_Veyra_Family_Tree_") + localTime.toString(QStringLiteral("yyyyMMdd_HHmmss"))
           + QLatin1String(".ged");
}

QString defaultFolder()
{
    return QDir(StandardFolders::documents()).filePath(QStringLiteral("Keldmark Veyra/Exports"));
}

Result run(SqlExecutor &db, const Options &options, job::Observer &observer)
{
    Result result;
    observer.progress({0, 0, QStringLiteral("Reading the family tree"), {}});
    const FamilyTreeGraph graph = FamilyTreeGraph::read(db);
    result.personCount = int(graph.people().size());
    if (observer.cancelled()) {
        result.report.cancelled = true;
        return result;
    }
    const Families families = buildFamilies(graph);
    result.familyCount = int(families.families.size());
    const std::optional<QByteArray> bytes = render(graph, families, observer);
    if (!bytes) {
        result.report.cancelled = true;
        return result;
    }

    const QString folder = options.folder.isEmpty() ? defaultFolder() : options.folder;
    if (!QDir().mkpath(folder))
        throw std::runtime_error(QStringLiteral("Could not create the folder %1.").arg(folder).toStdString());
    const QDateTime time = options.exportTime.isValid() ? options.exportTime : QDateTime::currentDateTime();
    const QString path = QDir(folder).filePath(fileName(time));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()).toStdString());
    if (file.write(*bytes) != bytes->size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Could not write %1: %2").arg(path, file.errorString()).toStdString());
    result.filePath = path;
    result.report.done = result.personCount;
    return result;
}

} // namespace gedcom_export
