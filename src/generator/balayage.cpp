/*
 * Runs a frequency-response sweep. It builds the list of frequencies, and for each one sets the
 * generator, sets the oscilloscope time base, waits for the circuit to settle, measures
 * (re-scaling the channels when needed) and records the point. Free functions compute the
 * frequency list, the settling wait, 1-2-5 rounding and the vendor-specific scale commands.
 * TOscilloBalayage sends those commands through the serial exchange or the Rigol link, depending
 * on the vendor. Balayage::execute drives the generator, oscilloscope, point and view. enCours_
 * blocks a second sweep, and a stop asked through arret_ or arretAcquisition is checked between
 * steps and during the waits, which keep processing events.
 */
#include "generator/balayage.h"

#include "drivers/rigol.h"
#include "link/echange.h"
#include "link/parsenumber.h"
#include "link/portserie.h"
#include "link/ticktimer.h"
#include "measure/unites.h"

#include <QCoreApplication>
#include <QThread>
#include <cmath>

namespace {
// MaxPoints caps the frequency list in both modes. DivisionsVerticales is the screen height used
// for the range commands and for re-scaling.
constexpr int MaxPoints = 10000;
constexpr double DivisionsVerticales = 8.0;
}

// ---- Frequencies -------------------------------------------------------------------------

std::vector<double> FrequencesBalayage(const TParametresBalayage &p, QString &erreur)
{
    std::vector<double> f;
    erreur.clear();
    // NaN, infinite, zero and negative ends are rejected.
    if (!std::isfinite(p.debut) || !std::isfinite(p.fin) || p.debut <= 0 || p.fin <= 0) {
        erreur = QStringLiteral("Fréquences de début et de fin du balayage incorrectes : deux nombres positifs sont attendus");
        return f;
    }
    // Ends that are equal once rounded to 9 decimals count as equal.
    if (ArrondiDecimal(p.debut, 9) == ArrondiDecimal(p.fin, 9)) {
        erreur = QStringLiteral("Les fréquences de début et de fin du balayage sont égales");
        return f;
    }
    if (p.logarithmique) {
        if (p.parDecade < 1 || p.parDecade > 1000) {
            erreur = QStringLiteral("Nombre de points par décade incorrect (de 1 à 1000)");
            return f;
        }
        // For 100 Hz to 10 kHz at 10 per decade, pas is 20; the reverse direction gives -20 and
        // sens -1. The total + 2 test allows for the extra end point.
        const double pas = std::log10(p.fin / p.debut) * p.parDecade;   // signed, in steps
        const double total = std::fabs(pas);
        if (total + 2 > MaxPoints) {
            erreur = QStringLiteral("Balayage de plus de %1 points : réduire le nombre de points par décade").arg(MaxPoints);
            return f;
        }
        // The 1e-6 margin lets 19.9999999 count as 20 steps. From 100 to 150 Hz at 10 per decade,
        // total is 1.761 and nPas is 1, giving 100 and 125.89. The remainder 0.761 is over 0.05,
        // so 150 is appended, making 3 points.
        const int nPas = int(std::floor(total + 1e-6));
        const double sens = pas > 0 ? 1.0 : -1.0;
        for (int k = 0; k <= nPas; ++k)
            f.push_back(ArrondiDecimal(p.debut * std::pow(10.0, sens * k / p.parDecade), 9));
        // An end just past the last step takes its place; one farther off is added.
        if (total - nPas <= 0.05 && nPas > 0)
            f.back() = p.fin;
        else
            f.push_back(p.fin);
    } else {
        if (p.nombrePoints < 2 || p.nombrePoints > MaxPoints) {
            erreur = QStringLiteral("Nombre de points du balayage incorrect (de 2 à %1)").arg(MaxPoints);
            return f;
        }
        // The last point is set to fin exactly. For 100 to 1000 Hz with 4 points, the list is 100,
        // 400, 700, 1000.
        const int n = p.nombrePoints;
        for (int k = 0; k < n - 1; ++k)
            f.push_back(ArrondiDecimal(p.debut + (p.fin - p.debut) * k / (n - 1), 9));
        f.push_back(p.fin);
    }
    return f;
}

double LitFrequenceSaisie(const QString &texte)
{
    // A trailing "Hz" in any letter case is removed, so " 2 kHz " is passed as "2 k"; whatever
    // remains is left to ParseNumber.
    QString t = texte.trimmed();
    if (t.endsWith(QLatin1String("Hz"), Qt::CaseInsensitive))
        t.chop(2);
    return ParseNumber(t);
}

