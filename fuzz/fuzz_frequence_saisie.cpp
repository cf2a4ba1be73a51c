// The reader of a frequency typed in the sweep's dialog, on any text (Latin-1 and UTF-8):
// finite or NaN; and a frequency the dialog shows (a prefix letter and "Hz") reads back.
#include "generator/balayagedlg.h"
#include "measure/unites.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *p = reinterpret_cast<const char *>(data);
    for (const QString &t : {QString::fromLatin1(p, qsizetype(size)), QString::fromUtf8(p, qsizetype(size))}) {
        const double v = LitFrequenceSaisie(t);
        if (!std::isnan(v) && !std::isfinite(v))
            __builtin_trap();
        // The same number with its unit written after it, with or without a space, reads the same.
        const QString nombre = t.trimmed();
        if (!std::isnan(v) && !nombre.endsWith(QLatin1String("Hz"), Qt::CaseInsensitive)) {
            if (LitFrequenceSaisie(nombre + QStringLiteral("Hz")) != v || LitFrequenceSaisie(nombre + QStringLiteral(" Hz")) != v)
                __builtin_trap();
        }
    }
    if (size >= 8) {
        double f;
        std::memcpy(&f, data, sizeof f);
        f = std::fabs(f);
        // From the microhertz to the gigahertz, the text shown reads back to its four digits.
        if (std::isfinite(f) && f >= 1e-6 && f <= 1e9) {
            const double lu = LitFrequenceSaisie(FormatPrefixed(f, QStringLiteral("Hz")));
            if (!(std::fabs(lu - f) <= 5e-4 * f))
                __builtin_trap();
        }
    }
    return 0;
}
