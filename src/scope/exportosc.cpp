/*
 * Turns a finished oscilloscope record and the user's entries into the part of the record that is
 * kept, the transfer text sent to Korvalis and a saved file. ChercheIntervalle finds the first
 * closed loop of the CH1/CH2 curve, and SelectionOsc decides whether that search applies at all.
 * EnregistrementOsc wraps the active channels in a TEnregistrement that reads values lazily from
 * the acquisition. TexteEnvoiOsc and SauveOsc both build that record and hand it, with the
 * selection, to the page and save helpers.
 */
#include "scope/exportosc.h"

#include "export/sauvegarde.h"

#include <algorithm>
#include <cmath>

TIntervalle ChercheIntervalle(const qint32 *X, const qint32 *Y, int n, bool demi)
{
    const TIntervalle tout{0, n - 1};
    if (n < 16 || !X || !Y)
        return tout;
    // Normalisation over samples 1 to n - 1 (sample 0 is often a left-over).
    qint32 minX = X[1], maxX = X[1], minY = Y[1], maxY = Y[1];
    for (int i = 2; i < n; ++i) {
        minX = std::min(minX, X[i]);
        maxX = std::max(maxX, X[i]);
        minY = std::min(minY, Y[i]);
        maxY = std::max(maxY, Y[i]);
    }
    // A flat channel has no finite normalisation: no loop can be told apart.
    if (maxX == minX || maxY == minY)
        return tout;
    // kX and kY scale each channel's span to 1, so the distance d below adds two fractions and
    // lies between 0 and 2.
    const double kX = 1.0 / (double(maxX) - double(minX));
    const double kY = 1.0 / (double(maxY) - double(minY));

    // Start: the first extreme of either channel in the first half of the record.
    int iMaxX = 1, iMinX = 1, iMaxY = 1, iMinY = 1;
    // Strict comparisons keep the earliest index of each extreme among samples 1 to n / 2; the
    // start is whichever of the four comes first.
    for (int i = 2; i <= n / 2; ++i) {
        if (X[i] > X[iMaxX]) iMaxX = i;
        if (X[i] < X[iMinX]) iMinX = i;
        if (Y[i] > Y[iMaxY]) iMaxY = i;
        if (Y[i] < Y[iMinY]) iMinY = i;
    }
    const int s = std::min({iMaxX, iMinX, iMaxY, iMinY});
    // Normalised city-block distance from the start sample; e.g. X span 1000, Y span 200, X moved
    // 300 and Y moved 40 gives 0.3 + 0.2 = 0.5, which is not yet past 0.5.
    auto d = [&](int i) {
        return std::fabs(double(X[i]) - double(X[s])) * kX + std::fabs(double(Y[i]) - double(Y[s])) * kY;
    };

    // First the curve must move more than half a span away from the start; reaching the last
    // sample means it never left.
    int i = s;
    do
        ++i;
    while (!(d(i) > 0.5 || i == n - 1));
    if (i == n - 1)
        return tout;
    // Then it must come back within 0.05 of the start, otherwise the loop never closes.
    do
        ++i;
    while (!(d(i) < 0.05 || i == n - 1));
    if (i == n - 1)
        return tout;
    int f = i;
    // Along the stretch that stays within 0.05 the closest sample wins; the first sample of the
    // stretch is f without being compared.
    double meilleur = 0.05;
    do {
        ++i;
        if (d(i) < meilleur) {
            meilleur = d(i);
            f = i;
        }
    } while (!(d(i) > 0.05 || i == n - 1));
    // The sample after the closest return is kept too, except at the end of the record.
    if (f < n - 1)
        ++f;
    // With s = 10 and f = 110, demi gives {10, 60}.
    return demi ? TIntervalle{s, s + (f - s) / 2} : TIntervalle{s, f};
}

TIntervalle SelectionOsc(const TAcquisitionOsc &a, int choix)
{
    // A negative count clamps to 0, giving {0, -1}, an empty range.
    const int n = std::clamp(a.NbrePointsLu, 0, TailleVoie);
    if (choix == xyTotalite || !a.Voie[1].Activee || !a.Voie[2].Activee)
        return {0, n - 1};
    return ChercheIntervalle(a.Voie[1].Valeur.data(), a.Voie[2].Valeur.data(), n, choix == xyDemiPeriode);
}

void CompleteNoms(TSaisieOsc &s)
{
    if (s.nom1.isEmpty())
        s.nom1 = QStringLiteral("VA");
    if (s.nom2.isEmpty())
        s.nom2 = QStringLiteral("VB");
}

TEnregistrement EnregistrementOsc(const TAcquisitionOsc &a, const TSaisieOsc &s)
{
    TEnregistrement e;
    e.nbreLus = std::clamp(a.NbrePointsLu, 0, TailleVoie);
    // The lambdas hold pointers into a, so values are formatted from the acquisition only when
    // read; Voie[0] is the time axis, Voie[1] and Voie[2] the two channels.
    const TvoieOsc *temps = &a.Voie[0];
    e.temps = [temps](int i) { return temps->strValeurR(i); };
    for (int n = 1; n <= 2; ++n) {
        if (!a.Voie[n].Activee)
            continue;
        const TvoieOsc *v = &a.Voie[n];
        TVoieEnregistree r;
        r.numero = n;
        r.nom = n == 1 ? s.nom1 : s.nom2;
        r.signif = n == 1 ? s.signif1 : s.signif2;
        r.valeur = [v](int i) { return v->strValeurR(i); };
        e.voies.append(r);
    }
    return e;
}

QString TexteEnvoiOsc(const TAcquisitionOsc &a, const TSaisieOsc &s, bool nouveauFichier,
                      const QString &identification)
{
    const TEnregistrement e = EnregistrementOsc(a, s);
    TOptionsTransfertOsc o;
    o.nouveauFichier = nouveauFichier;
    o.identification = identification;
    o.commentaireGeneral = s.commentaire;
    o.parametre = s.parametre;
    o.totalite = s.choix == xyTotalite;
    o.nbrePoints = a.NbrePoints;
    // The peak layout takes no selection: o.debut and o.fin keep their defaults on that path.
    const bool peak = a.modePeak && (constructeur == oAgilent || constructeur == oHewlett);
    if (peak)
        return TexteTransfert(PageTransfertPeak(e, o), CheminProgramme());
    const TIntervalle r = SelectionOsc(a, s.choix);
    o.debut = r.debut;
    o.fin = r.fin;
    return TexteTransfert(PageTransfertOsc(e, o), CheminProgramme());
}

QString NomSauvegardeOsc(const QString &nom, int filtre) { return AvecExtension(nom, ExtensionDuFiltre(filtre)); }

bool SauveOsc(const QString &nomFichier, const TAcquisitionOsc &a, const TSaisieOsc &s,
              const QString &identification, const QString &commentairePage)
{
    const TEnregistrement e = EnregistrementOsc(a, s);
    const TIntervalle r = SelectionOsc(a, s.choix);
    return SauveEnregistrement(nomFichier, TCheminSauvegarde::Oscillo, e, a.NbrePoints, r.debut, r.fin,
                               identification, commentairePage);
}