int AttenteStabilisation(double f, int attenteMinMs)
{
    // Three periods in milliseconds, rounded up: 50 Hz gives 60 ms. The result is at least
    // attenteMinMs (a negative minimum counts as 0) and at most 3.6e6 ms. A frequency that is
    // zero, negative or NaN contributes 0.
    const double trois = f > 0 ? std::ceil(3000.0 / f) : 0.0;
    return int(std::min(3.6e6, std::max<double>(std::max(0, attenteMinMs), trois)));
}

// ---- Oscilloscope ------------------------------------------------------------------------

double DivisionsHorizontales(Tconstructeur c)
{
    // Rigol screens have 12 horizontal divisions, Siglent 14, and every other vendor 10.
    switch (c) {
    case oRigol:
    case oRigolUSB:
    case oRigolVisa: return 12.0;
    case oSiglent: return 14.0;
    default: return 10.0;
    }
}

// Returns the smallest of 1, 2 or 5 × 10^k that is not below v, with a relative tolerance of 1e-9,
// rounded to 6 decimals. For 0.0033, the candidates 0.001, 0.002 and 0.005 give 0.005; for 7, the
// candidates 1, 2 and 5 are too small, so the result is 10.
double Valeur125(double v)
{
    if (!std::isfinite(v) || v <= 0)
        return NaN();
    double d = std::pow(10.0, std::floor(std::log10(v)));
    for (int i = 0; i < 3; ++i, d *= 10.0)
        for (double m : {1.0, 2.0, 5.0})
            if (m * d >= v * (1.0 - 1e-9))
                return ArrondiDecimal(m * d, 6);
    return ArrondiDecimal(d, 6);
}

// The time per division at which periodes periods fill the screen: 1 kHz, 10 divisions and 2
// periods give 2e-4 s, already a 1-2-5 value. An invalid input gives NaN, and mesurePoint then
// sends no time-base command.
double BaseDeTempsPour(double f, double divisions, double periodes)
{
    if (!(f > 0) || !(divisions > 0) || !(periodes > 0))
        return NaN();
    return Valeur125(periodes / (f * divisions));
}

static QByteArray nombre(double v) { return FormatNumber(v).toLatin1(); }

QByteArray CommandeBaseDeTemps(Tconstructeur c, double parDivision)
{
    switch (c) {
    case oAgilent:
    // Agilent and Hewlett take the full screen span, so the per-division value is multiplied by
    // their 10 divisions.
    case oHewlett: return ":TIM:RANG " + nombre(parDivision * DivisionsHorizontales(c));
    case oSiglent: return "TDIV " + nombre(parDivision);
    default: return ":TIM:SCAL " + nombre(parDivision);
    }
}

QByteArray CommandeCalibre(Tconstructeur c, int voie, double parDivision)
{
    const QByteArray n = QByteArray::number(voie);
    switch (c) {
    case oAgilent:
    // These vendors likewise take the full vertical range, which is 8 divisions times the
    // per-division value.
    case oHewlett: return ":CHAN" + n + ":RANG " + nombre(parDivision * DivisionsVerticales);
    case oSiglent: return "C" + n + ":VDIV " + nombre(parDivision);
    default: return ":CHAN" + n + ":SCAL " + nombre(parDivision);
    }
}

// Serial vendors go through echange_: the fast command for Agilent and Hewlett, the simple one for
// the others. USB, VISA and Siglent go through rigol_, where a nonzero return from Ecrit means
// success. A missing link, an unknown vendor or a failed write throws EserieError, which execute
// treats as one failed try for the point.
void TOscilloBalayage::commande(const QByteArray &c)
{
    switch (c_) {
    case oAgilent:
    case oHewlett:
        if (!echange_)
            break;
        echange_->EnvoieCommandeRapide(c);
        return;
    case oSefram:
    case oGoodWill:
    case oFI:
    case oRigol:
        if (!echange_)
            break;
        echange_->EnvoieCommandeSimple(c);
        return;
    case oRigolUSB:
    case oRigolVisa:
    case oSiglent:
        if (rigol_ && rigol_->Ecrit(c) != 0)
            return;
        break;
    default:
        break;
    }
    throw EserieError(QStringLiteral("Commande non envoyée à l'oscilloscope : ") + QString::fromLatin1(c));
}

