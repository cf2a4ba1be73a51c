// The readers of the instruments' reply lines on any bytes: the number with its unit of the
// serial exchange, the multimeter's measurement reader, the Rigol and Siglent number readers,
// the Siglent header remover and the shortening of a Rigol identification. A number is
// finite and within the instruments' range (|x| <= 1e37) or NaN; a number written the way an
// instrument writes it reads back.
#include "drivers/rigol.h"
#include "link/echange.h"
#include "multimeter/cycle.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

void nombre(double v)
{
    if (!std::isnan(v) && !(std::isfinite(v) && std::fabs(v) <= 1e37))
        __builtin_trap();
}

bool proche(double lu, double attendu, double relatif)
{
    return std::fabs(lu - attendu) <= relatif * std::fabs(attendu) + 1e-300;
}

// A reply as the instruments write it: the number in scientific form, then the unit.
QByteArray ecrit(const char *format, double v, const char *unite)
{
    char t[64];
    std::snprintf(t, sizeof t, format, v);
    return QByteArray(t) + unite;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray r(reinterpret_cast<const char *>(data), qsizetype(size));
    nombre(LitNombreUnite(r));
    nombre(TRigol::LitNombreRigol(r));
    nombre(TRigol::LitNombreSiglent(r));

    // The shortened identification is the start of the reply cut at a comma: for the maker's
    // field of 18 characters every Rigol has, its maker and model; never a cut inside a field.
    const QByteArray court = TRigol::RaccourcitIdent(r);
    if (!r.startsWith(court) || (court.size() < r.size() && r.at(court.size()) != ',') || court.mid(19).contains(','))
        __builtin_trap();
    if (r.size() > 19 && r.at(18) == ',' && !r.left(18).contains(',') && court.count(',') > 1)
        __builtin_trap();

    // Past its header, a Siglent reply is a part of the reply, never longer.
    const qsizetype nul = r.indexOf('\0');
    const QByteArray commande = nul < 0 ? QByteArray("C1:PAVA? RMS") : r.left(nul);
    const QByteArray reponse = nul < 0 ? r : r.mid(nul + 1);
    const QByteArray valeur = TRigol::SansEnTeteSiglent(commande, reponse);
    if (valeur.size() > reponse.size() || !reponse.contains(valeur))
        __builtin_trap();

    // The first eight bytes as a number, written as the instruments write it, reads back.
    if (size >= 8) {
        double v;
        std::memcpy(&v, data, sizeof v);
        if (std::isfinite(v) && std::fabs(v) <= 1e37 && (v == 0 || std::fabs(v) >= 1e-30)) {
            if (!proche(LitNombreUnite(ecrit("%.6E", v, "V")), v, 1e-6)
                || !proche(LitNombreUnite(ecrit("%.6E", v, "Hz")), v, 1e-6)
                || !proche(LitNombreUnite(ecrit("%.6E", v, "")), v, 1e-6))
                __builtin_trap();
            if (!proche(TRigol::LitNombreRigol(ecrit("%.6e", v, "")), v, 1e-6))
                __builtin_trap();
            if (!proche(TRigol::LitNombreSiglent(ecrit("%.2E", v, "V")), v, 1e-2))
                __builtin_trap();
        }
    }
    return 0;
}
