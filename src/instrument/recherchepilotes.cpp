/*
 * Wraps the driver's USB and VISA searches and filters their refusal messages, so an instrument
 * refused by both searches is reported once per detection. signale records which search last
 * reported and the identity part of its message. The other search stays quiet when it refuses the
 * same identity. The record is cleared once the other search has run without reporting anything
 * new.
 */
#include "instrument/recherchepilotes.h"

#include "drivers/pilotes.h"
#include "measure/unites.h"

void TRecherchePilotes::signale(Recherche r, const QString &refus)
{
    // The message up to the closing quote names the instrument, whichever way it was found.
    const QString ident = refus.left(refus.indexOf(QStringLiteral(" »")));
    // For example, USB refuses "X » …" and VISA then refuses with the same text before " »": deja
    // is true and nothing is shown. The same search refusing twice is reported twice.
    const bool deja = !refus.isEmpty() && signaleePar_ != Recherche::Aucune && signaleePar_ != r && identSignalee_ == ident;
    if (!refus.isEmpty() && !deja) {
        Inform(refus);
        signaleePar_ = r;
        identSignalee_ = ident;
    } else if (signaleePar_ != r) {
        signaleePar_ = Recherche::Aucune;   // the other search has had its turn
        identSignalee_.clear();
    }
}

bool TRecherchePilotes::ouvreUSB(QString &ident)
{
    // Without the driver object neither search runs and the reporting record is left as it was.
    if (!Rigol)
        return false;
    QString refus;
    const bool ok = RechercheRigolUSB(ident, &refus);
    signale(Recherche::USB, refus);
    return ok;
}

bool TRecherchePilotes::ouvreVisa(QString &ident, bool &siglent)
{
    if (!Rigol || !RigolVisa)
        return false;
    QString refus;
    const bool ok = RechercheRigolVisa(ident, siglent, &refus);
    signale(Recherche::Visa, refus);
    return ok;
}

void TRecherchePilotes::unLock()
{
    if (Rigol)
        Rigol->unLock();
}
