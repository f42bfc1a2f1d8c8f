/*
 * Builds one diff table row from its kind, line number and text.
 */
#include "hunkItem.h"

HunkItem::HunkItem(HunkType type, int lineNo, QString text)
    : text(text), lineNo(lineNo), type(type)
{
}

HunkItem::~HunkItem() = default;
