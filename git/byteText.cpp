#include "byteText.h"

#include <cstring>

namespace {
// Byte b (0x80..0xff) that is no part of valid UTF-8 reads as U+F700 + b.
constexpr char32_t escapeBase = 0xF700;

bool isEscape(char32_t c)
{
    return c >= escapeBase + 0x80 && c <= escapeBase + 0xff;
}

// The code point of the UTF-8 sequence at s[i], or 0 with length 0 when invalid.
char32_t sequenceAt(const uchar *s, qsizetype size, qsizetype i, int *length)
{
    const uchar first = s[i];
    int n = 0;
    char32_t c = 0;
    if (first < 0x80) {
        *length = 1;
        return first;
    } else if (first >= 0xc2 && first <= 0xdf) {
        n = 2;
        c = first & 0x1f;
    } else if (first >= 0xe0 && first <= 0xef) {
        n = 3;
        c = first & 0x0f;
    } else if (first >= 0xf0 && first <= 0xf4) {
        n = 4;
        c = first & 0x07;
    } else {
        *length = 0;
        return 0;
    }
    if (i + n > size) {
        *length = 0;
        return 0;
    }
    for (int k = 1; k < n; ++k) {
        if ((s[i + k] & 0xc0) != 0x80) {
            *length = 0;
            return 0;
        }
        c = (c << 6) | (s[i + k] & 0x3f);
    }
    // Overlong forms, surrogates and code points beyond Unicode are not valid.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10ffff)) || (c >= 0xd800 && c <= 0xdfff)) {
        *length = 0;
        return 0;
    }
    *length = n;
    return c;
}

constexpr quint64 highBits = 0x8080808080808080ULL;

// The length of the run of ASCII bytes at the start of s.
qsizetype asciiRun(const uchar *s, qsizetype size)
{
    qsizetype i = 0;
    for (; i + 8 <= size; i += 8) {
        quint64 v;
        std::memcpy(&v, s + i, 8);
        if (v & highBits)
            break;
    }
    while (i < size && s[i] < 0x80)
        ++i;
    return i;
}

// One pass over the bytes into a text of at most as many UTF-16 units (a
// four-byte sequence gives two, every other sequence or kept byte one).
QString decodeSpan(const char *data, qsizetype size)
{
    const auto *s = reinterpret_cast<const uchar *>(data);
    qsizetype i = asciiRun(s, size);
    if (i == size)
        return QString::fromLatin1(data, size);
    QString out(size, Qt::Uninitialized);
    auto *d = reinterpret_cast<char16_t *>(out.data());
    qsizetype w = 0;
    for (; w < i; ++w)
        d[w] = s[w];
    while (i < size) {
        if (s[i] < 0x80) {
            const qsizetype run = asciiRun(s + i, size - i);
            for (qsizetype k = 0; k < run; ++k)
                d[w + k] = s[i + k];
            w += run;
            i += run;
            continue;
        }
        int length = 0;
        const char32_t c = sequenceAt(s, size, i, &length);
        if (length == 0 || isEscape(c)) {
            const int n = length == 0 ? 1 : length;
            for (int k = 0; k < n; ++k)
                d[w++] = char16_t(escapeBase + s[i + k]);
            i += n;
            continue;
        }
        if (c >= 0x10000) {
            d[w++] = QChar::highSurrogate(c);
            d[w++] = QChar::lowSurrogate(c);
        } else {
            d[w++] = char16_t(c);
        }
        i += length;
    }
    out.truncate(w);
    return out;
}
}

QString ByteText::decode(const QByteArray &bytes)
{
    return decodeSpan(bytes.constData(), bytes.size());
}

QStringList ByteText::decodeLines(const QByteArray &bytes)
{
    // A line feed is never part of a longer UTF-8 sequence: each line decodes
    // on its own as it would inside the whole text.
    QStringList lines;
    const char *data = bytes.constData();
    const qsizetype size = bytes.size();
    qsizetype from = 0;
    while (from < size) {
        const void *hit = std::memchr(data + from, '\n', size_t(size - from));
        const qsizetype end = hit ? static_cast<const char *>(hit) - data : size;
        lines.append(decodeSpan(data + from, end - from));
        from = end + 1;
    }
    return lines;
}

QByteArray ByteText::encode(const QString &text)
{
    const qsizetype size = text.size();
    const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
    // At most three bytes per UTF-16 unit (a pair gives four for two units).
    QByteArray out(size * 3, Qt::Uninitialized);
    char *d = out.data();
    qsizetype w = 0;
    for (qsizetype i = 0; i < size; ++i) {
        char32_t c = s[i];
        if (c < 0x80) {
            d[w++] = char(c);
            continue;
        }
        if (isEscape(c)) {
            d[w++] = char(c - escapeBase);
            continue;
        }
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(s[i + 1])) {
            c = QChar::surrogateToUcs4(char16_t(c), s[++i]);
        } else if (QChar::isSurrogate(c)) {
            // A lone half of a pair stands for no character.
            c = QChar::ReplacementCharacter;
        }
        if (c < 0x800) {
            d[w++] = char(0xc0 | (c >> 6));
            d[w++] = char(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            d[w++] = char(0xe0 | (c >> 12));
            d[w++] = char(0x80 | ((c >> 6) & 0x3f));
            d[w++] = char(0x80 | (c & 0x3f));
        } else {
            d[w++] = char(0xf0 | (c >> 18));
            d[w++] = char(0x80 | ((c >> 12) & 0x3f));
            d[w++] = char(0x80 | ((c >> 6) & 0x3f));
            d[w++] = char(0x80 | (c & 0x3f));
        }
    }
    out.truncate(w);
    return out;
}

QString ByteText::readable(const QString &text)
{
    QString out = text;
    for (QChar &c : out)
        if (isEscape(c.unicode()))
            c = QChar(c.unicode() - escapeBase);
    return out;
}
