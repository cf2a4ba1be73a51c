#include "bode/graphebode.h"

#include "export/page.h"
#include "measure/unites.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

void InitGrapheBode(Tgraphe &g)
{
    g.DerniereVoie = VoiePhase;
    g.NbrePoints = 0;
    struct Def {
        const char16_t *nom, *unite, *signif;
        bool positive;
        double mini, maxi;
        bool log, dB;
    };
    const Def defs[3] = {
        {u"f", u"Hz", u"fréquence", true, 100, 10000, true, false},
        {u"G", u"", u"gain", true, 0.1, 10, false, true},
        {u"\u2026", u"\u00B0", u"phase", false, -180, 180, false, false},
    };
    for (int j = 0; j < 3; ++j) {
        Tvoie &v = g.voie[size_t(j)];
        const Def &d = defs[j];
        v.Nom = QString::fromUtf16(d.nom);
        v.Unite = QString::fromUtf16(d.unite);
        v.Signif = QString::fromUtf16(d.signif);
        v.Commentaire.clear();   // the meaning of the column handed to Korvalis: none
        v.Positive = d.positive;
        v.mini = d.mini;
        v.maxi = d.maxi;
        v.AxeLog = d.log;
        v.AxedB = d.dB;
        v.Active = true;
        v.Command.clear();
        v.commandGDS.clear();
        v.CalculIncertitude = ciNone;
        v.incertitude.fill(0);
        v.incertitudeCourante = 0;
        v.NumVoie = 1;
    }
    UnitePhase(g);
    if (!angleEnDegre) {
        g.voie[VoiePhase].mini = -3.15;
        g.voie[VoiePhase].maxi = 3.15;
    }
}

void UnitePhase(Tgraphe &g)
{
    g.voie[VoiePhase].Unite = angleEnDegre ? QStringLiteral("\u00B0") : QStringLiteral("rad");
}

void PhaseAuQuartDeTour(double &mini, double &maxi, bool enDegre)
{
    const double quart = enDegre ? 90.0 : std::numbers::pi / 2;
    const double demi = 2 * quart;
    auto arrondi = [quart](double x) { return std::isfinite(x) ? std::nearbyint(x / quart) * quart : 0.0; };
    mini = std::max(arrondi(mini), -demi);
    maxi = std::min(arrondi(maxi), demi);
    // An empty range would leave nothing to draw the phase on.
    if (maxi <= mini)
        maxi = mini + quart;
}

bool AffichageDecibel(double &g, QString &texte)
{
    if (!(g > 0) || !std::isfinite(g))
        return false;
    const double db = 20 * std::log10(g);
    if (!std::isfinite(db) || std::fabs(db) > 1e6)
        return false;
    const int k = ArrondiPair(db);
    g = std::pow(10.0, k / 20.0);
    texte = QString::number(k) + QStringLiteral("dB");
    return true;
}

namespace {
TPasGain applique(double &limite)
{
    TPasGain r;
    AffichageDecibel(limite, r.texte);
    return r;
}
TPasGain refuse(const QString &message)
{
    TPasGain r;
    r.refus = message;
    return r;
}
} // namespace

TPasGain MaxiPlus(double &, double &maxi)
{
    if (maxi > 100000)
        return refuse(QStringLiteral("Maxi = 100 dB"));
    maxi *= 3;
    return applique(maxi);
}

TPasGain MaxiMoins(double &mini, double &maxi)
{
    if (maxi < 10 * mini)
        return refuse(QStringLiteral("Maxi trop proche du mini"));
    maxi /= 3;
    return applique(maxi);
}

TPasGain MiniPlus(double &mini, double &maxi)
{
    if (mini == 0)
        mini = maxi / 10;
    if (mini > maxi / 10)
        return refuse(QStringLiteral("Mini trop proche du maxi"));
    mini *= 3;
    return applique(mini);
}

TPasGain MiniMoins(double &mini, double &maxi)
{
    if (mini == 0)
        mini = maxi / 10;
    if (mini < 0.00001)
        return refuse(QStringLiteral("Mini = -100 dB"));
    mini /= 3;
    return applique(mini);
}

namespace {

// A point drawn closer to the top edge than this share of the height is cut by the edge.
constexpr double PartMargeHaute = 1.0 / 40;

double decadeEnDessous(double x) { return std::pow(10.0, std::floor(std::log10(x) + 1e-9)); }
double decadeAuDessus(double x) { return std::pow(10.0, std::ceil(std::log10(x) - 1e-9)); }

// After a decade rescale the range still takes in the recorded points, each extreme
// rounded out to its leading digit as the rescale rounds: a sweep or a series of hand-made
// points stays in view when the last value leaves the decade of the others. A decibel axis
// so widened spans whole decades, for round labels (-40..0 dB rather than -20.9..0 dB).
void CouvrePointsEnregistres(Tvoie &v, int n)
{
    bool elargie = false;
    for (int i = 0; i < n; ++i) {
        const double x = std::fabs(v.valeur[size_t(i)]);
        double bas = 0, haut = 0;
        if ((x >= v.mini && x <= v.maxi) || !RecadreDecade(x, bas, haut))
            continue;
        if (x < v.mini)
            v.mini = v.AxedB ? decadeEnDessous(x) : bas;
        else
            v.maxi = v.AxedB ? decadeAuDessus(x) : haut;
        elargie = true;
    }
    if (elargie && v.AxedB && v.mini > 0 && v.maxi > 0) {
        v.mini = decadeEnDessous(v.mini);
        v.maxi = decadeAuDessus(v.maxi);
    }
}

// The rescaled range of an ordinate leaves room above its highest point (the recorded ones
// and the current value, which is recorded next): a point on the top edge would be drawn
// half cut (0 dB on a -40..0 dB axis). The top goes up by a decade on a decibel axis, to the
// next leading digit on a linear one.
void LaissePlaceEnHaut(Tvoie &v, int n)
{
    const auto position = [&v](double x) { return v.AxedB ? 20 * std::log10(x) : x; };
    double haut = -std::numeric_limits<double>::infinity();
    for (int i = 0; i <= n; ++i) {
        const double x = i < n ? v.valeur[size_t(i)] : v.valeurCourante;
        if (std::isfinite(x) && (!v.AxedB || x > 0))
            haut = std::max(haut, x);
    }
    if (!std::isfinite(haut))
        return;
    for (int essai = 0; essai < 4; ++essai) {
        const double etendue = position(v.maxi) - position(v.mini);
        if (!std::isfinite(etendue) || etendue <= 0 || position(haut) < position(v.maxi) - etendue * PartMargeHaute)
            return;
        double bas = 0, dessus = 0;
        if (v.AxedB)
            v.maxi *= 10;
        else if (RecadreDecade(haut + 2 * etendue * PartMargeHaute, bas, dessus))
            v.maxi = std::max(v.maxi, dessus);
        else
            return;
    }
}

} // namespace

