#include "core/win_path.h"

#include <QStringList>

namespace win_path {

QString normalized(const QString &path)
{
    QString text = path.trimmed();
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (text.size() > 3 && text.endsWith(QLatin1Char('\\')))
        text.chop(1);
    return text.toLower();
}

bool sameOrContains(const QString &outer, const QString &inner)
{
    const QString a = normalized(outer);
    const QString b = normalized(inner);
    if (a.isEmpty() || b.isEmpty())
        return false;
    if (a == b)
        return true;
    const QString prefix = a.endsWith(QLatin1Char('\\')) ? a : a + QLatin1Char('\\');
    return b.startsWith(prefix);
}

bool overlaps(const QString &a, const QString &b)
{
    return sameOrContains(a, b) || sameOrContains(b, a);
}

namespace {

// Folds A to Z only: Windows compares other letters by its own tables, which a
// stored key must not depend on.
QString foldAsciiLetters(QString text)
{
    for (QChar &c : text) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z')
            c = QChar(char16_t(u + (u'a' - u'A')));
    }
    return text;
}

// Whether a trimmed text is in the comparison form already but for letter case: no "/", no
// empty segment (a share's leading "\\" aside), no segment that could be "." or "..", no
// trailing "\". Most stored paths are, and then folding is all there is to do.
bool onlyNeedsFolding(const QString &text)
{
    const qsizetype size = text.size();
    if (size == 0 || text.endsWith(QLatin1Char('\\')))
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        const char16_t before = i > 0 ? text.at(i - 1).unicode() : u'\0';
        if (c == u'/' || (c == u'\\' && i > 1 && before == u'\\'))
            return false;
        if (c == u'.' && (i == 0 || before == u'\\' || before == u':'))
            return false;
    }
    return true;
}

} // namespace

QString canonical(const QString &path)
{
    QString text = path.trimmed();
    if (onlyNeedsFolding(text))
        return foldAsciiLetters(std::move(text));
    text.replace(QLatin1Char('/'), QLatin1Char('\\'));
    if (text.isEmpty())
        return {};

    // The part no ".." may climb above: a drive ("c:"), a share's lead ("\\"), or the root.
    QString lead;
    bool rooted = false;
    qsizetype at = 0;
    if (text.startsWith(QLatin1String("\\\\"))) {
        lead = QStringLiteral("\\\\");
        at = 2;
        rooted = true;
    } else if (text.size() >= 2 && text.at(1) == QLatin1Char(':') && text.at(0).isLetter()) {
        lead = text.left(2);
        at = 2;
        if (text.size() > 2 && text.at(2) == QLatin1Char('\\')) {
            rooted = true;
            at = 3;
        }
    } else if (text.startsWith(QLatin1Char('\\'))) {
        rooted = true;
        at = 1;
    }

    QStringList kept;
    const QStringList segments = text.mid(at).split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    for (const QString &segment : segments) {
        if (segment == QLatin1String("."))
            continue;
        if (segment == QLatin1String("..")) {
            if (!kept.isEmpty() && kept.constLast() != QLatin1String(".."))
                kept.removeLast();
            else if (!rooted)
                kept.append(segment); // a relative path keeps what it cannot resolve
            continue;
        }
        kept.append(segment);
    }

    QString out = lead;
    if (rooted && lead != QLatin1String("\\\\"))
        out += QLatin1Char('\\');
    out += kept.join(QLatin1Char('\\'));
    return foldAsciiLetters(out);
}

bool containsBySegments(const QString &root, const QString &path)
{
    if (root.trimmed().isEmpty() || path.trimmed().isEmpty())
        return false;
    const QString r = canonical(root);
    const QString p = canonical(path);
    if (r == p)
        return true;
    const QString prefix = r.endsWith(QLatin1Char('\\')) ? r : r + QLatin1Char('\\');
    return p.startsWith(prefix);
}

} // namespace win_path
