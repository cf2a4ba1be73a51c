/*
 * Turns one multimeter reading into a point of the automatic sweep. mesure puts a capturing view
 * into the TMultimetre, forces continuous update on and recording off, and runs LectureVoies until
 * one reading fails or a reading after the first is stable. The Remet guard puts MesureCB,
 * acqAutoEnCours and the caller's view back on every return. On success, phase channels are
 * converted to the CH2-over-CH1 convention. Later calls to enregistre, voieEcran, gain and phase
 * read the graph and the scales the cycle read, with mesuree_ and saturee_ carrying the outcome of
 * the last mesure.
 */
#include "multimeter/balayagemult.h"

#include "link/types.h"
#include "link/parsenumber.h"
#include "measure/partage.h"
#include "measure/unites.h"

#include <algorithm>
#include <cmath>

// Forwards to the caller's view, keeps the first failure text of a cycle and holds back the
// continuous-update timer and the modal boxes.
class TPointBalayageMult::TVueCapture : public IVueMultimetre {
public:
    // v_ may be null, and each forwarding method checks it before use.
    explicit TVueCapture(IVueMultimetre *v) : v_(v) {}
    void panneau(int n, const QString &t) override { note(t); if (v_) v_->panneau(n, t); }
    void labelVoie(int i, const QString &t) override { if (v_) v_->labelVoie(i, t); }
    void hintVoie(int i, const QString &t) override { if (v_) v_->hintVoie(i, t); }
    void titreVoie(int i, const QString &t) override { if (v_) v_->titreVoie(i, t); }
    void erreurLecture(bool vis, const QString &t) override { if (vis) note(t); if (v_) v_->erreurLecture(vis, t); }
    void erreurVisible(bool vis) override { if (v_) v_->erreurVisible(vis); }
    void actions(const TEtatActions &e) override { if (v_) v_->actions(e); }
    // The cycle's timer and MesureCB checkbox changes stop here, so the caller's view keeps its
    // own timer and checkbox state during a sweep.
    void minuterie(bool, int) override {}
    void mesureCoche(bool) override {}
    void repeint(bool i) override { if (v_) v_->repeint(i); }
    // With no view, the drawing action still runs, so EnregistrePointCourant happens even without
    // a window.
    void dessine(const std::function<void()> &d) override { if (v_) v_->dessine(d); else d(); }
    void message(const QString &t) override { note(t); }
    void pompe() override { if (v_) v_->pompe(); else IVueMultimetre::pompe(); }
    // Only the first non-empty text is kept; mesure clears it before each cycle, so it names the
    // failure of the last cycle only.
    void note(const QString &t) { if (erreur.isEmpty() && !t.isEmpty()) erreur = t; }
    QString erreur;

private:
    IVueMultimetre *v_;
};

// Worked cases: an Agilent reading 30 on input 2 gives -30, on input 1 stays 30; a Rigol over USB
// reading 30 gives -30 on either input; the serial Rigol and any other maker fall to the default
// and keep the reading.
double PhaseCH2SurCH1(Tconstructeur c, int numVoie, double lue)
{
    switch (c) {
    case oAgilent:
    case oHewlett:
    case oSefram:
    case oFI:
    case oGoodWill:
        return numVoie == 2 ? -lue : lue;
    case oRigolUSB:
    case oRigolVisa:
    case oSiglent:
        return -lue;
    default:
        return lue;
    }
}

TPointBalayageMult::TPointBalayageMult(TMultimetre &multimetre, IVueMultimetre *vue) : m_(multimetre), vue_(vue) {}

bool TPointBalayageMult::stable() const
{
    const Tgraphe &g = m_.Graphe;
    for (int j = 0; j <= std::clamp(g.DerniereVoie, 0, 4); ++j) {
        const Tvoie &v = g.voie[size_t(j)];
        if (std::isnan(v.valeurCourante) || std::isnan(v.oldValeur)
            || std::fabs(v.valeurCourante - v.oldValeur) > (v.maxi - v.mini) / 32)
            return false;
    }
    return true;
}

bool TPointBalayageMult::mesure(QString &erreur)
{
    // Reset first, so that after a failure voieEcran and gain do not use the previous point's
    // outcome.
    mesuree_ = false;
    saturee_.fill(false);
    TVueCapture capture(vue_);
    m_.setVue(&capture);
    // Continuous update on while the cycles run: each reading is kept beside the one before
    // it and none is recorded by the cycle itself.
    const bool mesureCB = m_.MesureCB, acqAuto = m_.Graphe.acqAutoEnCours;
    // The destructor runs on each of the three returns. Its MajActions recomputes the actions and
    // the timer from the restored MesureCB.
    struct Remet {
        TMultimetre &m; IVueMultimetre *v; bool mesureCB, acqAuto;
        ~Remet() { m.MesureCB = mesureCB; m.Graphe.acqAutoEnCours = acqAuto; m.setVue(v); m.MajActions(); }
    } remet{m_, vue_, mesureCB, acqAuto};
    // With acqAutoEnCours false and MesureCB true, LectureVoies neither records the point nor
    // copies the new value into oldValeur, which the stability test needs.
    m_.Graphe.acqAutoEnCours = false;
    for (int k = 0; k < CyclesMax; ++k) {
        m_.MesureCB = true;
        capture.erreur.clear();
        m_.LectureVoies();
        // This is set both for a row that read NaN and for a link error caught by the cycle.
        if (m_.Graphe.ErreurLectureGlb) {
            // A voltage that could not be read: the trace leaves the screen.
            for (int j = 0; j <= std::clamp(m_.Graphe.DerniereVoie, 0, 4); ++j) {
                const Tvoie &v = m_.Graphe.voie[size_t(j)];
                // Only a failed voltage row on input 1..4 marks that input, which voieEcran then
                // reports with no peak value.
                if (v.erreurLecture && v.Unite == QLatin1String("V") && v.NumVoie >= 1 && v.NumVoie <= 4)
                    saturee_[v.NumVoie] = true;
            }
            erreur = capture.erreur.isEmpty() ? QStringLiteral("Données incorrectes") : capture.erreur;
            return false;
        }
        // From k = 1 on, oldValeur holds the previous reading of this point, not the one from
        // before the frequency changed. With CyclesMax 4 there are at most three comparisons.
        if (k > 0 && stable()) {
            phasesCH2SurCH1();
            mesuree_ = true;
            return true;
        }
    }
    // All CyclesMax readings succeeded, but no two in a row agreed.
    erreur = QStringLiteral("Données instables (cf Avg)");
    return false;
}

