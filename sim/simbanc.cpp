/*
 * Computes the bench around a simulated instrument: the generator's frequency over time, what
 * reaches each input, the autoset time base, and the automatic measurements on traces.
 * SimBanc::frequence picks a programmable generator's frequency first, then the sweep, then CH1's
 * own, and entree and regleBaseDeTemps both start from it. SimMesures::de samples a trace through
 * SimTrace::valeurs on fixed time grids and works out the extremes first, because flatness and
 * leaving the screen decide which other quantities it fills in. SimBanc::option writes the bench's
 * command-line options into the same fields.
 */
#include "simbanc.h"
#include "simengine.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

// ---------------------------------------------------------------- sweep

double SimBalayage::frequenceA(double secondes) const
{
    // With no sweep the start frequency is returned, 0 for a default SimBalayage.
    if (!actif())
        return debut;
    // Negative times count as 0. Example: duree 60, secondes 90 gives u = 0.5.
    double u = std::fmod(std::max(0.0, secondes), duree) / duree;   // 0..1, the sweep starts again
    // Steps: u is rounded down to one of `paliers` levels 0, 1/(p-1) … 1; with 3 steps u = 0.5
    // gives 0.5 and u = 0.9 gives floor(2.7) = 2, so 1: the last step reaches `fin`.
    if (paliers >= 2)
        u = std::min(std::floor(u * paliers), paliers - 1.0) / (paliers - 1);
    // With debut 100, fin 10000 and u = 0.5: 1000 Hz logarithmic, 5050 Hz linear.
    return logarithmique ? debut * std::pow(fin / debut, u) : debut + (fin - debut) * u;
}

bool SimBalayage::parse(const QString &text, SimBalayage &out)
{
    const QStringList f = text.split(':');
    if (f.size() < 3 || f.size() > 5)
        return false;
    SimBalayage b;
    // parseNumber takes unit prefixes, so "10k" is read as 10000.
    if (!SimEngine::parseNumber(f[0], b.debut) || !SimEngine::parseNumber(f[1], b.fin)
        || !SimEngine::parseNumber(f[2], b.duree) || b.debut <= 0 || b.fin <= 0 || b.duree <= 0)
        return false;
    // The optional fields: "log" or "lin" in either place (the later wins), a step count of at
    // least 2 only as the last field, so "100:1k:60:20:log" is refused.
    for (int i = 3; i < f.size(); ++i) {
        const QString w = f[i].trimmed().toLower();
        bool ok = false;
        const int n = w.toInt(&ok);
        if (w == "log") b.logarithmique = true;
        else if (w == "lin") b.logarithmique = false;
        else if (ok && n >= 2 && i == f.size() - 1) b.paliers = n;
        else return false;
    }
    // `out` is written only once every field was accepted, so a failed parse leaves it as it was.
    out = b;
    return true;
}

// ---------------------------------------------------------------- bench

double SimBanc::gain(double fc, double f) { return fc > 0 ? 1.0 / std::sqrt(1.0 + (f / fc) * (f / fc)) : 1.0; }
// -45 degrees at f = fc, tending to -90 above it; 0 without a filter.
double SimBanc::dephasage(double fc, double f) { return fc > 0 ? -std::atan(f / fc) * 180.0 / std::numbers::pi : 0.0; }

double SimBanc::frequence(const SimSignal &ch1) const
{
    if (frequenceGenerateur > 0.0)
        return frequenceGenerateur;
    return balayage.actif() ? balayage.frequenceA(secondes()) : ch1.frequency;
}

SimSignal SimBanc::entree(int c, const SimSignal &ch1, const SimSignal &ch2) const
{
    const double f = frequence(ch1);
    // With a filter, CH2 gets CH1's signal, the generator, and its `coupure` makes SimSignal
    // compute it through the filter.
    SimSignal s = c == 1 || coupure > 0.0 ? ch1 : ch2;
    if (c == 2 && coupure > 0.0)
        s.coupure = coupure;
    // Only a sweep or a programmed frequency overrides the signal's own, so both inputs follow the
    // generator.
    if (balayage.actif() || frequenceGenerateur > 0.0)
        s.frequency = f;
    return s;
}

