/*
 * Runs the multimeter window's reading cycle against the instrument. TInstrumentMesure puts the
 * serial exchange and the Rigol driver behind one interface and turns port errors into
 * EserieError. TMultimetre::LectureVoies reads the time base and the scale of each input used,
 * then each row through litVoie with the maker's own commands. It widens the axes to fit the new
 * values and records the point when asked. enCycle_ refuses a nested cycle, and a Stop pressed
 * mid-cycle defers its "*RST" to finDeCycle through resetEnAttente_. MajActions derives the action
 * states and the continuous-update timer from NbrePoints, MesureCB and AcqAutoCB, and all view
 * calls go through vue(), which is a silent view when none is given.
 */
#include "multimeter/cycle.h"

#include "drivers/rigol.h"
#include "link/echange.h"
#include "link/parsenumber.h"
#include "link/portserie.h"
#include "multimeter/voiesmult.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <cmath>

namespace {

// These makers go through the Rigol driver; the serial Rigol (oRigol) uses the exchange.
bool viaRigol(Tconstructeur c) { return c == oRigolUSB || c == oRigolVisa || c == oSiglent; }

QByteArray nombre(int n) { return QByteArray::number(n); }

// A port that is closed or lost speaks as the link does: the cycle handles link errors only.
template <class F>
auto parLaLiaison(F &&f)
{
    // The return type follows f's, so the same wrapper serves lambdas that return a value and
    // lambdas that return nothing.
    try {
        return f();
    } catch (const EPortError &e) {
        throw EserieError(e.texte);
    }
}

} // namespace

// ---- The instrument through the exchange and the Rigol driver ----------------

void TInstrumentMesure::videEntree()
{
    // Discards unread bytes, so a late reply from an earlier exchange is not taken as the next
    // answer.
    if (echange_)
        parLaLiaison([&] { echange_->port().FlushInBuffer(); });
}

double TInstrumentMesure::GetFloat(const QByteArray &commande)
{
    // The measurement replies of some makers carry their unit. A reply that does not come,
    // or that is no number, ends the cycle with its cause: only the instrument's own
    // "cannot measure" (9.9E+37) is a reading without a value.
    if (!echange_)
        return NaN();
    const QByteArray rep = parLaLiaison([&] { return echange_->GetString(commande); });
    const double v = LitNombreUnite(rep);
    // The instrument's out-of-range reply passes as NaN: litVoie's caller then flags only that
    // row. Any other unparsable reply throws and ends the whole cycle.
    if (std::isnan(v) && !EstHorsMesure(rep))
        throw EserieError(MessageReponse(commande, rep));
    return v;
}

QByteArray TInstrumentMesure::GetString(const QByteArray &commande)
{
    // Without an exchange this throws instead of returning empty, so the caller sees the failure.
    if (!echange_)
        throw EserieError(QStringLiteral("Pas de réponse à : ") + QString::fromLatin1(commande));
    return parLaLiaison([&] { return echange_->GetString(commande); });
}

void TInstrumentMesure::EnvoieCommandeSimple(const QByteArray &commande)
{
    if (echange_)
        parLaLiaison([&] { echange_->EnvoieCommandeSimple(commande); });
}

void TInstrumentMesure::EnvoieCommandeRapide(const QByteArray &commande)
{
    // As with a missing reply, the absence of an exchange ends the cycle through the link error
    // path.
    if (!echange_)
        throw EserieError(QStringLiteral("Pas de réponse à ") + QString::fromLatin1(commande)
                          + QStringLiteral(" au bout de 2 secondes"));
    parLaLiaison([&] { echange_->EnvoieCommandeRapide(commande); });
}

double TInstrumentMesure::QueryFloat(const QByteArray &commande)
{
    // Without a driver, these calls give NaN or do nothing, except QueryWave, which throws.
    return rigol_ ? rigol_->QueryFloat(commande) : NaN();
}

double TInstrumentMesure::QueryFloatSiglent(const QByteArray &commande)
{
    return rigol_ ? rigol_->QueryFloatSiglent(commande) : NaN();
}

void TInstrumentMesure::Ecrit(const QByteArray &commande)
{
    if (rigol_)
        rigol_->Ecrit(commande);
}

