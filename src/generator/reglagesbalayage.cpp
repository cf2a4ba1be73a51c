/*
 * Loads and saves the sweep settings in the settings store, in the "Balayage" section. These
 * settings are the generator resource, its dialect, the sweep's start, end, scale, points per
 * decade, point count, wait and the amplitude. LitRegistre checks each value and falls back to a
 * default-constructed object's value when the stored one is absent, unreadable or out of range.
 * EcritRegistre writes the numbers with FormatNumber. LitReglagesBalayage and
 * EcritReglagesBalayage run these over a store from OuvreRegistre. reglageGenerateur hands the
 * generator only the dialect and amplitude; its other start settings keep their defaults.
 */
#include "generator/reglagesbalayage.h"

#include "link/parsenumber.h"
#include "link/registre.h"
#include "measure/unites.h"

#include <cmath>

namespace {
const QString Section = QStringLiteral("Balayage");

QString cle(const QString &valeur) { return Section + QLatin1Char('/') + valeur; }

// A positive number of the store (written with "." whatever the locale) up to 1e9, or defaut.
// The top is included: a value written just under it has six digits and reads as 1e9.
double litPositif(QSettings &s, const QString &valeur, double defaut)
{
    QString t = s.value(cle(valeur)).toString().trimmed();
    bool ok = false;
    double v = t.toDouble(&ok);
    if (!ok)
        v = ParseNumber(t);
    // NaN, infinities, zero and negatives give defaut: a stored "0" or "-5" reads as defaut, while
    // "1e9" is kept.
    return std::isfinite(v) && v > 0 && v <= 1e9 ? v : defaut;
}

int litBorne(QSettings &s, const QString &valeur, int defaut, int mini, int maxi)
{
    const int v = LitEntier(s, Section, valeur, defaut);
    // An out-of-range value gives defaut, not the nearest bound: a stored ParDecade of 0 reads as
    // the default, not as 1.
    return v < mini || v > maxi ? defaut : v;
}
}

void TReglagesBalayage::LitRegistre(QSettings &s)
{
    // A default-constructed object supplies every fallback below, so the defaults are defined in
    // one place only.
    const TReglagesBalayage d;
    ressource = s.value(cle(QStringLiteral("Generateur"))).toString().trimmed();
    // An unknown or missing word leaves the default dialect.
    if (!LitDialecte(s.value(cle(QStringLiteral("Dialecte"))).toString(), dialecte))
        dialecte = d.dialecte;
    parametres.debut = litPositif(s, QStringLiteral("Debut"), d.parametres.debut);
    parametres.fin = litPositif(s, QStringLiteral("Fin"), d.parametres.fin);
    parametres.logarithmique = LitBooleen(s, Section, QStringLiteral("Logarithmique"), d.parametres.logarithmique);
    parametres.parDecade = litBorne(s, QStringLiteral("ParDecade"), d.parametres.parDecade, 1, 1000);
    parametres.nombrePoints = litBorne(s, QStringLiteral("NombrePoints"), d.parametres.nombrePoints, 2, 10000);
    parametres.attenteMinMs = litBorne(s, QStringLiteral("Attente"), d.parametres.attenteMinMs, 0, 600000);
    // A missing key gives 0, which leaves the generator's amplitude as it is. A stored value that
    // is not a positive number also reads as 0, because litPositif's default here is 0.
    amplitude = s.contains(cle(QStringLiteral("Amplitude"))) ? litPositif(s, QStringLiteral("Amplitude"), 0) : 0;
}

void TReglagesBalayage::EcritRegistre(QSettings &s) const
{
    s.setValue(cle(QStringLiteral("Generateur")), ressource);
    s.setValue(cle(QStringLiteral("Dialecte")), MotDialecte(dialecte));
    s.setValue(cle(QStringLiteral("Debut")), FormatNumber(parametres.debut));
    s.setValue(cle(QStringLiteral("Fin")), FormatNumber(parametres.fin));
    EcritBooleen(s, Section, QStringLiteral("Logarithmique"), parametres.logarithmique);
    EcritEntier(s, Section, QStringLiteral("ParDecade"), parametres.parDecade);
    EcritEntier(s, Section, QStringLiteral("NombrePoints"), parametres.nombrePoints);
    EcritEntier(s, Section, QStringLiteral("Attente"), parametres.attenteMinMs);
    // An amplitude of 0 is written too, and it reads back as 0.
    s.setValue(cle(QStringLiteral("Amplitude")), FormatNumber(amplitude));
}

TReglageGenerateur TReglagesBalayage::reglageGenerateur() const
{
    TReglageGenerateur r;
    r.dialecte = dialecte;
    r.amplitude = amplitude;
    return r;
}

TReglagesBalayage LitReglagesBalayage()
{
    TReglagesBalayage r;
    r.LitRegistre(*OuvreRegistre());
    return r;
}

void EcritReglagesBalayage(const TReglagesBalayage &r)
{
    auto s = OuvreRegistre();
    r.EcritRegistre(*s);
    // sync pushes the values to storage now, not only when the store object is destroyed.
    s->sync();
}