void SimBanc::regleBaseDeTemps(double &parDivision, double divisions, const SimSignal &ch1) const
{
    const double f = frequence(ch1);
    // `!(f > 0.0)` also turns away NaN.
    if (!autoset || !(f > 0.0) || divisions <= 0)
        return;
    // Seconds per division putting 2.5 periods on the screen. Example: f = 1000, 10 divisions
    // gives 2.5e-4; decade 1e-4; 1e-4 and 2e-4 are too small, 5e-4 is taken.
    const double voulu = 2.5 / (f * divisions);
    double decade = std::pow(10.0, std::floor(std::log10(voulu)));
    for (int k = 0; k < 4; ++k, decade *= 10.0) {
        for (double m : {1.0, 2.0, 5.0}) {
            // The tolerance lets an exact value such as 2e-4 win despite rounding in pow and
            // log10.
            if (m * decade >= voulu * (1.0 - 1e-9)) {
                parDivision = m * decade;
                return;
            }
        }
    }
}

// ---------------------------------------------------------------- measurements

void SimTrace::valeurs(const std::vector<double> &t, std::vector<double> &v) const
{
    signal->valeurs(t, v);
    if (inverse)
        for (double &x : v)
            x = -x;
}

namespace {

// Time where the samples v (step dt from t0) first cross `niveau` going up (or down) after
// index `depuis`; -1 when they do not.
double franchit(const std::vector<double> &v, double t0, double dt, double niveau, bool montant, size_t depuis, size_t *ou)
{
    // Starts at 1 at least, since each sample is compared with the previous one.
    for (size_t i = std::max<size_t>(depuis, 1); i < v.size(); ++i) {
        // Strict on one side only, so a sample lying exactly on the level counts as one crossing.
        const bool passe = montant ? (v[i - 1] < niveau && v[i] >= niveau) : (v[i - 1] > niveau && v[i] <= niveau);
        if (passe) {
            *ou = i;
            // Linear interpolation: v[i-1] = 0, v[i] = 2, level 0.5 gives x = 0.25, a time a
            // quarter step after sample i-1.
            const double x = (niveau - v[i - 1]) / (v[i] - v[i - 1]);
            return t0 + (i - 1 + x) * dt;
        }
    }
    return -1.0;
}

#if defined(__GNUC__) && defined(__x86_64__)
// Between two lines, the event loop leaves the upper halves of the AVX registers in use:
// every plain SSE instruction of the measurements then pays a transition, ten times slower.
// Cleared before the sums.
__attribute__((target("avx"))) void videRegistresAvx() { _mm256_zeroupper(); }
void avantCalcul()
{
    // Checked at run time, so the AVX instruction runs only on processors that have it.
    if (__builtin_cpu_supports("avx"))
        videRegistresAvx();
}
#else
void avantCalcul() {}
#endif

} // namespace

// Maps a queried field to the Quoi bit it needs; every other field needs only the extremes, always
// computed.
int SimMesures::pour(double SimMesures::*champ)
{
    if (champ == &SimMesures::vav || champ == &SimMesures::vrms || champ == &SimMesures::duty)
        return Moyennes;
    if (champ == &SimMesures::ris || champ == &SimMesures::fall)
        return Fronts;
    if (champ == &SimMesures::phase)
        return Phase;
    return Niveaux;
}

