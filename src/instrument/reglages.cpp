/*
 * Reads and writes the serial and trace settings in the store. Each value read is checked and
 * replaced by a default when it is out of range; writing first advances the trace letter.
 */
#include "instrument/reglages.h"
#include "link/registre.h"

#include <QtGlobal>

void TReglagesCom::LitRegistre(QSettings &s, const std::function<bool(int)> &portPresent)
{
    const int c = LitEntier(s, QStringLiteral("COM"), QStringLiteral("Constructeur"), 0);
    dernierConstructeur = c >= 0 ? c : int(oNone);
    const int n = LitEntier(s, QStringLiteral("Trace"), QStringLiteral("Number"), 0);
    // A value outside 0..25 reads as 0, the letter a.
    NumeroTrace = (n >= 0 && n <= 25) ? n : 0;
    avecTrace = LitBooleen(s, QStringLiteral("Trace"), QStringLiteral("Enabled"), false);
    port = LitEntier(s, QStringLiteral("COM"), QStringLiteral("Number"), 1);
    // The stored port is kept only if portPresent accepts it. For example, if stored 7 is absent,
    // 1 and 2 are absent and 3 is present, the port becomes 3; with none present it becomes 1.
    if (port < 1 || port > 50 || !portPresent(port)) {
        port = 1;
        for (int i = 1; i <= 50; ++i) {
            if (portPresent(i)) {
                port = i;
                break;
            }
        }
    }
    baud = LitEntier(s, QStringLiteral("COM"), QStringLiteral("Baud"), 19200);
    if (baud <= 0)
        baud = 19200;   // no speed: read as the default, as an unreadable one
    avecDTR = LitBooleen(s, QStringLiteral("COM"), QStringLiteral("DTR"), false);
}

void TReglagesCom::EcritRegistre(QSettings &s, Tconstructeur courant)
{
    // The counter is advanced before writing, so the next run's trace files take the next letter;
    // 25 wraps to 0.
    NumeroTrace = NumeroTrace + 1 > 25 ? 0 : NumeroTrace + 1;
    // The ordinal saved is courant, not the dernierConstructeur read at start.
    EcritEntier(s, QStringLiteral("COM"), QStringLiteral("Constructeur"), int(courant));
    EcritEntier(s, QStringLiteral("Trace"), QStringLiteral("Number"), NumeroTrace);
    EcritEntier(s, QStringLiteral("COM"), QStringLiteral("Number"), port);
    EcritEntier(s, QStringLiteral("COM"), QStringLiteral("Baud"), baud);
    EcritBooleen(s, QStringLiteral("COM"), QStringLiteral("DTR"), avecDTR);
    EcritBooleen(s, QStringLiteral("Trace"), QStringLiteral("Enabled"), avecTrace);
    s.sync();   // failures are not reported
}
