/*
 * Holds the instrument session: the serial line and its exchange, the saved settings, and the
 * detection of an oscilloscope over serial, USB and VISA. The detection records the maker, the
 * connection kind and the identity. Detecte orders the three searches from the maker the previous
 * run saved. RechercheSerie asks "*IDN?" up to twice and classifies the reply with DecideIdentite;
 * the USB and VISA searches go through the search object the session was given. The latest session
 * built is reached through SessionInstrument. The command-line entry points read the settings and
 * detect, and at the end stop the trace and close the port.
 */
#include "instrument/session.h"

#include "drivers/pilotes.h"
#include "export/formedde.h"
#include "link/dossiers.h"
#include "link/portmap.h"
#include "link/registre.h"
#include "measure/unites.h"

namespace {
TSessionInstrument *g_session = nullptr;
}

TSessionInstrument *SessionInstrument() { return g_session; }

QString NomConstructeur(Tconstructeur c)
{
    // The names follow Tconstructeur's order; an ordinal outside the table gives an empty name.
    static const char *const noms[NbreConstructeurs] = {
        "", "Agilent", "Hewlett-Packard", "Sefram", "GoodWill/Instek", "Rigol",
        "Rigol USB", "Rigol Visa", "Siglent", "Francaise d'Instrumentation"};
    const int i = int(c);
    return (i >= 0 && i < NbreConstructeurs) ? QString::fromLatin1(noms[i]) : QString();
}

QString NomModeleGDS(int modele)
{
    static const char *const noms[3] = {"GDS800", "GDS1000", "GDS2000"};
    return (modele >= 0 && modele < 3) ? QString::fromLatin1(noms[modele]) : QString();
}

TDecision DecideIdentite(const QString &idn)
{
    TDecision d;
    d.identite = idn;
    // The tests run in order and the first match wins: a reply containing "546" is never tested
    // for the later names.
    if (idn.contains(QLatin1String("546"))) {
        d.constructeur = idn.contains(QLatin1String("AGILENT")) ? oAgilent : oHewlett;
    } else if (idn.contains(QLatin1String("SEFRAM"))) {
        d.constructeur = oSefram;
    } else if (idn.contains(QLatin1String("GDS-"))) {
        d.constructeur = oGoodWill;
        d.modeleGDS = 0;
        // These checks run one after another, so the last match wins: "GDS-2…" gives 2, "GDS-100"
        // or "GDS-11" give 1, and any other "GDS-" gives 0.
        if (idn.contains(QLatin1String("GDS-100")))
            d.modeleGDS = 1;
        if (idn.contains(QLatin1String("GDS-11")))
            d.modeleGDS = 1;
        if (idn.contains(QLatin1String("GDS-2")))
            d.modeleGDS = 2;
    } else if (idn.contains(QLatin1String("RIGOL"))) {
        d.constructeur = oRigol;
        const qsizetype ds = idn.indexOf(QLatin1String("DS"));
        // The comma looked for is the first one from "DS" on, or from the start when there is no
        // "DS". For example, "A,DSxx,B" keeps "A,DSxx".
        const qsizetype virgule = idn.indexOf(QLatin1Char(','), ds < 0 ? 0 : ds);
        // The fields up to the model's; a reply with no comma after it is kept whole (the
        // line's terminator is already gone: its last character is the model's).
        d.identite = virgule >= 0 ? idn.left(virgule) : idn;
    } else if (idn.contains(QLatin1String("FI3"))) {
        d.constructeur = oFI;
        const qsizetype virgule = idn.indexOf(QLatin1Char(','));
        // Everything after the first comma is kept: "A,B,C" gives "B,C".
        if (virgule >= 0)
            d.identite = idn.mid(virgule + 1);
    }
    if (d.constructeur == oAgilent) {
        d.connect = cVect;
    } else if (d.constructeur != oNone) {
        const qsizetype p = idn.indexOf(QLatin1String("546"));
        // The two characters read start four places after "546" begins, or at index 3 when there
        // is no "546". For example, "…54600A…" gives "0A", which means cNone; anything else means
        // cConn.
        const QString deux = p >= 0 ? idn.mid(p + 4, 2) : idn.mid(3, 2);
        d.connect = deux == QLatin1String("0A") ? cNone : cConn;
    }
    return d;
}