SimMesures SimMesures::de(const SimTrace &a, const SimTrace *autre, double t0, double duree, int quoi)
{
    constexpr double X = Invalide;
    // All twelve fields start Invalide; only what is measured below replaces them.
    SimMesures m{X, X, X, X, X, X, X, X, X, X, X, X};
    const double f = a.signal->frequency;
    // Periods on the screen: f = 1000 Hz over 0.01 s is 10.
    const double periodes = f > 0.0 ? f * duree : 0.0;
    if (!(quoi & Phase))
        autre = nullptr;
    avantCalcul();

    // Extremes over the whole screen.
    constexpr int N = 4096;
    std::vector<double> ecran(N), v;
    // Samples at the middles of N equal slices of the screen.
    for (int i = 0; i < N; ++i)
        ecran[i] = t0 + (i + 0.5) * duree / N;
    a.valeurs(ecran, v);
    double hi = -1e300, lo = 1e300;
    for (double x : v) {
        hi = std::max(hi, x);
        lo = std::min(lo, x);
    }
    // Flat: no positive frequency, or less than 0.04 division from peak to peak (40 mV at 1
    // V/div).
    const bool plat = !(f > 0.0) || hi - lo < 0.04 * a.division;
    const bool periodique = !plat && periodes >= 2.0;
    // A trace leaving the screen voids every voltage: extremes, amplitude, mean and RMS.
    const bool sature = hi > a.haut || lo < a.bas;
    if (!sature) {
        m.vmax = hi;
        m.vmin = lo;
        m.vpp = m.vamp = hi - lo;
    }

    // Mean, RMS, duty and the fundamental over whole periods (the screen when there is none).
    double haut = 0, ca = 0, sa = 0, cb = 0, sb = 0;
    if (quoi & (Moyennes | Phase)) {
        // A whole number of periods, so mean, RMS and duty are not biased: 10.7 periods on the
        // screen gives 10; under one period, the screen itself.
        const double fenetre = periodes >= 1.0 ? std::floor(periodes) / f : duree;
        const double mi = (hi + lo) / 2.0;
        std::vector<double> t(N);
        for (int i = 0; i < N; ++i)
            t[i] = t0 + (i + 0.5) * fenetre / N;
        a.valeurs(t, v);
        double s = 0, q = 0;
        for (double x : v) {
            s += x;
            q += x * x;
            // Samples above the middle level; their share of N is the duty.
            haut += x > mi ? 1.0 : 0.0;
        }
        if (!sature && (quoi & Moyennes)) {
            m.vav = s / N;
            m.vrms = std::sqrt(q / N);
        }
        // Both traces are correlated with cos and sin of the fundamental over the same window,
        // times taken from t0; the phases come from these sums below.
        if (autre) {
            std::vector<double> u;
            autre->valeurs(t, u);
            const double w = 2.0 * std::numbers::pi * f;
            for (int i = 0; i < N; ++i) {
                const double c = std::cos(w * (t[i] - t0)), sn = std::sin(w * (t[i] - t0));
                ca += v[i] * c;
                sa += v[i] * sn;
                cb += u[i] * c;
                sb += u[i] * sn;
            }
        }
    }
    // Nothing periodic: frequency, period, duty, edges and phase stay Invalide, even though the
    // averages were computed.
    if (!periodique)
        return m;
    // The frequency reported is the signal's own, not one measured from the samples.
    m.freq = f;
    m.per = 1.0 / f;
    if (quoi & Moyennes)
        m.duty = haut / N;

    // Rise and fall between 10 % and 90 % on the first whole edges of two periods.
    if (quoi & Fronts) {
        std::vector<double> t(8192);
        // 8192 samples spanning exactly two periods.
        const double dt = 2.0 / f / double(t.size());
        for (size_t i = 0; i < t.size(); ++i)
            t[i] = t0 + i * dt;
        a.valeurs(t, v);
        // 10 % and 90 % levels come from the screen's extremes.
        const double b10 = lo + 0.1 * (hi - lo), b90 = lo + 0.9 * (hi - lo);
        size_t i1 = 0, i2 = 0;
        // Rise: the first upward 10 % crossing, then the first upward 90 % crossing after it; no
        // second search when the first fails.
        const double tb = franchit(v, t0, dt, b10, true, 0, &i1), th = tb < 0 ? -1 : franchit(v, t0, dt, b90, true, i1, &i2);
        if (tb >= 0 && th >= 0)
            m.ris = std::max(th - tb, 1e-9);
        // Fall: a downward 90 % crossing, then a downward 10 % one after it.
        const double td = franchit(v, t0, dt, b90, false, 0, &i1), tf = td < 0 ? -1 : franchit(v, t0, dt, b10, false, i1, &i2);
        if (td >= 0 && tf >= 0)
            m.fall = std::max(tf - td, 1e-9);
    }

    if (autre) {
        autre->valeurs(ecran, v);
        const auto [bl, bh] = std::minmax_element(v.begin(), v.end());
        // No phase against a flat trace, with the same 0.04 division test.
        if (*bh - *bl >= 0.04 * autre->division) {
            // For A·sin(wt + φ) the sin sum is near A·cos φ·N/2 and the cos sum near A·sin φ·N/2,
            // so atan2 gives φ; the other trace's minus this one's.
            double d = (std::atan2(cb, sb) - std::atan2(ca, sa)) * 180.0 / std::numbers::pi;
            // Kept in (-180, 180]: 350 becomes -10.
            if (d > 180.0) d -= 360.0;
            if (d <= -180.0) d += 360.0;
            m.phase = d;
        }
    }
    return m;
}

bool SimBanc::option(const QString &opt, const std::function<QString()> &valeur, QString &erreur)
{
    // Cleared first, so an empty `erreur` after a true result means the value was taken.
    erreur.clear();
    if (opt == "--filtre") {
        const QString v = valeur();
        if (!SimEngine::parseNumber(v, coupure) || coupure <= 0)
            erreur = "bad value for --filtre: " + v;
    } else if (opt == "--balayage") {
        const QString v = valeur();
        // A refused sweep leaves `balayage` as it was, since parse writes it only on success.
        if (!SimBalayage::parse(v, balayage))
            erreur = "bad value for --balayage: " + v + " (start:stop:duration[:log|lin][:steps])";
    } else if (opt == "--autoset") {
        autoset = true;
    } else {
        // `valeur` is not called for other options, so the caller's value is left for them.
        return false;
    }
    return true;
}
