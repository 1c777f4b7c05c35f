// The number at the start of a text, as C's atoi reads it: leading blanks,
// a sign, then digits up to the first non-digit; 0 when there is none.
#pragma once

#include <QStringView>

inline int leadingNumber(QStringView text) {
    qsizetype end = 0;
    while (end < text.size() && text[end].isSpace())
        ++end;
    const qsizetype start = end;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9')
        ++end;
    return text.mid(start, end - start).toInt();
}