void TInstrumentMesure::QueryWave(int voie)
{
    if (!rigol_)
        throw EserieError(QStringLiteral("Oscilloscope non connecté"));
    rigol_->QueryWave(voie);
}

double TInstrumentMesure::phase() { return rigol_ ? rigol_->phase() : NaN(); }

void TInstrumentMesure::unLock()
{
    if (rigol_)
        rigol_->unLock();
}

// A negative delay is taken as 0. The thread blocks, and no events are processed during the wait.
void TInstrumentMesure::pause(int ms) { QThread::msleep(ulong(std::max(ms, 0))); }

// ---- View --------------------------------------------------------------------

void IVueMultimetre::pompe() { QCoreApplication::processEvents(); }

namespace {
// One static base-class view with its default behaviour, shared by every multimeter without a
// view.
IVueMultimetre &vueMuette()
{
    static IVueMultimetre v;
    return v;
}
} // namespace

// ---- The cycle ---------------------------------------------------------------

TMultimetre::TMultimetre(IInstrumentMesure &instrument, IVueMultimetre *vue) : instrument_(instrument), vue_(vue)
{
    // The target view is looked up when called, so a later setVue, as in a sweep, redirects the
    // graph's refusal reasons.
    Graphe.PanelErreurLect = [this](const QString &texte) { this->vue().erreurLecture(true, texte); };
    ChargeVoiesParDefaut();
}

IVueMultimetre &TMultimetre::vue() { return vue_ ? *vue_ : vueMuette(); }

void TMultimetre::ChargeVoiesParDefaut()
{
    // Rows 0..4 take the default measurements from TableMesures, in order.
    for (size_t i = 0; i <= 4; ++i)
        Graphe.voie[i].AppliqueMesure(TableMesures[i]);
    Graphe.voie[VoieAbscisse].AxeLog = true;
    Graphe.DerniereVoie = 3;   // rows 1..3 are active, row 4 is not
}

void TMultimetre::setTimer(bool actif)
{
    timerActif = actif;
    // The view is always told, even when the state is unchanged.
    vue().minuterie(actif, IntervalleMs);
}

void TMultimetre::cocheMesure(bool coche)
{
    // No view call when the state does not change.
    if (MesureCB == coche)
        return;
    MesureCB = coche;
    vue().mesureCoche(coche);
}

void TMultimetre::majEtatActions() { vue().actions(etatActions); }

double TMultimetre::phaseDesFormes()
{
    // Both waveforms are fetched 100 ms apart, then the driver computes the phase from them.
    instrument_.QueryWave(1);
    instrument_.pause(100);
    instrument_.QueryWave(2);
    return instrument_.phase();
}

// Maps a measurement to its PAVA parameter name, for example VRMS to RMS. An unknown command, PHAS
// included, gives an empty result, which litVoie reports as its reason.
QByteArray ParametreSiglent(const QByteArray &commande)
{
    static const struct {
        const char *commande, *parametre;
    } table[] = {{"FREQ", "FREQ"}, {"PER", "PER"}, {"RIS", "RISE"}, {"DUTY", "DUTY"},
                 {"VAV", "MEAN"}, {"VPP", "PKPK"}, {"VAMP", "AMPL"}, {"VRMS", "RMS"}};
    for (const auto &l : table)
        if (commande == l.commande)
            return l.parametre;
    return {};
}

