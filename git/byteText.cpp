#include "byteText.h"

#include <QList>

namespace {
// Byte b (0x80..0xff) that is no part of valid UTF-8 reads as U+F700 + b.
constexpr char32_t escapeBase = 0xF700;

bool isEscape(char32_t c)
{
    return c >= escapeBase + 0x80 && c <= escapeBase + 0xff;
}

// The code point of the UTF-8 sequence at bytes[i], or 0 with length 0 when invalid.
char32_t sequenceAt(const QByteArray &bytes, int i, int *length)
{
    const auto b = [&](int k) { return uchar(bytes.at(k)); };
    const uchar first = b(i);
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
    if (i + n > bytes.size()) {
        *length = 0;
        return 0;
    }
    for (int k = 1; k < n; ++k) {
        if ((b(i + k) & 0xc0) != 0x80) {
            *length = 0;
            return 0;
        }
        c = (c << 6) | (b(i + k) & 0x3f);
    }
    // Overlong forms, surrogates and code points beyond Unicode are not valid.
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10ffff)) || (c >= 0xd800 && c <= 0xdfff)) {
        *length = 0;
        return 0;
    }
    *length = n;
    return c;
}
}

QString ByteText::decode(const QByteArray &bytes)
{
    // Plain ASCII and ordinary UTF-8 are the common case.
    QList<char32_t> points;
    points.reserve(bytes.size());
    for (int i = 0; i < bytes.size();) {
        int length = 0;
        const char32_t c = sequenceAt(bytes, i, &length);
        if (length == 0 || isEscape(c)) {
            const int n = length == 0 ? 1 : length;
            for (int k = 0; k < n; ++k)
                points.append(escapeBase + uchar(bytes.at(i + k)));
            i += n;
            continue;
        }
        points.append(c);
        i += length;
    }
    return QString::fromUcs4(points.constData(), points.size());
}

QByteArray ByteText::encode(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    const QList<uint> points = text.toUcs4();
    for (uint c : points) {
        if (isEscape(c)) {
            out.append(char(c - escapeBase));
        } else if (c < 0x80) {
            out.append(char(c));
        } else if (c < 0x800) {
            out.append(char(0xc0 | (c >> 6)));
            out.append(char(0x80 | (c & 0x3f)));
        } else if (c < 0x10000) {
            out.append(char(0xe0 | (c >> 12)));
            out.append(char(0x80 | ((c >> 6) & 0x3f)));
            out.append(char(0x80 | (c & 0x3f)));
        } else {
            out.append(char(0xf0 | (c >> 18)));
            out.append(char(0x80 | ((c >> 12) & 0x3f)));
            out.append(char(0x80 | ((c >> 6) & 0x3f)));
            out.append(char(0x80 | (c & 0x3f)));
        }
    }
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
