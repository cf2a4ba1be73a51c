/*
 * Creates and frees the shared Rigol drivers and decides from an identification string whether an
 * instrument belongs to a family driven over USB or VISA. RechercheRigolUSB and RechercheRigolVisa
 * need CreePilotesRigol first. Each opens its link and refuses an unknown family with a printable
 * message, closing that link. On success it records in Rigol->isVisa which transport is in use.
 */
#include "drivers/pilotes.h"

#include "drivers/usbtmc.h"
#include "measure/unites.h"

#include <QRegularExpression>

TRigolVisa *RigolVisa = nullptr;
TRigol *Rigol = nullptr;

// RigolVisa is built first because Rigol is constructed on it. Each pointer is created only once,
// so repeated calls keep the same drivers.
void CreePilotesRigol()
{
    if (!RigolVisa)
        RigolVisa = new TRigolVisa;
    if (!Rigol)
        Rigol = new TRigol(*RigolVisa);
}

void LiberePilotesRigol()
{
    // Rigol is deleted before the RigolVisa it was built on.
    delete Rigol;
    Rigol = nullptr;
    delete RigolVisa;
    RigolVisa = nullptr;
    FermeUSB();
}

TFamillePilotee FamilleIdentite(const QByteArray &identification)
{
    const QList<QByteArray> champs = identification.split(',');
    if (champs.size() < 2)
        return TFamillePilotee::Aucune;
    // Maker and model are compared trimmed and in upper case: " rigol , ds1234e" gives
    // RigolDS1000E, and "DS1234Z-E PLUS" matches the Z pattern.
    const QString maker = QString::fromLatin1(champs[0]).trimmed().toUpper();
    const QString modele = QString::fromLatin1(champs[1]).trimmed().toUpper();
    static const QRegularExpression e(QStringLiteral("^DS1\\d{2,3}[DE]$"));
    static const QRegularExpression z(QStringLiteral("^(DS|MSO)1\\d{3}Z(-E|-S)?( PLUS)?$"));
    static const QRegularExpression x(QStringLiteral("^SDS1\\d{3}X-E$"));
    if (maker.startsWith(QLatin1String("RIGOL"))) {
        if (e.match(modele).hasMatch())
            return TFamillePilotee::RigolDS1000E;
        if (z.match(modele).hasMatch())
            return TFamillePilotee::RigolDS1000Z;
    } else if (maker.startsWith(QLatin1String("SIGLENT")) && x.match(modele).hasMatch()) {
        return TFamillePilotee::SiglentSDS1000XE;
    }
    return TFamillePilotee::Aucune;
}

QString MessageNonReconnu(const QByteArray &identification, const QString &ou)
{
    // At most 120 characters are shown, and each byte outside printable ASCII becomes '?', so a CR
    // or a binary byte cannot break the message.
    QByteArray t = identification.trimmed().left(120);
    for (char &c : t)
        if (quint8(c) < 32 || quint8(c) > 126)
            c = '?';
    return QStringLiteral("Oscillo non reconnu : « %1 »%2. Par USB et Visa, le programme pilote les Rigol DS1000E "
                          "et DS1000Z et les Siglent SDS1000X-E.")
        .arg(QString::fromLatin1(t), ou.isEmpty() ? QString() : QStringLiteral(" (") + ou + QStringLiteral(")"));
}

bool RechercheRigolUSB(QString &ident, QString *refus)
{
    if (refus)
        refus->clear();
    if (!Rigol)
        return false;
    Rigol->setOpen(true);
    // Whether the USB link is open, not `open`: that one reads the VISA session's state
    // while isVisa is still true from an earlier detection.
    if (Rigol->nombreUSB() == 0)
        return false;
    if (FamilleIdentite(Rigol->identComplete()) == TFamillePilotee::Aucune) {
        // Spoken to in a Rigol dialect, it would give numbers that mean nothing.
        if (refus)
            *refus = MessageNonReconnu(Rigol->identComplete(), QStringLiteral("USB"));
        Rigol->fermeUSB();
        return false;
    }
    ident = QString::fromLatin1(Rigol->ident());
    Rigol->isVisa = false;
    Rigol->unLock();
    return true;
}

bool RechercheRigolVisa(QString &ident, bool &siglent, QString *refus)
{
    if (refus)
        refus->clear();
    if (!RigolVisa || !Rigol)
        return false;
    RigolVisa->setOpen(true);
    // An unknown family is refused only once the session is open; the session is then closed
    // again.
    if (RigolVisa->open() && FamilleIdentite(RigolVisa->identificateur) == TFamillePilotee::Aucune) {
        if (refus)
            *refus = MessageNonReconnu(RigolVisa->identificateur, RigolVisa->ressourceOuverte());
        RigolVisa->setOpen(false);
        return false;
    }
    if (!RigolVisa->open()) {
        // The last search of a detection: an instrument that is there but may not be
        // opened is said so, not taken for no instrument.
        const QString refus = AccesRefuseUSBTMC();
        // This text is shown through Inform; *refus stays empty in this case.
        if (!refus.isEmpty())
            Inform(refus);
        return false;
    }
    ident = QString::fromLatin1(RigolVisa->identificateur);
    Rigol->isVisa = true;
    Rigol->unLock();
    siglent = RigolVisa->isSIGLENT;
    return true;
}