// A known impossibility returns NaN with raison set; link failures throw.
double TMultimetre::litVoie(const Tvoie &v, QString &raison)
{
    const int n = v.NumVoie;
    const bool phase = v.Command == "PHAS";
    switch (constructeur) {
    case oRigol:
        // The serial Rigol measures no phase, and its waveforms are not read here.
        if (phase) {
            raison = QStringLiteral("Phase non mesurable avec un RIGOL sur la voie série : désactiver la voie ") + v.Nom;
            return NaN();
        }
        // For example, VRMS on input 1 sends ":MEAS:VRMS? CHAN1".
        return instrument_.GetFloat(":MEAS:" + v.Command + "? CHAN" + nombre(n));
    case oRigolUSB:
    case oRigolVisa:
        if (phase)
            return phaseDesFormes();
        return instrument_.QueryFloat(":MEAS:" + v.Command + "? CHAN" + nombre(n));
    case oSiglent: {
        if (phase)
            return phaseDesFormes();
        const QByteArray parametre = ParametreSiglent(v.Command);
        if (parametre.isEmpty()) {
            raison = QStringLiteral("Mesure ") + QString::fromLatin1(v.Command)
                     + QStringLiteral(" inconnue de l'oscilloscope SIGLENT");
            return NaN();
        }
        // For example, VPP on input 2 sends "C2:PAVA? PKPK".
        return instrument_.QueryFloatSiglent("C" + nombre(n) + ":PAVA? " + parametre);
    }
    case oGoodWill:
        // The instrument answers the source it takes ("CH1"): the reply is not a number.
        if (phase)
            instrument_.GetString(":MEAS:SOURce2 CH" + nombre(3 - n));
        instrument_.GetString(":MEAS:SOURce1 CH" + nombre(n));
        return instrument_.GetFloat(":MEAS:" + v.commandGDS + "?");
    default:
        // For example, VRMS on input 1 sends ":MEAS:SOUR CHAN1;VRMS?".
        return instrument_.GetFloat(":MEAS:SOUR CHAN" + nombre(n) + ";" + v.Command + "?");
    }
}

// Raises maxi, and on the abscissa row lowers mini, to bounds built from the value's leading
// digit. Taking e as the floor of log10, 450 gives e 2, dix 100, d 4 and maxi 500. 0.034 gives e
// -2, dix 100, d 3, maxi 0.04 and mini 0.03.
void TMultimetre::elargit()
{
    bool change = false;
    for (int i = 0; i <= std::clamp(Graphe.DerniereVoie, 0, 4); ++i) {
        Tvoie &v = Graphe.voie[size_t(i)];
        const double a = std::fabs(v.valeurCourante);
        // Nothing to widen for a zero (no logarithm) or a non-finite value.
        if (!(a > 0) || !std::isfinite(a))
            continue;
        // Leading digit d and its power of ten p. Below 1, p is taken as 1 / 10^-e so that
        // 0.3 gives the digit 3 and the bound 0.3 (not 2 and 0.2 from 0.3 / 0.1).
        const double e = FloorValue(std::log10(a));
        const double dix = std::pow(10.0, std::fabs(e));
        const auto fois = [&](double k) { return e < 0 ? k / dix : k * dix; };
        // The clamp keeps d a digit when rounding near a power of ten would give 0 or 10.
        const double d = std::clamp(std::trunc(e < 0 ? a * dix : a / dix), 1.0, 9.0);
        bool voieChange = false;
        if (a > v.maxi) {
            v.maxi = fois(d + 1);
            voieChange = true;
        }
        if (i == VoieAbscisse && a < v.mini) {
            v.mini = fois(d);
            voieChange = true;
        }
        if (!voieChange)
            continue;
        change = true;
        QString titre = QStringLiteral("CH") + QString::number(v.NumVoie) + QLatin1Char(' ');
        // The abscissa title shows its range. The others show the significance, + or ± depending
        // on Positive, and maxi.
        if (i == VoieAbscisse)
            titre += v.StrValeur(v.mini) + QStringLiteral("..") + v.StrValeur(v.maxi);
        else
            titre += v.Signif + (v.Positive ? QStringLiteral(" +") : QStringLiteral(" \u00B1")) + v.StrValeur(v.maxi);
        vue().titreVoie(i, titre);
    }
    // The view is repainted once for all widened rows.
    if (change) {
        aRepeindre = true;
        vue().repeint(false);
    }
}

// Every cycle path ends here. The front panel is unlocked for each maker that can lock it, then
// the actions are recomputed and the timer rearmed only under continuous update.
void TMultimetre::finDeCycle()
{
    // Stop was pressed during the cycle: its "*RST" now that the cycle's exchanges are over,
    // before the front panel is given back.
    if (resetEnAttente_) {
        resetEnAttente_ = false;
        envoieReset();
    }
    switch (constructeur) {
    case oRigol: instrument_.EnvoieCommandeSimple(":KEY:LOCK DIS"); break;
    case oRigolUSB:
    case oRigolVisa:
    case oSiglent: instrument_.unLock(); break;
    default: break;
    }
    MajActions();
    setTimer(MesureCB);
}