// Checks with *IDN? whether the instrument still answers. On the serial path an EserieError is
// taken as silence. When there is no link to ask, the result is true, so the sweep is not ended on
// that ground.
bool TOscilloBalayage::repond(QString &erreur)
{
    if (estSerie(c_) && echange_) {
        try {
            if (!echange_->GetIDN().trimmed().isEmpty())
                return true;
        } catch (const EserieError &) {
        }
        erreur = QStringLiteral("L'oscilloscope ne répond plus à *IDN?");
        return false;
    }
    if (rigol_ && (c_ == oRigolUSB || c_ == oRigolVisa || c_ == oSiglent)) {
        if (!rigol_->Query("*IDN?").trimmed().isEmpty())
            return true;
        erreur = QStringLiteral("L'oscilloscope ne répond plus à *IDN?");
        return false;
    }
    return true;
}

// ---- The sweep -----------------------------------------------------------------------------

double IPointBalayage::gain() const { return NaN(); }
double IPointBalayage::phase() const { return NaN(); }

void IVueBalayage::pompe()
{
    // Handles pending events for up to 5 ms, which keeps the stop button and repaints working
    // during the waits. It does nothing when no application object exists.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

IVueBalayage &Balayage::vue()
{
    // When no view is set, a shared default view stands in, so callers never need to check for
    // null.
    static IVueBalayage muette;
    return vue_ ? *vue_ : muette;
}

bool Balayage::arretDemande() const
{
    return arret_ || arretAcquisition;
}

// A request of zero or fewer ms skips the loop, and the result is just the stop state. Otherwise
// it returns false as soon as a stop is asked.
bool Balayage::attend(int ms)
{
    const qint64 fin = TickClock::msecs() + ms;
    while (TickClock::msecs() < fin) {
        if (arretDemande())
            return false;
        vue().pompe();
        if (TickClock::msecs() < fin)
            QThread::msleep(1);
    }
    return !arretDemande();
}

bool Balayage::ajusteVertical(bool &change)
{
    change = false;
    const Tconstructeur c = osc_.constructeur();
    // Only channels 1 and 2 with a finite, positive scale are handled. A saturated trace gets 1.5
    // times its scale, rounded up to 1-2-5: 0.2 becomes 0.5. A crest under two divisions is scaled
    // to fill 80 % of the 8 divisions: a 0.5 V crest at 1 V/div gives 0.078, which becomes 0.1
    // V/div. That new scale is kept only if it is smaller.
    for (int n = 1; n <= 2; ++n) {
        TVoieEcran e;
        if (!point_.voieEcran(n, e) || !std::isfinite(e.calibre) || e.calibre <= 0)
            continue;
        double nouveau = e.calibre;
        if (e.saturee)
            nouveau = Valeur125(e.calibre * 1.5);
        else if (std::isfinite(e.crete) && e.crete > 0 && e.crete < e.calibre * DivisionsVerticales / 4) {
            // About 30 to 80 % of the screen.
            nouveau = Valeur125(e.crete / (DivisionsVerticales * 0.8));
            if (!(nouveau < e.calibre))
                nouveau = e.calibre;
        }
        if (std::isfinite(nouveau) && nouveau != e.calibre) {
            osc_.commande(CommandeCalibre(c, n, nouveau));
            change = true;
        }
    }
    return change;
}

bool Balayage::mesurePoint(double f, QString &erreur)
{
    const Tconstructeur c = osc_.constructeur();
    // The point's own division count is used when it gives one; otherwise the vendor's screen
    // width.
    const double div = point_.divisionsEnregistrement() > 0 ? point_.divisionsEnregistrement() : DivisionsHorizontales(c);
    const double base = BaseDeTempsPour(f, div, periodes);
    // The circuit settles while the time base is being set (a command without reply has its
    // own wait): only what is left of the settling time is waited for afterwards.
    const qint64 debut = TickClock::msecs();
    if (std::isfinite(base))
        osc_.commande(CommandeBaseDeTemps(c, base));
    const qint64 passe = TickClock::msecs() - debut;
    // Only the remaining part of the settling time is waited: at 100 Hz the wait is 30 ms, so if
    // the command took 20 ms, 10 ms remain.
    if (!attend(int(std::max<qint64>(0, AttenteStabilisation(f, attenteMinMs_) - passe))))
        return false;
    // Measures, then re-scales and measures again until no scale changes, MaxReglagesVerticaux
    // re-scales have been made, or a stop is asked. The result of the last measurement is
    // returned.
    for (int r = 0;; ++r) {
        const bool mesure = point_.mesure(erreur);
        if (r == MaxReglagesVerticaux || arretDemande())
            return mesure;
        // A reading that failed on a trace off the screen is taken again on a coarser scale.
        bool change = false;
        ajusteVertical(change);
        if (!change)
            return mesure;
        // The new scale shows on the next acquisition.
        if (!attend(std::max(attenteMinMs_, AttenteStabilisation(f, 0))))
            return false;
    }
}

static QString texteFrequence(double f)
{
    return FormatPrefixed(f, QStringLiteral("Hz"));
}

TResultatBalayage Balayage::execute(const TParametresBalayage &p)
{
    TResultatBalayage res;
    if (enCours_) {
        res.erreur = QStringLiteral("Un balayage est déjà en cours");
        return res;
    }
    const std::vector<double> liste = FrequencesBalayage(p, res.erreur);
    if (liste.empty())
        return res;
    enCours_ = true;
    // Fin clears enCours_ on every exit, including an exception. The stop flags are reset so that
    // a stop left over from an earlier run does not end this one.
    struct Fin { bool &b; ~Fin() { b = false; } } fin{enCours_};
    arret_ = false;
    arretAcquisition = false;
    attenteMinMs_ = std::max(0, p.attenteMinMs);
    const int n = int(liste.size());
    res.frequences = n;
    int echecsDeSuite = 0;

    for (int k = 0; k < n; ++k) {
        if (arretDemande()) {
            res.arrete = true;
            break;
        }
        const double f = liste[size_t(k)];
        vue().progression(k + 1, n, f);
        QString e;
        // A generator that cannot be set ends the sweep with its own message.
        if (!gen_.regleFrequence(f, e)) {
            res.erreur = e;
            break;
        }
        bool ok = false;
        bool fatal = false;
        // Each point gets at most two tries. EserieError and other std::exception count as one
        // failed try; EPortError ends the whole sweep.
        for (int essai = 0; essai < 2 && !ok; ++essai) {
            if (arretDemande())
                break;
            try {
                ok = mesurePoint(f, e);
            } catch (const EserieError &x) {
                e = x.message();
                ok = false;
            } catch (const EPortError &x) {
                // The oscilloscope's line went away: no point can be measured any more.
                res.erreur = x.texte;
                fatal = true;
                break;
            } catch (const std::exception &x) {
                // A calculation that could not be made (an angle of 0 + j0...): this point only.
                e = QString::fromLocal8Bit(x.what());
                ok = false;
            }
        }
        if (fatal)
            break;
        // A measured point is recorded before the stop check, so it is kept even when a stop came
        // during its measurement.
        if (ok) {
            point_.enregistre();
            ++res.points;
            vue().point(k + 1, f, point_.gain(), point_.phase());
        }
        if (arretDemande()) {
            res.arrete = true;
            break;
        }
        if (!ok) {
            res.ignorees << f;
            vue().etat(QStringLiteral("Point à %1 ignoré : %2").arg(texteFrequence(f),
                                                                    e.isEmpty() ? QStringLiteral("mesure impossible") : e));
            // Two points in a row lost: a silent oscilloscope ends the sweep rather than
            // costing every remaining point its time-outs.
            QString muet;
            // The check runs only from the second failure in a row, so k - 1 is a valid index.
            // Because the counter is reset only by a success, every later failure asks the
            // oscilloscope again.
            if (++echecsDeSuite >= 2 && !osc_.repond(muet)) {
                res.erreur = QStringLiteral("%1 (points à %2 et %3 non mesurés)")
                                 .arg(muet, texteFrequence(liste[size_t(k - 1)]), texteFrequence(f));
                break;
            }
        } else {
            echecsDeSuite = 0;
        }
    }

    // The summary ends, for example, with "(1 point enregistré)" or "(3 points enregistrés)",
    // followed by the frequencies that were skipped.
    QString bilan;
    if (!res.erreur.isEmpty())
        bilan = QStringLiteral("Balayage interrompu : %1").arg(res.erreur);
    else if (res.arrete)
        bilan = QStringLiteral("Balayage arrêté");
    else
        bilan = QStringLiteral("Balayage terminé");
    bilan += QStringLiteral(" (%1 point%2 enregistré%2)").arg(res.points).arg(res.points > 1 ? QStringLiteral("s") : QString());
    if (!res.ignorees.isEmpty()) {
        QStringList fs;
        for (double f : std::as_const(res.ignorees))
            fs << texteFrequence(f);
        bilan += QStringLiteral(" ; points ignorés : ") + fs.join(QStringLiteral(", "));
    }
    vue().etat(bilan);
    return res;
}
