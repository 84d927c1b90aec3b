/*
 * Collects characters into a token until a delimiter or the end of the text closes it.
 */
#include "drivers/TextTokens.h"

#include <cstring>

QList<QByteArray> SplitTokens(const QByteArray& text, const char* delimiters)
{
    QList<QByteArray> tokens;
    QByteArray token;
    for (const char c : text) {
        // strchr also finds the terminator, so a zero byte separates too.
        if (!std::strchr(delimiters, c)) {
            token.append(c);
        } else if (!token.isEmpty()) {
            tokens.append(token);
            token.clear();
        }
    }
    if (!token.isEmpty())
        tokens.append(token);
    return tokens;
}