void TMultimetre::LectureVoies()
{
    // A cycle started from an event handled inside a running one (a space typed right after
    // unchecking MesureCB) would mix two exchanges: it is refused.
    if (enCycle_)
        return;
    enCycle_ = true;
    struct Fin {
        bool &drapeau;
        ~Fin() { drapeau = false; }
    } fin{enCycle_};
    try {
        // 1, 2
        arretAcquisition = false;
        for (int n = 0; n <= 4; ++n)
            vue().panneau(n, QString());
        const int derniere = std::clamp(Graphe.DerniereVoie, 0, 4);
        // Marks the inputs 1..4 that any row reads, so only their scales are queried.
        std::array<bool, 5> entrees{};
        for (int i = 0; i <= derniere; ++i) {
            const int n = Graphe.voie[size_t(i)].NumVoie;
            if (n >= 1 && n <= 4)
                entrees[size_t(n)] = true;
        }
        // 3
        setTimer(false);
        vue().erreurLecture(false, QString());
        // Outside continuous update, the record action is disabled while the reading runs.
        if (!MesureCB) {
            etatActions.enregistre = false;
            majEtatActions();
        }
        // 4, 5
        if (!viaRigol(constructeur))
            instrument_.videEntree();
        switch (constructeur) {
        case oRigol: baseDeTemps = instrument_.GetFloat(":TIM:SCAL?"); break;
        case oRigolUSB:
        case oRigolVisa: baseDeTemps = instrument_.QueryFloat(":TIM:SCAL?"); break;
        case oSiglent: baseDeTemps = instrument_.QueryFloatSiglent("TDIV?"); break;
        // The other makers answer :RANG?, a full-screen range; this is why voieEcran divides their
        // scale by 8.
        default: baseDeTemps = instrument_.GetFloat(":TIM:RANG?"); break;
        }
        for (int n = 1; n <= 4; ++n) {
            if (!entrees[size_t(n)])
                continue;
            switch (constructeur) {
            case oRigol: calibreVoie[size_t(n)] = instrument_.GetFloat(":CHAN" + nombre(n) + ":SCAL?"); break;
            case oRigolUSB:
            case oRigolVisa: calibreVoie[size_t(n)] = instrument_.QueryFloat(":CHAN" + nombre(n) + ":SCAL?"); break;
            case oSiglent: calibreVoie[size_t(n)] = instrument_.QueryFloatSiglent("C" + nombre(n) + ":VDIV?"); break;
            default: calibreVoie[size_t(n)] = instrument_.GetFloat(":CHAN" + nombre(n) + ":RANG?"); break;
            }
        }
        // 6
        vue().pompe();
        if (arretAcquisition) {
            finDeCycle();
            return;
        }
        // 7
        Graphe.ErreurLectureGlb = false;
        for (int i = 0; i <= derniere; ++i) {
            Tvoie &v = Graphe.voie[size_t(i)];
            // The previous reading is kept for the stability comparison.
            v.oldValeur = v.valeurCourante;
            vue().hintVoie(i, QString());
            QString raison;
            v.valeurCourante = litVoie(v, raison);
            v.erreurLecture = std::isnan(v.valeurCourante);
            Graphe.ErreurLectureGlb = Graphe.ErreurLectureGlb || v.erreurLecture;
            if (v.erreurLecture) {
                // A failed row keeps its previous value. The break leaves the later rows unread in
                // this cycle.
                v.valeurCourante = v.oldValeur;
                vue().labelVoie(i, v.Nom + QStringLiteral("=???"));
                int panneau = 0;
                QString texte;
                if (!raison.isEmpty()) {
                    texte = raison;
                } else if (v.Unite == QStringLiteral("\u00B0") || v.Unite == QLatin1String("Hz") || v.Unite == QLatin1String("s")) {
                    texte = QStringLiteral("Moins de deux périodes ?");
                } else {
                    panneau = std::clamp(int(v.NumVoie), 0, 4);
                    texte = QStringLiteral("CH") + QString::number(v.NumVoie) + QStringLiteral(" saturée ?");
                }
                vue().panneau(panneau, texte);
                vue().hintVoie(i, texte);
                break;
            }
            v.SetPhase();
            vue().labelVoie(i, v.Nom + QLatin1Char('=') + v.StrValeur(v.valeurCourante));
            if (!MesureCB)
                v.oldValeur = v.valeurCourante;
            vue().pompe();
            if (arretAcquisition) {
                finDeCycle();
                return;
            }
        }
        // 8
        if (Graphe.ErreurLectureGlb) {
            vue().panneau(4, QStringLiteral("Erreur sur une mesure => point non acquis"));
            vue().erreurVisible(true);
            etatActions.stop = true;
            majEtatActions();
            if (MesureCB)
                vue().repeint(true);
            finDeCycle();
            return;
        }
        // 9
        Graphe.voie[VoieTemps].valeurCourante = ElapsedSeconds(DebutAcquisition);
        frequenceCourante = Graphe.voie[VoieAbscisse].valeurCourante;
        for (int i = 0; i <= derniere; ++i)
            Graphe.voie[size_t(i)].SetIncertitude();
        // 10
        elargit();
        // 11
        vue().erreurVisible(false);
        etatActions.stop = false;
        majEtatActions();
        if (MesureCB)
            vue().dessine([this] { Graphe.AfficheCurseur(); });
        // Recorded in automatic acquisition, or for a one-off reading with MesureCB unchecked,
        // while there is room.
        if ((Graphe.acqAutoEnCours || !MesureCB) && Graphe.NbrePoints < NbrePointsMax)
            vue().dessine([this] { Graphe.EnregistrePointCourant(); });
    } catch (const EserieError &e) {
        Graphe.ErreurLectureGlb = true;
        if (MesureCB)
            vue().repeint(true);
        vue().panneau(4, QStringLiteral("Arrêt après attente d'une seconde : ") + e.message());
        cocheMesure(false);
        vue().erreurVisible(true);
        etatActions.stop = true;
        // The front panel is given back even so.
        try {
            finDeCycle();
        } catch (const EserieError &) {
            MajActions();
            setTimer(false);
        }
        return;
    }
    // 12
    finDeCycle();
}

