/*
 * Turns the two sample blocks into the Bode results. cherchePeriode finds one period from
 * crossings of the mean. mesureFrequence chooses the channel and sets the frequency.
 * calculeGainPhase needs the period length that search left in NbrePointsPeriode: it correlates
 * the channels over that period for the phase and divides the RMS values for the gain. Each
 * failure leaves its text in erreur, and a range that no longer holds its value is rescaled to a
 * decade and sets redessine, which nothing here clears.
 */
#include "bode/gainphase.h"

#include "link/parsenumber.h"
#include "measure/unites.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

const QString MessageMoinsUnePeriode = QStringLiteral("Impossible de déterminer la fréquence : moins d'une période");
const QString MessagePlusCinqPeriodes = QStringLiteral("Impossible de déterminer la fréquence : plus de cinq périodes");
const QString MessageVoieConstante = QStringLiteral("Impossible de déterminer la phase : signal constant");

// nearbyint follows the current rounding mode, halves to even by default; the range test is also
// false for NaN, so NaN gives 0.
int ArrondiPair(double x)
{
    const double r = std::nearbyint(x);
    if (!(r >= double(INT_MIN) && r <= double(INT_MAX)))
        return 0;
    return int(r);
}

bool RecadreDecade(double v, double &mini, double &maxi)
{
    const double a = std::fabs(v);
    if (!(a > 0) || !std::isfinite(a))
        return false;
    // Example 15000: e = 4, d = 10000, m = 1, range 10000..20000.
    int e = int(std::floor(std::log10(a)));
    double d = std::pow(10.0, e);
    double m = std::trunc(a / d);
    // The logarithm may land a hair on the wrong side of a decade.
    if (m < 1) {
        d = std::pow(10.0, --e);
        m = std::trunc(a / d);
    } else if (m >= 10) {
        d = std::pow(10.0, ++e);
        m = std::trunc(a / d);
    }
    const double nouveauMini = m * d, nouveauMaxi = (m + 1) * d;
    if (!std::isfinite(nouveauMini) || !std::isfinite(nouveauMaxi) || !(nouveauMini > 0))
        return false;
    mini = nouveauMini;
    maxi = nouveauMaxi;
    return true;
}

TCalculBode::TCalculBode()
{
    frequence.mini = 100;
    frequence.maxi = 10000;
    gain.mini = 0;
    gain.maxi = 1;
    phase.mini = -180;
    phase.maxi = 180;
}

bool TCalculBode::cherchePeriode(int p)
{
    constexpr int N = NbreEchantillonsBode;
    constexpr int bandeBruit = 512;
    const std::vector<qint32> &v = VoieOsc[size_t(p)].Valeur;
    const double mu = VoieOsc[size_t(p)].moyenne(N);

    // montant is true when sample 1 lies below the mean, so the search waits for an upward
    // crossing; depart tells whether a sample is still on the starting side.
    bool montant = v[1] < mu;
    auto depart = [&](int j) { return montant ? v[size_t(j)] < mu : v[size_t(j)] > mu; };
    // sortBruit steps at least one sample, then past every sample within bandeBruit units of the
    // mean, so noise near a crossing is not taken for another crossing.
    auto sortBruit = [&](int &j) {
        j = std::min(j + 1, N);
        while (j < N && std::fabs(v[size_t(j)] - mu) <= bandeBruit)
            ++j;
    };

    int j = 1;
    while (j < N && depart(j))
        ++j;
    // The loop stops at once only when sample 1 equals the mean exactly; sample 2 then sets the
    // direction.
    if (j == 1)
        montant = v[2] > mu;
    const int debut = j;
    sortBruit(j);
    while (j < N && (montant ? v[size_t(j)] >= mu : v[size_t(j)] <= mu))   // half period
        ++j;
    sortBruit(j);
    while (j < N && depart(j))   // full period
        ++j;
    const int fin = j;

    marques[size_t(p)].debut = debut;
    marques[size_t(p)].fin = fin;
    NbrePointsPeriode = fin - debut;
    // A quarter period must remain after fin, because calculeGainPhase reads samples a quarter
    // period past the end.
    if (fin >= N - NbrePointsPeriode / 4) {
        erreur = MessageMoinsUnePeriode;
        return false;
    }
    if (NbrePointsPeriode <= 64) {
        erreur = MessagePlusCinqPeriodes;
        return false;
    }
    // Example: 100 samples of 10 µs give 1000 Hz.
    frequence.valeurCourante = 1.0 / (NbrePointsPeriode * Deltat);
    return true;
}