void ResultatsVersGraphe(const TCalculBode &c, Tgraphe &g)
{
    // Only the ranges the measurement rescaled are taken back: the gain and phase dialog may
    // have changed the others while the measurement waited.
    const TGrandeurBode *r[3] = {&c.frequence, &c.gain, &c.phase};
    const int n = std::clamp(g.NbrePoints, 0, NbrePointsBode);
    for (int j = 0; j < 3; ++j) {
        Tvoie &v = g.voie[size_t(j)];
        v.valeurCourante = r[j]->valeurCourante;
        v.NumVoie = uint8_t(c.voieRef);
        const double x = r[j]->valeurCourante;
        if (!r[j]->recadree || (x >= v.mini && x <= v.maxi))
            continue;
        v.mini = r[j]->mini;
        v.maxi = r[j]->maxi;
        if (j == VoiePhase)
            continue;
        CouvrePointsEnregistres(v, n);
        if (j == VoieGain)
            LaissePlaceEnHaut(v, n);
    }
}

void GrapheVersCalcul(const Tgraphe &g, TCalculBode &c)
{
    TGrandeurBode *r[3] = {&c.frequence, &c.gain, &c.phase};
    for (int j = 0; j < 3; ++j) {
        const Tvoie &v = g.voie[size_t(j)];
        r[j]->valeurCourante = v.valeurCourante;
        r[j]->mini = v.mini;
        r[j]->maxi = v.maxi;
        r[j]->recadree = false;
    }
}

bool EnregistrePointBode(Tgraphe &g)
{
    if (g.NbrePoints < 0 || g.NbrePoints >= NbrePointsBode)
        return false;
    for (int j = 0; j <= VoiePhase; ++j) {
        Tvoie &v = g.voie[size_t(j)];
        v.valeur[size_t(g.NbrePoints)] = v.valeurCourante;
        v.incertitude[size_t(g.NbrePoints)] = 0;
    }
    ++g.NbrePoints;
    return true;
}

QList<TVoieGraphe> VoiesBode(const Tgraphe &g)
{
    QList<TVoieGraphe> l;
    const int n = std::clamp(g.NbrePoints, 0, NbrePointsBode);
    for (int j = 0; j <= VoiePhase; ++j) {
        const Tvoie &v = g.voie[size_t(j)];
        TVoieGraphe t;
        t.nom = v.Nom;
        t.unite = v.Unite;
        t.commentaire = v.Commentaire;
        for (int i = 0; i < n; ++i) {
            t.valeurs.append(v.valeur[size_t(i)]);
            t.incertitudes.append(0);
        }
        l.append(t);
    }
    return l;
}

QString TexteKorvalisBode(const Tgraphe &g, const TInfosPage &infos, const QString &cheminProgramme)
{
    const int n = std::clamp(g.NbrePoints, 0, NbrePointsBode);
    return TexteTransfert(PageTransfertBode(VoiesBode(g), n, g.voie[VoieGain].AxedB, infos), cheminProgramme);
}

QString TexteAjoutBode(const Tgraphe &g)
{
    const int n = std::clamp(g.NbrePoints, 0, NbrePointsBode);
    return TexteTransfertBodeReduit(VoiesBode(g), n, g.voie[VoieGain].AxedB);
}

Tgraphe GrapheAffiche(const Tgraphe &g)
{
    Tgraphe a = g;
    a.Canvas = nullptr;
    Tvoie &v = a.voie[VoieGain];
    if (!v.AxedB)
        return a;
    auto dB = [](double x) { return x > 0 ? 20 * std::log10(x) : std::numeric_limits<double>::quiet_NaN(); };
    for (int i = 0; i < std::clamp(a.NbrePoints, 0, NbrePointsBode); ++i)
        v.valeur[size_t(i)] = dB(v.valeur[size_t(i)]);
    v.valeurCourante = dB(v.valeurCourante);
    double maxi = dB(v.maxi), mini = dB(v.mini);
    if (!std::isfinite(maxi))
        maxi = 20;
    if (!std::isfinite(mini) || mini >= maxi)
        mini = maxi - 40;
    v.maxi = maxi;
    v.mini = mini;
    v.Unite = QStringLiteral("dB");
    v.AxedB = false;
    return a;
}
