#pragma once
// The program's two driver objects for the instruments off the serial line, and the two
// searches the instrument detection makes with them.
#include "drivers/rigol.h"
#include "drivers/visa.h"

#include <QString>

// Created by CreePilotesRigol() at start-up (the VISA session first), freed by
// LiberePilotesRigol() at exit, before the application object goes. nullptr otherwise.
extern TRigolVisa *RigolVisa;
extern TRigol *Rigol;
void CreePilotesRigol();
void LiberePilotesRigol();

// Creates the two objects for the length of a scope (main()).
class TPilotesRigol {
public:
    TPilotesRigol() { CreePilotesRigol(); }
    ~TPilotesRigol() { LiberePilotesRigol(); }
    TPilotesRigol(const TPilotesRigol &) = delete;
    TPilotesRigol &operator=(const TPilotesRigol &) = delete;
};

// The families the Rigol object speaks: Rigol DS1000E (and its DS1000D twin), Rigol
// DS1000Z (DS1000Z-E, MSO1000Z included), Siglent SDS1000X-E. Read from the maker and model
// fields of an identification; Aucune for any other instrument.
enum class TFamillePilotee { Aucune, RigolDS1000E, RigolDS1000Z, SiglentSDS1000XE };
TFamillePilotee FamilleIdentite(const QByteArray &identification);
// The message for an instrument found on USB or VISA that the program does not drive,
// with its identification (and where it was found, when given).
QString MessageNonReconnu(const QByteArray &identification, const QString &ou = QString());

// USB search: opens the Rigol object on USB; on success gives its identification, leaves
// it on the USB transport and gives the front panel back. An instrument of no family the
// program speaks is closed again: false, and refus (when given) receives the message
// that says so (empty otherwise).
bool RechercheRigolUSB(QString &ident, QString *refus = nullptr);
// VISA search: opens the VISA session; on success gives the identification and whether it
// names Siglent, switches the Rigol object to VISA and gives the front panel back. An
// instrument of no family the program speaks is closed again, as above. When it finds
// nothing while a USBTMC device is there that the user may not open, says so (Inform)
// with the group and the command that give access.
bool RechercheRigolVisa(QString &ident, bool &siglent, QString *refus = nullptr);