bool TCalculBode::mesureFrequence()
{
    // increment is volts per sample unit, so the larger one is the coarser scale.
    const int p = VoieOsc[2].increment > VoieOsc[1].increment ? 2 : 1;
    frequence.recadree = false;
    if (!cherchePeriode(p))
        return false;
    const double f = frequence.valeurCourante;
    if ((f < frequence.mini || f > frequence.maxi) && RecadreDecade(f, frequence.mini, frequence.maxi))
        redessine = frequence.recadree = true;
    return true;
}

bool TCalculBode::calculeGainPhase()
{
    const int N = NbrePointsPeriode;
    const int q = N / 4;
    const int o = autreVoie();
    gain.recadree = false;
    // Samples up to N + q are read, so they must fit in the block.
    if (N < 1 || N + q > TailleVoieBode - 1) {
        erreur = MessageMoinsUnePeriode;
        return false;
    }
    TvoieOscBode &v1 = VoieOsc[1], &v2 = VoieOsc[2];
    v1.Calcul(N);
    v2.Calcul(N);
    const double m1 = v1.moyenne(N), m2 = v2.moyenne(N);
    double X = 0, Y = 0;
    for (int i = 1; i <= N; ++i) {
        const double a = v1.Valeur[size_t(i)] - m1;
        X += a * (v2.Valeur[size_t(i)] - m2);
        Y += a * (v2.Valeur[size_t(i + q)] - m2);
    }
    if (X == 0 && Y == 0) {
        erreur = MessageVoieConstante;
        return false;
    }
    // The lag of q whole samples stands for 2*pi*q/N, a quarter turn only when 4 divides N:
    // Y is brought back to what an exact quarter period would give before taking the angle.
    if (q > 0 && 4 * q != N) {
        const double decalage = 2 * std::numbers::pi * q / N;
        Y = (Y - X * std::cos(decalage)) / std::sin(decalage);
    }
    const double brut = ComplexAngle(X, Y);
    // The other channel's marker sits that share of a period of N samples after the reference's
    // period start; with N = 100 and a quarter turn, 25 samples later.
    marques[size_t(o)].debut = ArrondiPair(N * brut / FullTurn()) + marques[size_t(voieRef)].debut;
    marques[size_t(o)].fin = 0;
    phase.valeurCourante = voieRef == 2 ? brut : -brut;

    const double eRef = VoieOsc[size_t(voieRef)].valeurEff, eAutre = VoieOsc[size_t(o)].valeurEff;
    if (!(eRef != 0) || !std::isfinite(eRef) || !std::isfinite(eAutre)) {
        // No ratio: a gain of 1, no level markers, no rescale.
        gain.valeurCourante = 1;
        return true;
    }
    gain.valeurCourante = eAutre / eRef;
    for (int n = 1; n <= 2; ++n) {
        const TvoieOscBode &v = VoieOsc[size_t(n)];
        // Example: 1 V RMS plus a 0.5 V mean at 0.001 V per unit gives level 1500.
        marques[size_t(n)].niveau = v.increment != 0 ? ArrondiPair((v.valeurEff + v.valeurDC) / v.increment) : 0;
    }
    const double g = gain.valeurCourante;
    if ((g < gain.mini || g > gain.maxi) && RecadreDecade(g, gain.mini, gain.maxi))
        redessine = gain.recadree = true;
    return true;
}