TSessionInstrument::TSessionInstrument()
    : echange(VoieSerie), sonde_(&TPortSerie::PortPresent)
{
    constructeur = oNone;
    // Each new session becomes the global one; the destructor clears it only while it still points
    // to this session.
    g_session = this;
}

TSessionInstrument::~TSessionInstrument()
{
    if (g_session == this)
        g_session = nullptr;
}

int TSessionInstrument::nombrePortsPresents() const
{
    int n = 0;
    for (int i = 1; i <= PortMap::MaxPort; ++i)
        n += sonde_(i) ? 1 : 0;
    return n;
}

int TSessionInstrument::premierPortPresent() const
{
    for (int i = 1; i <= PortMap::MaxPort; ++i)
        if (sonde_(i))
            return i;
    return 0;
}

void TSessionInstrument::LitRegistre()
{
    auto s = OuvreRegistre();
    reglages.LitRegistre(*s, sonde_);
    VoieSerie.setComNumber(reglages.port);
    VoieSerie.setBaud(reglages.baud);
    VoieSerie.setHWFlowOptions(reglages.avecDTR ? (hwfUseDTR | hwfRequireDSR) : 0);
}

void TSessionInstrument::EcritRegistre()
{
    reglages.port = VoieSerie.ComNumber();
    reglages.baud = VoieSerie.Baud();
    auto s = OuvreRegistre();
    reglages.EcritRegistre(*s, constructeur);
}

QString TSessionInstrument::nomFichierTrace() const
{
    return DossierDonnees + QStringLiteral("ondivar-") + reglages.lettreTrace() + QStringLiteral(".trc");
}

QString TSessionInstrument::nomFichierLog() const
{
    return DossierDonnees + QStringLiteral("ondivar-") + reglages.lettreTrace() + QStringLiteral(".log");
}

void TSessionInstrument::SetTrace(bool on)
{
    if (on)
        VoieSerie.startTrace(nomFichierTrace(), nomFichierLog());
    else
        VoieSerie.dumpTrace();
}

void TSessionInstrument::fermePort()
{
    // Exceptions derived from std::exception are swallowed, so this can be called from error paths
    // and at shutdown without throwing.
    try {
        VoieSerie.setOpen(false);
    } catch (const std::exception &) {
    }
}

bool TSessionInstrument::Detecte()
{
    // A detection asked for while one runs returns false at once. The guard struct below clears
    // the flag on every exit, exceptions included.
    if (detectionEnCours_)
        return false;
    struct TEnCours {
        bool &drapeau;
        explicit TEnCours(bool &d) : drapeau(d) { drapeau = true; }
        ~TEnCours() { drapeau = false; }
    } enCours(detectionEnCours_);
    constructeur = oNone;
    connect = cNone;
    IdentiteScope.clear();
    const int dernier = reglages.dernierConstructeur;
    // A first attempt where the previous run found its instrument, then the others. Each
    // search runs once: a second serial search would only ask "*IDN?" twice more and show
    // its message again (the serial search already asks twice), a second VISA search would
    // find the same nothing.
    bool serie = false, usb = false, visa = false;
    const auto chercheSerie = [&] { if (!serie) { serie = true; RechercheSerie(); } };
    const auto chercheUSB = [&] { if (!usb) { usb = true; RechercheUSB(); } };
    const auto chercheVisa = [&] { if (!visa) { visa = true; RechercheVisa(); } };
    // A saved serial maker (an ordinal up to oRigol, which includes oNone, or oFI) tries serial
    // first. oRigolUSB tries USB first, and the VISA makers try VISA first. A saved value above
    // the last maker matches none of these, so there is no first attempt.
    if (dernier <= int(oRigol) || dernier == int(oFI))
        chercheSerie();
    else if (dernier == int(oRigolUSB))
        chercheUSB();
    else if (dernier == int(oRigolVisa) || dernier == int(oSiglent))
        chercheVisa();
    // After a saved USB or VISA maker the serial line is never searched, so its port is not
    // opened.
    if (constructeur == oNone && dernier != oRigolUSB && dernier != oRigolVisa && dernier != oSiglent)
        chercheSerie();
    if (constructeur == oNone && dernier != oRigolUSB)
        chercheUSB();
    if (constructeur == oNone && dernier != oRigolVisa)
        chercheVisa();
    titre(constructeur != oNone ? QStringLiteral("Acquisition avec ") + IdentiteScope
                                : QStringLiteral("Aucun oscilloscope détecté"));
    return true;
}