// The timer is off before the reading, and finDeCycle rearms it only while MesureCB is checked.
void TMultimetre::TimerTimer()
{
    setTimer(false);
    LectureVoies();
}

// Without continuous update, the record action runs a reading, which records itself. With it, the
// value already shown is recorded.
void TMultimetre::EnregistreExec()
{
    if (!MesureCB) {
        LectureVoies();
        return;
    }
    vue().dessine([this] { Graphe.EnregistrePointCourant(); });
    MajActions();
    vue().focusEnregistre();
}

// The space key acts only while the record action is enabled.
bool TMultimetre::ToucheEspace()
{
    if (!etatActions.enregistre)
        return false;
    EnregistreExec();
    return true;
}

bool TMultimetre::FormShortCut(int touche)
{
    if (touche != Qt::Key_F8)
        return false;
    vue().acqAutoVisible();
    return true;
}

void TMultimetre::StartBtnClick()
{
    Graphe.acqAutoEnCours = true;
    // Sets the origin of the time row's values.
    DebutAcquisition = MarqueTemps();
    etatActions.startVisible = false;
    etatActions.stopVisible = true;
    majEtatActions();
}

void TMultimetre::StopBtnClick()
{
    Graphe.acqAutoEnCours = false;
    etatActions.startVisible = true;
    etatActions.stopVisible = false;
    majEtatActions();
}

void TMultimetre::StopActionExec()
{
    // A running cycle sees this at its next pump and ends.
    arretAcquisition = true;
    // The continuous update and the automatic acquisition end: unchecking AcqAutoCB keeps
    // MajActions from checking MesureCB again, and no timer stays armed.
    Graphe.acqAutoEnCours = false;
    if (AcqAutoCB) {
        AcqAutoCB = false;
        vue().acqAutoCoche(false);
    }
    cocheMesure(false);
    setTimer(false);
    etatActions.stop = false;
    etatActions.startVisible = false;
    etatActions.stopVisible = false;
    majEtatActions();
    if (enCycle_) {
        // Pressed while the cycle waits for a reply: "*RST" follows the cycle's end.
        resetEnAttente_ = true;
        return;
    }
    envoieReset();
    // A check of MesureCB made while "*RST" waited starts the continuous update now.
    MajActions();
}

