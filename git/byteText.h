#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// git's output is bytes, not always UTF-8 (a Latin-1 file's diff rows). These
// turn bytes into text and back without loss: valid UTF-8 reads as itself, any
// other byte as one character of a private range, which turns back into that
// byte. Characters of that range met in valid UTF-8 are kept byte by byte too,
// so encode(decode(b)) == b for every b.
namespace ByteText {
// In one pass over the bytes.
QString decode(const QByteArray &bytes);
// The lines of the bytes, decoded as decode does, split at "\n" with empty
// lines kept and no empty line after a final line feed; without building the
// whole text first.
QStringList decodeLines(const QByteArray &bytes);
QByteArray encode(const QString &text);
// For display only: each kept byte shown as its Latin-1 character.
QString readable(const QString &text);
}