void TSessionInstrument::RechercheSerie()
{
    // The configured port is used when present, otherwise the first present one. With none present
    // the search ends silently and constructeur stays as Detecte set it.
    int port = VoieSerie.ComNumber();
    if (!sonde_(port)) {
        const int p = premierPortPresent();
        if (p == 0)
            return;
        port = p;
    }
    const bool trace = reglages.avecTrace;
    // Renumbering can throw when the port was open; the open below raises the real error and
    // reports it.
    try {
        VoieSerie.setComNumber(port);
        reglages.port = port;
    } catch (const EPortError &) {
        // The port was open on another number and reopening failed: handled below on open.
    }
    SetTrace(trace);
    try {
        VoieSerie.setOpen(true);
        aide(QStringLiteral("Recherche de l'oscilloscope par *IDN?"));
        try {
            // A serial error on the first request only empties the identity, so the second request
            // below gets its chance.
            IdentiteScope = QString::fromLatin1(echange.GetIDN());
        } catch (const EserieError &) {
            IdentiteScope.clear();
        }
        if (trace) {
            VoieSerie.AddStringToLog(IdentiteScope);
            VoieSerie.AddStringToLog(QStringLiteral("22/11/2017"));
        }
        bool perdu = false;
        if (IdentiteScope.isEmpty()) {
            aide(QStringLiteral("Nouvelle recherche de l'oscilloscope"));
            try {
                IdentiteScope = QString::fromLatin1(echange.GetIDN());
            } catch (const EserieError &) {
                IdentiteScope.clear();
                perdu = true;
            }
            aide(IdentiteScope);
        }
        TDecision d = DecideIdentite(IdentiteScope);
        // A failure on the second request forces no maker, whatever DecideIdentite made of the
        // cleared identity.
        if (perdu)
            d.constructeur = oNone;
        constructeur = d.constructeur;
        if (constructeur == oGoodWill && trace)
            VoieSerie.AddStringToLog(QStringLiteral("INSTEK"));
        if (constructeur == oGoodWill)
            modeleGDS = d.modeleGDS;
        // The identity shown and saved is the one DecideIdentite shortened.
        IdentiteScope = d.identite;
        aide(IdentiteScope);
        if (constructeur != oNone) {
            connect = d.connect;
            if (constructeur == oRigol)
                echange.EnvoieCommandeSimple(":KEY:LOCK DIS");
            if (trace) {
                VoieSerie.AddStringToLog(NomConstructeur(constructeur));
                if (constructeur == oGoodWill)
                    VoieSerie.AddStringToLog(NomModeleGDS(modeleGDS));
            }
        } else {
            // The command line matches the start of this text to rewrite it, so both must change
            // together.
            const QString msg = QStringLiteral("Oscillo non branché ou non reconnu ; cliquer sur \"Voie série\"");
            Inform(msg);
            fermePort();
            titre(msg);
            if (trace)
                SetTrace(false);
        }
    } catch (const std::runtime_error &e) {
        // The port failed: opening refused, device gone, or a command the line could not carry.
        fermePort();
        constructeur = oNone;
        const QString cap = QStringLiteral("Problème voie série COM%1").arg(port);
        titre(cap);
        QString detail;
        // The detail comes from the exception's own text when it is a port or line error.
        if (auto *pe = dynamic_cast<const EPortError *>(&e))
            detail = pe->texte;
        else if (auto *se = dynamic_cast<const EserieError *>(&e))
            detail = se->texte;
        // A line another program holds: say how to get it back.
        if (dynamic_cast<const EAlreadyOpen *>(&e))
            detail += QStringLiteral("\r\n") + ConseilLigneTenue();
        Inform(detail.isEmpty() ? cap : cap + QStringLiteral("\r\n") + detail);
        if (trace)
            SetTrace(false);
    }
}

QString ConseilLigneTenue()
{
    // The command line replaces this exact text with its own advice, so both must stay identical.
    return QStringLiteral("Fermer cet autre programme, puis cliquer sur \"Test\".");
}

void TSessionInstrument::RechercheUSB()
{
    // With no search object given, this search does nothing and the maker stays oNone.
    if (!rigol_)
        return;
    QString ident;
    if (!rigol_->ouvreUSB(ident))
        return;
    IdentiteScope = ident;
    constructeur = oRigolUSB;
}

