/*
 * Reads both channels through the Rigol driver into a TResultatLectureRigol, and turns the
 * driver's samples into a record for the transfer page and the saves. litVoies does the queries
 * and throws at the first failure. litEnCapturant turns that throw into the result's error text.
 * LitRigol and LectureRigol wrap it: the first reports to a view and gives the front panel back,
 * the second only returns the text. EnregistrementRigol reads the driver's values lazily, so the
 * save functions see whatever the driver holds when they run.
 */
#include "scope/lecturerigol.h"

#include "drivers/rigol.h"
#include "export/page.h"
#include "export/sauvegarde.h"
#include "link/echange.h"
#include "link/ticktimer.h"

#include <QFileInfo>

int TResultatLectureRigol::nbreLusValides() const
{
    // No channel failed. With no error, or with samples on either channel, the driver's count
    // holds; otherwise nothing does.
    if (voieEchouee == 0)
        return erreur.isEmpty() || nbreLus[1] > 0 || nbreLus[2] > 0 ? NbrePointsLu : 0;
    // CH2 failed while CH1 was displayed: CH1's own count holds, e.g. 1024, even if the driver now
    // holds CH2's partial count. A CH1 failure, or a CH2 failure with CH1 off, gives 0.
    if (voieEchouee == 2 && actif[1])
        return nbreLus[1];
    return 0;
}

namespace {

// The read proper: fills r, throws on the first failure.
void litVoies(TRigol &rigol, IVueLectureRigol *vue, TResultatLectureRigol &r)
{
    bool xy = false;
    if (!rigol.dialecteSiglent()) {
        // Not every Rigol knows ":TIM:FORM?": no reply reads as YT, unless the link has gone.
        const QByteArray forme = rigol.Query(":TIM:FORM?");
        if (forme.isEmpty())
            rigol.verifieLiaison();
        xy = forme.contains("XY");
        if (rigol.QueryExige(":TIM:MODE?").contains("DEL"))
            throw EserieError(QStringLiteral("Acquisition impossible en mode delayed"));
        if (xy) {
            rigol.Ecrit(":TIM:FORM YT");
            rigol.waitOPC();
            if (vue)
                vue->message(QStringLiteral("Vérifier la non saturation des voies"));
        }
        rigol.litBaseDeTemps();
    }
    for (int v = 1; v <= 2; ++v) {
        // voieEchouee names the channel only while its waveform query runs, so a throw from
        // QueryWave leaves it set to v. A throw from any later step leaves it at 0.
        r.voieEchouee = v;
        rigol.QueryWave(v);
        r.voieEchouee = 0;
        // Whether a channel is displayed is read only after its waveform query. Its count is kept
        // only when it is active.
        r.actif[v] = rigol.getActive(v);
        if (r.actif[v])
            r.nbreLus[v] = rigol.NbrePointsRigol;
        // One capture: both channels hold as many samples, or one of them is not what was sent.
        if (v == 2 && r.actif[1] && r.actif[2] && r.nbreLus[1] != r.nbreLus[2]) {
            // Which one is right cannot be told, and CH2's read has set the time step.
            r.voieEchouee = 2;
            // Both counts are cleared, so nbreLusValides gives 0 for CH1 as well.
            r.nbreLus[1] = r.nbreLus[2] = 0;
            throw EserieError(QStringLiteral("Les voies CH1 et CH2 n'ont pas le même nombre d'échantillons "
                                             "(%1 et %2) : lecture refusée")
                                  .arg(r.nbreLus[1]).arg(r.nbreLus[2]));
        }
        // The view is told after each channel, so CH1's box shows before CH2 is read.
        if (vue)
            vue->voiesActives(r.actif[1], r.actif[2]);
        DelayTicks(2, true);   // about 100 ms between the channels
    }
    // Puts back the XY form switched off above, once both channels have been read without a throw.
    if (xy) {
        rigol.Ecrit(":TIM:FORM XY");
        rigol.waitOPC();
    }
}

bool litEnCapturant(TRigol &rigol, IVueLectureRigol *vue, TResultatLectureRigol &r)
{
    // Returns true only when litVoies ends normally. EserieError is caught first, so its own text
    // is kept. An empty text is replaced by the general message.
    try {
        litVoies(rigol, vue, r);
        return true;
    } catch (const EserieError &e) {
        r.erreur = e.texte;
    } catch (const std::exception &e) {
        r.erreur = QString::fromUtf8(e.what());
    }
    if (r.erreur.isEmpty())
        r.erreur = QStringLiteral("Lecture de l'oscilloscope impossible");
    return false;
}

// Shows nothing but keeps the channels, for LectureRigol.
class TVueAnnonce : public IVueLectureRigol {
public:
    explicit TVueAnnonce(const std::function<void(const QString &)> &annonce) : annonce_(annonce) {}
    void message(const QString &texte) override
    {
        if (annonce_)
            annonce_(texte);
    }
    void voiesActives(bool, bool) override {}

private:
    // Holds a reference to the caller's function, not a copy: the view must not outlive the
    // function it was built from, as in LectureRigol.
    const std::function<void(const QString &)> &annonce_;
};

} // namespace

