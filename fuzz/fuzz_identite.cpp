// The decision on an instrument's "*IDN?" reply, on any text read as Latin-1 (the line's
// 8-bit characters) and as UTF-8: a serial maker or none, a GoodWill family only for a
// GoodWill, a kept identification that is a part of the reply cut at a field's edge, never
// invented text.
#include "instrument/session.h"

#include <cstddef>
#include <cstdint>

namespace {

void verifie(const QString &idn)
{
    const TDecision d = DecideIdentite(idn);
    switch (d.constructeur) {
    case oNone:
        if (d.identite != idn || d.connect != cNone || d.modeleGDS != 0)
            __builtin_trap();
        return;
    case oAgilent:
        if (!idn.contains(QLatin1String("AGILENT")) || !idn.contains(QLatin1String("546")) || d.connect != cVect)
            __builtin_trap();
        break;
    case oHewlett:
        if (!idn.contains(QLatin1String("546")) || d.connect == cVect)
            __builtin_trap();
        break;
    case oSefram:
        if (!idn.contains(QLatin1String("SEFRAM")))
            __builtin_trap();
        break;
    case oGoodWill:
        if (!idn.contains(QLatin1String("GDS-")))
            __builtin_trap();
        break;
    case oRigol:
        if (!idn.contains(QLatin1String("RIGOL")))
            __builtin_trap();
        break;
    case oFI:
        if (!idn.contains(QLatin1String("FI3")))
            __builtin_trap();
        break;
    default:   // the USB and network makers are never decided from a serial reply
        __builtin_trap();
    }
    if (d.modeleGDS < 0 || d.modeleGDS > 2 || (d.modeleGDS != 0 && d.constructeur != oGoodWill))
        __builtin_trap();
    if (d.connect != cNone && d.connect != cConn && d.connect != cVect)
        __builtin_trap();
    if (d.constructeur == oRigol) {
        // The maker's field and the following ones up to a comma, or the whole reply: a field
        // (the model's name) is never cut short.
        if (!idn.startsWith(d.identite) || (d.identite.size() < idn.size() && idn.at(d.identite.size()) != QLatin1Char(',')))
            __builtin_trap();
    } else if (d.constructeur == oFI) {
        // The fields after the maker's one.
        const qsizetype v = idn.indexOf(QLatin1Char(','));
        if (d.identite != (v < 0 ? idn : idn.mid(v + 1)))
            __builtin_trap();
    } else if (d.identite != idn) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *p = reinterpret_cast<const char *>(data);
    verifie(QString::fromLatin1(p, qsizetype(size)));
    verifie(QString::fromUtf8(p, qsizetype(size)));
    return 0;
}
