/*
 * Walks two names side by side, matching digit runs as whole numbers and other characters one at a
 * time, until a difference decides. Names that match all the way are settled by what is left over,
 * then by plain comparison.
 */
#include "server/FinderOrder.h"

namespace varnel {

namespace {

// <0, 0 or >0 as the digit run `a` is smaller than, equal to or larger than `b` by value.
int compareNumbers(QStringView a, QStringView b)
{
    // Leading zeros carry no value, but one digit stays so that "000" still reads as "0". After
    // this a longer run is the larger number, whatever its length, with no integer to overflow.
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

qsizetype digitRunEnd(QStringView text, qsizetype from)
{
    while (from < text.size() && text[from].isDigit())
        ++from;
    return from;
}

} // namespace

bool finderLess(const QString& left, const QString& right)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (left[i].isDigit() && right[j].isDigit()) {
            const qsizetype iEnd = digitRunEnd(left, i);
            const qsizetype jEnd = digitRunEnd(right, j);
            const int order = compareNumbers(QStringView(left).mid(i, iEnd - i), QStringView(right).mid(j, jEnd - j));
            if (order != 0)
                return order < 0;
            i = iEnd;
            j = jEnd;
            continue;
        }
        const int order = QStringView(left).mid(i, 1).compare(QStringView(right).mid(j, 1), Qt::CaseInsensitive);
        if (order != 0)
            return order < 0;
        ++i;
        ++j;
    }
    if ((left.size() - i) != (right.size() - j))
        return (left.size() - i) < (right.size() - j);
    // Reached by names such as "a01" and "a1", equal by value yet different as text.
    return left < right;
}

} // namespace varnel