TResultatLectureRigol LitRigol(TRigol &rigol, IVueLectureRigol *vue)
{
    TResultatLectureRigol r;
    // Only the two channels are cleared; actif[0], the time, keeps its default true.
    r.actif[1] = r.actif[2] = false;
    if (vue)
        vue->voiesActives(false, false);
    if (!litEnCapturant(rigol, vue, r) && vue)
        vue->message(r.erreur);
    if (vue)
        vue->voiesActives(r.actif[1], r.actif[2]);
    try {
        // The front panel is given back even after a failed read. An exception here is dropped so
        // that the result still returns.
        rigol.unLock();
    } catch (const std::exception &) {
        // The instrument may be gone; the read has said so already.
    }
    // Taken even after a failure, so it may be a partial channel's count; nbreLusValides makes the
    // choice.
    r.NbrePointsLu = rigol.NbrePointsRigol;
    return r;
}

QString LectureRigol(TRigol &rigol, const std::function<void(const QString &)> &annonce, bool &actif1, bool &actif2)
{
    TResultatLectureRigol r;
    r.actif[1] = r.actif[2] = false;
    TVueAnnonce vue(annonce);
    litEnCapturant(rigol, &vue, r);
    actif1 = r.actif[1];
    actif2 = r.actif[2];
    return r.erreur;
}

TEnregistrement EnregistrementRigol(const TRigol &rigol, int nbreLus, const QString &nom1, const QString &signif1,
                                    const QString &nom2, const QString &signif2, int sansVoie)
{
    TEnregistrement e;
    // A count outside the driver's capacity is clamped, e.g. -5 gives 0.
    e.nbreLus = qBound(0, nbreLus, TRigol::NbreMaxOctets);
    const TRigol *r = &rigol;
    // The lambdas keep a pointer to the driver and read it at each call. The driver must outlive
    // the record, and a later read changes what the record gives.
    e.temps = [r](int i) { return r->getValeurStr(0, i); };
    for (int v = 1; v <= 2; ++v) {
        if (!rigol.getActive(v) || v == sansVoie)
            continue;
        TVoieEnregistree ve;
        ve.numero = v;
        ve.nom = v == 1 ? nom1 : nom2;
        ve.signif = v == 1 ? signif1 : signif2;
        ve.valeur = [r, v](int i) { return r->getValeurStr(v, i); };
        e.voies << ve;
    }
    return e;
}

QString TexteEnvoiRigol(const TEnregistrement &e, int nbrePoints, bool nouveauFichier, const QString &identification)
{
    return TexteTransfert(PageTransfertRigol(e, nbrePoints, nouveauFichier, identification), CheminProgramme());
}

QString NomTableauRigol(const QString &nom, int filtre)
{
    return AvecExtension(nom, ExtensionDuFiltre(filtre));
}

bool SauveTableauRigol(const QString &nomFichier, const TEnregistrement &e, const QString &identification)
{
    // The tables hold every sample; the count of points plays no part in them.
    return SauveEnregistrement(nomFichier, TCheminSauvegarde::TableauRigol, e, 1, 0, e.nbreLus - 1, identification);
}

bool SauveKorvalisRigol(const QString &nomFichier, const TEnregistrement &e, int nbrePoints,
                        const QString &identification)
{
    return SauveEnregistrement(nomFichier, TCheminSauvegarde::KorvalisRigol, e, nbrePoints, 0, e.nbreLus - 1,
                               identification);
}

QString SauveFichierRigol(const QString &nomFichier, const TEnregistrement &e, int nbrePoints,
                          const QString &identification)
{
    const QString nom = AvecExtension(nomFichier, QStringLiteral(".KVX"));
    // Compared without regard to case: "essai.kvx" gives the Korvalis file, "essai.csv" the table,
    // and "essai" becomes "essai.KVX".
    const bool kvx = QFileInfo(nom).suffix().compare(QLatin1String("KVX"), Qt::CaseInsensitive) == 0;
    const bool ok = kvx ? SauveKorvalisRigol(nom, e, nbrePoints, identification)
                        : SauveTableauRigol(nom, e, identification);
    return ok ? nom : QString();
}
