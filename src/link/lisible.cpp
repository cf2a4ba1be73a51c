/*
 * Builds a message's text from instrument bytes, giving exactly one character per byte.
 */
#include "link/lisible.h"

QString OctetsLisibles(const QByteArray &b)
{
    QString t;
    for (const char ch : b) {
        const auto u = static_cast<unsigned char>(ch);
        // Only bytes 32 to 126 pass through, so "OK\r\n" shows as "OK..".
        t += u >= 32 && u < 127 ? QChar(ch) : QLatin1Char('.');
    }
    return t;
}