void TSessionInstrument::RechercheVisa()
{
    if (!rigol_)
        return;
    QString ident;
    bool siglent = false;
    if (!rigol_->ouvreVisa(ident, siglent))
        return;
    IdentiteScope = ident;
    // The siglent flag from the search chooses between the two VISA makers.
    constructeur = siglent ? oSiglent : oRigolVisa;
}

void TSessionInstrument::appliqueConfiguration(int port, int baud, bool dtr, bool trace)
{
    reglages.avecDTR = dtr;
    reglages.avecTrace = trace;
    VoieSerie.setHWFlowOptions(dtr ? (hwfUseDTR | hwfRequireDSR) : 0);
    try {
        // If reopening on the new number fails, reglages.port below is still updated, so the next
        // detection tries the requested port.
        VoieSerie.setComNumber(port);
    } catch (const EPortError &) {
        // Reopening on the new number failed; the detection that follows reports it.
    }
    reglages.port = port;
    VoieSerie.setBaud(baud);
    reglages.baud = baud;
}

QString TestVoieSerie(TEchange &echange, int port, int baud)
{
    // Closes the line, renumbers it, sets the speed, reopens it and asks "*IDN?" once. It returns
    // the reply or an error text.
    TPortSerie &voie = echange.port();
    QString texte;
    try {
        voie.setOpen(false);
        voie.setComNumber(port);
        voie.setBaud(baud);
        voie.setOpen(true);
        texte = QString::fromLatin1(echange.GetIDN());
    } catch (const EAlreadyOpen &) {
        // This catch comes first so an already-open port gets its own message rather than the
        // general port error.
        texte = QStringLiteral("COM%1 déjà ouvert").arg(port);
    } catch (const EPortError &e) {
        texte = e.texte.isEmpty() ? QStringLiteral("pas de réponse à *IDN?") : e.texte;
    } catch (const std::exception &) {
        texte = QStringLiteral("pas de réponse à *IDN?");
    }
    try {
        // The final close has its own try, so a closing error cannot replace the text already
        // obtained.
        voie.setOpen(false);
    } catch (const std::exception &) {
    }
    return texte;
}

void TSessionInstrument::DetectionLigneDeCommande(int port, int baud, bool trace)
{
    LitRegistre();
    // 0 keeps the saved port or speed. Only true changes the trace setting; false leaves the saved
    // choice.
    if (port)
        VoieSerie.setComNumber(port);
    if (baud)
        VoieSerie.setBaud(baud);
    if (trace)
        reglages.avecTrace = true;
    Detecte();
}

QString TSessionInstrument::FinLigneDeCommande()
{
    QString texte;
    // The file names are returned only when tracing was on; the trace is stopped before the port
    // closes.
    if (reglages.avecTrace) {
        SetTrace(false);
        texte = QStringLiteral("Trace : ") + nomFichierTrace() + QStringLiteral("\nJournal : ") + nomFichierLog();
    }
    fermePort();
    return texte;
}

void TSessionInstrument::SetMode(Tmode acq)
{
    // With no maker the mode is forced to mNone, and the signal is emitted even when the mode did
    // not change.
    AcquisitionEnCours = constructeur != oNone ? acq : mNone;
    emit modeChange(AcquisitionEnCours);
}

TRigol *TSessionInstrument::rigol() const { return Rigol; }

TFormDDE &TSessionInstrument::lienKorvalis()
{
    // The program's own link is preferred. Otherwise one private link is created on the first call
    // and reused afterwards.
    if (TFormDDE *d = FormDDE())
        return *d;   // the program's link, made at start-up
    if (!lienPropre_)
        lienPropre_ = std::make_unique<TFormDDE>(false);
    return *lienPropre_;
}

void TSessionInstrument::rendFacade()
{
    try {
        // The front-panel unlock is sent over serial only while the line is open; the USB and VISA
        // makers go through the search object.
        if (constructeur == oRigol && VoieSerie.Open())
            echange.EnvoieCommandeSimple(":KEY:LOCK DIS");
        else if ((constructeur == oRigolUSB || constructeur == oRigolVisa) && rigol_)
            rigol_->unLock();
    } catch (const std::exception &) {
        // The instrument may be gone; closing goes on.
    }
}

void TSessionInstrument::termine()
{
    // The settings are saved only when estSerie accepts the current maker; otherwise the store
    // keeps what it had.
    if (estSerie(constructeur))
        EcritRegistre();
    fermePort();
}