void TPointBalayageMult::phasesCH2SurCH1()
{
    // The reading before it too: the record compares the two for its stability test.
    Tgraphe &g = m_.Graphe;
    for (int j = 0; j <= std::clamp(g.DerniereVoie, 0, 4); ++j) {
        Tvoie &v = g.voie[size_t(j)];
        if (v.Command != "PHAS")
            continue;
        v.valeurCourante = PhaseCH2SurCH1(constructeur, v.NumVoie, v.valeurCourante);
        v.oldValeur = PhaseCH2SurCH1(constructeur, v.NumVoie, v.oldValeur);
        v.SetPhase();
        v.SetIncertitude();
    }
}

// This does nothing unless the last mesure succeeded. acqAutoEnCours is cleared during the record
// and then restored.
void TPointBalayageMult::enregistre()
{
    if (!mesuree_)
        return;
    const bool acqAuto = m_.Graphe.acqAutoEnCours;
    m_.Graphe.acqAutoEnCours = false;
    IVueMultimetre *v = vue_;
    auto dessin = [this] { m_.Graphe.EnregistrePointCourant(); };
    if (v)
        v->dessine(dessin);
    else
        dessin();
    m_.Graphe.acqAutoEnCours = acqAuto;
    m_.MajActions();
}

// Returns the index of the first row on input entree that reads VRMS, or -1 if there is none.
int TPointBalayageMult::voieEfficace(int entree) const
{
    const Tgraphe &g = m_.Graphe;
    for (int j = 0; j <= std::clamp(g.DerniereVoie, 0, 4); ++j) {
        const Tvoie &v = g.voie[size_t(j)];
        if (v.NumVoie == entree && v.Command == "VRMS")
            return j;
    }
    return -1;
}

// A saturated input is still reported when the reading failed or has no RMS row. Otherwise it
// needs a success and an RMS row. Agilent and HP give :RANG?, the full 8-division range, so 8 V
// gives 1 V per division. The Rigol and Siglent scales are already per division. Other makers give
// false.
bool TPointBalayageMult::voieEcran(int n, TVoieEcran &e)
{
    if (n < 1 || n > 4)
        return false;
    const int j = voieEfficace(n);
    const bool saturee = saturee_[size_t(n)];
    if (!saturee && (!mesuree_ || j < 0))
        return false;
    // The scale the cycle read: the 8 divisions' range, or one division's.
    double parDivision = NaN();
    switch (constructeur) {
    case oAgilent:
    case oHewlett: parDivision = calibreVoie[size_t(n)] / 8; break;
    case oRigol:
    case oRigolUSB:
    case oRigolVisa:
    case oSiglent: parDivision = calibreVoie[size_t(n)]; break;
    default: return false;
    }
    if (!std::isfinite(parDivision) || parDivision <= 0)
        return false;
    e.calibre = parDivision;
    e.saturee = saturee;
    // When saturated, j may be -1, but no row is read. A sine of 1 V RMS gives about 2.83 V peak
    // to peak.
    e.crete = saturee ? NaN() : 2 * std::sqrt(2.0) * m_.Graphe.voie[size_t(j)].valeurCourante;
    return true;
}

double TPointBalayageMult::gain() const
{
    const int e1 = voieEfficace(1), e2 = voieEfficace(2);
    if (e1 < 0 || e2 < 0)
        return NaN();
    // For example, 0.5 V over 1.0 V gives 0.5. An input 1 RMS of zero gives an infinite or NaN
    // ratio.
    return m_.Graphe.voie[size_t(e2)].valeurCourante / m_.Graphe.voie[size_t(e1)].valeurCourante;
}

// Returns the first row in degrees. After a successful mesure it already holds the converted
// CH2-over-CH1 value.
double TPointBalayageMult::phase() const
{
    const Tgraphe &g = m_.Graphe;
    for (int j = 0; j <= std::clamp(g.DerniereVoie, 0, 4); ++j)
        if (g.voie[size_t(j)].Unite == QStringLiteral("\u00B0"))
            return g.voie[size_t(j)].valeurCourante;
    return NaN();
}
