#pragma once
// The Rigol USB and VISA searches of the detection, over the program's driver objects.
#include "instrument/session.h"

// An instrument the program does not drive is said so ("Oscillo non reconnu", Inform) once
// per detection: the VISA search that finds again the USB instrument the USB search has
// just refused (or the other way round) says nothing more.
class TRecherchePilotes : public IRechercheRigol {
public:
    bool ouvreUSB(QString &ident) override;
    bool ouvreVisa(QString &ident, bool &siglent) override;
    void unLock() override;

private:
    enum class Recherche { Aucune, USB, Visa };
    void signale(Recherche r, const QString &refus);
    Recherche signaleePar_ = Recherche::Aucune;
    QString identSignalee_;
};
