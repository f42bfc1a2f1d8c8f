#include "commitChanges.h"

#include "byteText.h"

QString FileChanges::diffText() const
{
    if (!diffSize)
        return diff;
    QString text = ByteText::decode(QByteArray::fromRawData(source.constData() + diffFrom, diffSize));
    // Only the last file of an output that ends without a line feed lacks one.
    if (!text.endsWith('\n'))
        text += '\n';
    return text;
}