// The flag is restored to its previous value, so a reset sent from finDeCycle inside a cycle
// leaves enCycle_ true until that cycle's own guard clears it.
void TMultimetre::envoieReset()
{
    // No cycle starts while "*RST" waits for its completion.
    const bool avant = enCycle_;
    enCycle_ = true;
    struct Fin {
        bool &drapeau;
        bool avant;
        ~Fin() { drapeau = avant; }
    } fin{enCycle_, avant};
    try {
        // The instruments behind the Rigol driver have no serial link to wait on.
        if (viaRigol(constructeur))
            instrument_.Ecrit("*RST");
        else
            instrument_.EnvoieCommandeRapide("*RST");
    } catch (const EserieError &e) {
        vue().message(e.message());
    }
}

void TMultimetre::setMesureCB(bool coche)
{
    cocheMesure(coche);
    MesureCBClick();
}

void TMultimetre::setAcqAutoCB(bool coche)
{
    AcqAutoCB = coche;
    MesureCBClick();
}

void TMultimetre::MesureCBClick()
{
    // This stops a running cycle at its next check, so the new setting takes effect on the next
    // cycle.
    arretAcquisition = true;
    MajActions();
    vue().focusEnregistre();
}

// With 4 points, korvalis is enabled (more than 3). At NbrePointsMax, record is disabled and the
// timer stays off.
void TMultimetre::MajActions()
{
    const int n = Graphe.NbrePoints;
    etatActions.enregistre = n < NbrePointsMax;
    etatActions.undo = n > 0;
    etatActions.reset = n > 0;
    etatActions.korvalis = n > 3;
    setTimer(MesureCB && n < NbrePointsMax);
    // Unchecking AcqAutoCB ends the acquisition. Checking it forces MesureCB on and rearms the
    // timer while there is room.
    if (!AcqAutoCB)
        Graphe.acqAutoEnCours = false;
    else if (!MesureCB) {
        // Checking MesureCB is a click on it.
        cocheMesure(true);
        arretAcquisition = true;
        setTimer(n < NbrePointsMax);
    }
    etatActions.startVisible = AcqAutoCB && !Graphe.acqAutoEnCours;
    etatActions.stopVisible = AcqAutoCB && Graphe.acqAutoEnCours;
    majEtatActions();
}

void TMultimetre::VerifieSondes()
{
    try {
        // Only Agilent and HP are checked, on inputs 1 and 2; any other maker returns at once.
        for (int i = 1; i <= 2; ++i) {
            const QString voie = QStringLiteral("Vérifier coeff. de sonde (PROB) ");
            if (constructeur == oAgilent) {
                const double k = instrument_.GetFloat(":CHAN" + nombre(i) + ":PROB?");
                if (std::isnan(k))
                    return;   // no answer: the check ends
                // Rounding lets a factor read as 0.99 count as 1, while 10 gives a warning.
                if (std::nearbyint(k) != 1)
                    vue().message(voie + QStringLiteral("sur voie") + QString::number(i));
            } else if (constructeur == oHewlett) {
                const QByteArray r = instrument_.GetString(":CHAN" + nombre(i) + ":PROB?");
                if (r != "X1")
                    vue().message(voie + QString::fromLatin1(r) + QStringLiteral(" sur voie") + QString::number(i));
            } else {
                return;
            }
        }
    } catch (const std::exception &) {
        // Any failure ends the check silently.
    }
}

bool TMultimetre::EcarteVoiesNonMesurables()
{
    // This acts only on a serial Rigol whose graph holds no point yet.
    if (constructeur != oRigol || Graphe.NbrePoints > 0)
        return false;
    QStringList phases;
    int autres = 0;
    for (size_t i = 1; i <= 4; ++i) {
        const Tvoie &v = Graphe.voie[i];
        if (v.Active && v.Command == "PHAS")
            phases << v.Nom;
        else if (v.Active)
            ++autres;
    }
    // A phase channel alone stays: each reading then says why it fails.
    if (phases.isEmpty() || autres == 0)
        return false;
    // For example, with a PHAS row and a VRMS row active, the PHAS row is deactivated and named in
    // the message.
    for (size_t i = 1; i <= 4; ++i)
        if (Graphe.voie[i].Command == "PHAS")
            Graphe.voie[i].Active = false;
    ::MajVoies(Graphe);
    vue().message(QStringLiteral("Phase non mesurable avec un RIGOL sur la voie série : voie ")
                  + phases.join(QStringLiteral(", ")) + QStringLiteral(" désactivée"));
    return true;
}
