/*
 * Turns text into what may be drawn. of() escapes backslashes, hidden characters and kept
 * non-UTF-8 bytes in git's quoting style, and gives the input back unchanged when none occur.
 * lines() applies it per line and tab cell; bytes() escapes only kept bytes. fitted, words and
 * entry cut of()'s result in the middle to a pixel width. setEntry, addEntry and addNames put
 * those on menus and combo boxes, adding a tooltip only where cutting changed the text. keptByte
 * asks ByteText::readable whether a private-use character stands for a kept byte.
 */
#include "shownText.h"

#include "byteText.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QFontMetrics>
#include <QTextDocument>

namespace {

// A byte that is not UTF-8, as ByteText keeps it, or -1.
int keptByte(char32_t c)
{
    // Only a private-use character of the basic plane can carry a kept byte; readable giving the
    // character back unchanged means it is an ordinary private-use character.
    if (c > 0xffff || QChar::category(c) != QChar::Other_PrivateUse)
        return -1;
    const QString alone{QChar(char16_t(c))};
    const QString readable = ByteText::readable(alone);
    return readable == alone ? -1 : readable.at(0).unicode();
}

bool hidden(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        // Every other category is drawn as itself unless it carries a kept byte.
        return keptByte(c) >= 0;
    }
}

QString hex(char32_t c, int digits)
{
    return QString::number(uint(c), 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

QString escaped(char32_t c)
{
    switch (c) {
    case '\\': return QStringLiteral("\\\\");
    case '\a': return QStringLiteral("\\a");
    case '\b': return QStringLiteral("\\b");
    case '\t': return QStringLiteral("\\t");
    case '\n': return QStringLiteral("\\n");
    case '\v': return QStringLiteral("\\v");
    case '\f': return QStringLiteral("\\f");
    case '\r': return QStringLiteral("\\r");
    default: break;
    }
    // Any other ASCII character reaching here is a control, such as ESC (0x1B), which becomes
    // "\x1B", or DEL, which becomes "\x7F".
    if (c < 0x80)
        return "\\x" + hex(c, 2);
    const int byte = keptByte(c);
    if (byte >= 0)
        return "\\x" + hex(char32_t(byte), 2);
    return c > 0xffff ? "\\U" + hex(c, 8) : "\\u" + hex(c, 4);
}

}

QString ShownText::of(const QString &text)
{
    const qsizetype size = text.size();
    qsizetype i = 0;
    // Most names hold nothing to escape: they are given back as they are.
    while (i < size && text.at(i) != QLatin1Char('\\') && text.at(i).unicode() >= 0x20 &&
           !(text.at(i).unicode() >= 0x7f && hidden(text.at(i).unicode())))
        ++i;
    if (i == size)
        return text;
    // Everything before i needed no escape and is copied in one piece; from i on each code point
    // is checked in full.
    QString out = text.left(i);
    out.reserve(size + 16);
    while (i < size) {
        char32_t c = text.at(i).unicode();
        qsizetype length = 1;
        // A surrogate pair is joined so that a format character beyond the basic plane is judged
        // as one code point; an unpaired high surrogate stays as it is and is escaped as a
        // surrogate.
        if (QChar::isHighSurrogate(c) && i + 1 < size && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(char16_t(c), text.at(i + 1).unicode());
            length = 2;
        }
        if (c == '\\' || hidden(c))
            out += escaped(c);
        else
            out += text.mid(i, length);
        i += length;
    }
    return out;
}

QString ShownText::lines(const QString &text)
{
    // Splitting keeps empty parts, so "a\n\nb" comes back with both breaks, and neither breaks nor
    // tabs are escaped.
    QStringList parts = text.split(QLatin1Char('\n'));
    for (QString &part : parts) {
        QStringList cells = part.split(QLatin1Char('\t'));
        for (QString &cell : cells)
            cell = of(cell);
        part = cells.join(QLatin1Char('\t'));
    }
    return parts.join(QLatin1Char('\n'));
}

QString ShownText::bytes(const QString &text)
{
    QString out;
    qsizetype done = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Kept bytes lie in one private-use block: most texts hold none and are given back as they are.
        if (c < 0xE000 || c > 0xF8FF || keptByte(c) < 0)
            continue;
        if (out.isEmpty())
            out.reserve(text.size() + 16);
        // Copies the untouched run between the previous kept byte and this one.
        out += QStringView(text).mid(done, i - done);
        out += escaped(c);
        done = i + 1;
    }
    // done stays 0 only when no kept byte was found, since one at index 0 already sets it to 1.
    if (done == 0)
        return text;
    out += QStringView(text).mid(done);
    return out;
}

QString ShownText::fitted(const QString &text, const QFontMetrics &metrics, int width)
{
    // Escaping comes before cutting, so the width is measured on the escapes as they are drawn.
    return metrics.elidedText(of(text), Qt::ElideMiddle, width);
}

QString ShownText::words(const QString &text, const QFontMetrics &metrics, int width)
{
    // Only spaces split words; each word is cut on its own, and the whole line may still be wider
    // than width.
    QStringList parts = of(text).split(QLatin1Char(' '));
    for (QString &part : parts)
        part = metrics.elidedText(part, Qt::ElideMiddle, width);
    return parts.join(QLatin1Char(' '));
}

QString ShownText::entry(const QString &text, const QFontMetrics &metrics, int width)
{
    QString shown = fitted(text, metrics, width);
    // Doubling comes after cutting, so "R&D" shows as "R&&D" and the extra "&" does not count
    // toward the width.
    return shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void ShownText::setEntry(QAction *action, const QString &prefix, const QString &name, const QFontMetrics &metrics)
{
    const QString shown = of(name);
    action->setText(prefix + entry(name, metrics));
    // The tooltip is set only where cutting shortened the shown name, and then always breaks
    // anywhere.
    action->setToolTip(fitted(name, metrics) == shown ? QString() : tooltip(shown, true));
}

QAction *ShownText::addEntry(QMenu *menu, const QString &prefix, const QString &name)
{
    QAction *action = menu->addAction(QString());
    setEntry(action, prefix, name, menu->fontMetrics());
    // A QMenu hides its actions' tooltips by default, so this is set on each add.
    menu->setToolTipsVisible(true);
    return action;
}

void ShownText::addNames(QComboBox *list, const QStringList &names)
{
    for (const QString &name : names) {
        const QString shown = fitted(name, list->fontMetrics());
        // The raw name is the item's data, so a choice can be mapped back to the real name
        // whatever was shown.
        list->addItem(shown, name);
        if (shown != of(name))
            list->setItemData(list->count() - 1, tooltip(of(name), true), Qt::ToolTipRole);
    }
}

QString ShownText::tooltip(const QString &shown, bool breakAnywhere)
{
    // A tooltip reads markup wherever it guesses some: such a text goes as
    // markup written out.
    if (!breakAnywhere && !Qt::mightBeRichText(shown))
        return shown;
    // Converting escapes the markup characters and yields rich text, which lets the tooltip wrap a
    // long name.
    return Qt::convertFromPlainText(shown, Qt::WhiteSpaceNormal);
}
