/*
 * Turns a TPage into the texts the export writes: a KVX text in sections, a tab or CSV table, a
 * simple tab table, and the transfer text with its optional parameter, uncertainty, XY and line
 * sections. A TPage holds columns (name, unit, meaning), rows of value texts, comments and these
 * optional parts. Every line ends with FinLigneCRLF, except in TexteTableau, which takes its line
 * end as an argument. The file also chooses the form and extension of a file name from its suffix
 * and the save path, and works out the step that thins rows to a wanted count.
 */
#include "export/page.h"

#include "link/parsenumber.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {

const QChar tab = QLatin1Char('\t');

// Fields joined by the page's separator placement.
QString joint(const QStringList &champs, TSeparation sep)
{
    if (sep == TSeparation::Avant)
        return champs.join(tab);
    QString s;
    for (const QString &c : champs) {
        s += c;
        s += tab;
    }
    return s;
}

// The member pointer picks one text per column, in column order.
QStringList champ(const TPage &page, QString TColonne::*membre)
{
    QStringList l;
    l.reserve(page.colonnes.size());
    for (const TColonne &c : page.colonnes)
        l.append(c.*membre);
    return l;
}

// "£" n " KEYWORD" then one line per column.
void sectionEntete(QString &s, const QStringList &valeurs, const char *motCle)
{
    // Example: two column names give the line "£2 NOM VAR", followed by one line for each name.
    s += QChar(0x00A3) + QString::number(valeurs.size()) + QLatin1Char(' ') + QLatin1String(motCle) + FinLigneCRLF();
    for (const QString &v : valeurs)
        s += v + FinLigneCRLF();
}

} // namespace

QString SurUneLigne(const QString &texte)
{
    // CRLF is replaced first, so the pair turns into one space rather than two. The Unicode line
    // and paragraph separators are replaced as well.
    QString s = texte;
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(0x2028), QChar(0x2029)})
        s.replace(c, QLatin1Char(' '));
    return s;
}

QString CheminProgramme()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

QString TexteKvx(const TPage &page, const QString &cheminProgramme)
{
    const QString fin = FinLigneCRLF();
    QString s;
    // After the header line, the five sections come in a fixed order. Then '&' is followed by the
    // row count, and each value in a row is followed by a space, the last one included.
    s += QStringLiteral("QUINTARE KORVALIS WINDOWS 1.0") + fin;
    sectionEntete(s, champ(page, &TColonne::nom), "NOM VAR");
    sectionEntete(s, champ(page, &TColonne::unite), "UNITE VAR");
    sectionEntete(s, champ(page, &TColonne::signif), "SIGNIF VAR");
    sectionEntete(s, {cheminProgramme}, "ACQUISITION");
    sectionEntete(s, {SurUneLigne(page.commentairePage)}, "PAGE COMMENT");
    s += QLatin1Char('&') + QString::number(page.lignes.size()) + QStringLiteral(" VALEUR VAR") + fin;
    for (const QStringList &ligne : page.lignes) {
        for (const QString &v : ligne) {
            s += v;
            s += QLatin1Char(' ');
        }
        s += fin;
    }
    return s;
}

QString ChampCsv(const QString &champ, QChar separateur)
{
    // Example: the field a"b,c with ',' as separator becomes "a""b,c": quotes are doubled and the
    // whole field is enclosed.
    const bool cite = champ.contains(separateur) || champ.contains(QLatin1Char('"'))
                      || champ.contains(QLatin1Char('\n')) || champ.contains(QLatin1Char('\r'));
    if (!cite)
        return champ;
    QString s = champ;
    s.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString TexteTableau(const TPage &page, const QString &identification, QChar separateur,
                     const QString &finLigne)
{
    // A tab table keeps the typed texts as they are; a comma or semicolon table quotes the
    // fields a CSV reader would otherwise split (an identification holds commas).
    const bool csv = separateur != tab;
    const auto ligneDe = [&](const QStringList &champs) {
        if (!csv)
            return champs.join(separateur);
        QStringList l;
        l.reserve(champs.size());
        for (const QString &c : champs)
            l.append(ChampCsv(c, separateur));
        return l.join(separateur);
    };
    // The first line is a single field, so it is quoted whenever the identification holds the
    // separator.
    QString s = ligneDe({QStringLiteral("Acquisition par ") + identification}) + finLigne;
    s += ligneDe(champ(page, &TColonne::nom)) + finLigne;
    s += ligneDe(champ(page, &TColonne::unite)) + finLigne;
    s += ligneDe(champ(page, &TColonne::signif)) + finLigne;
    for (const QStringList &ligne : page.lignes)
        s += ligneDe(ligne) + finLigne;
    return s;
}

QString TexteTableauSimple(const TPage &page, const QString &identification)
{
    const QString fin = FinLigneCRLF();
    // Unlike TexteTableau, the identification stands alone and is never quoted. The header rows
    // have no trailing tab, while each data row ends with one.
    QString s = identification + fin;
    s += champ(page, &TColonne::nom).join(tab) + fin;
    s += champ(page, &TColonne::unite).join(tab) + fin;
    s += champ(page, &TColonne::signif).join(tab) + fin;
    for (const QStringList &ligne : page.lignes)
        s += joint(ligne, TSeparation::Apres) + fin;
    return s;
}

bool ParametreEcrit(const TParametre &p)
{
    // The parameter counts only with a non-empty name and a value that ParseNumber does not turn
    // into NaN.
    return !p.nom.isEmpty() && !std::isnan(ParseNumber(p.valeur));
}

QString TexteTransfert(const TPage &page, const QString &cheminProgramme)
{
    const QString fin = FinLigneCRLF();
    const TSeparation sep = page.separation;
    QString s;
    // The lines come in a fixed order: program path, page comment, general comment, the three
    // header rows and the data rows. The optional sections follow.
    s += cheminProgramme + fin;
    s += SurUneLigne(page.commentairePage) + fin;
    s += SurUneLigne(page.commentaireGeneral) + fin;
    s += joint(champ(page, &TColonne::nom), sep) + fin;
    s += joint(champ(page, &TColonne::unite), sep) + fin;
    s += joint(champ(page, &TColonne::signif), sep) + fin;
    for (const QStringList &ligne : page.lignes)
        s += joint(ligne, sep) + fin;
    if (page.avecIncertitude) {
        s += QLatin1Char('&') + QString::number(page.incertitudes.size()) + QStringLiteral(" INCERT") + fin;
        for (const QStringList &ligne : page.incertitudes)
            s += joint(ligne, sep) + fin;
    }
    if (ParametreEcrit(page.parametre)) {
        // A blank line comes before the parameter's name, unit and value.
        s += fin;
        s += SurUneLigne(page.parametre.nom) + fin;
        s += SurUneLigne(page.parametre.unite) + fin;
        s += SurUneLigne(page.parametre.valeur) + fin;
    }
    if (page.avecXY) {
        s += QStringLiteral("&1 NOMX") + fin + page.nomX + fin;
        s += QStringLiteral("&1 NOMY") + fin + page.nomY + fin;
    }
    if (page.styleLigne) {
        // One "2" line is written for each column beyond the first. Example: three columns give
        // "&2 LIGNE" then two lines; no columns give "&0 LIGNE".
        const qsizetype k = page.colonnes.isEmpty() ? 0 : page.colonnes.size() - 1;
        s += QLatin1Char('&') + QString::number(k) + QStringLiteral(" LIGNE") + fin;
        for (qsizetype i = 0; i < k; ++i)
            s += QStringLiteral("2") + fin;
    }
    return s;
}

// ---- Choice of form ---------------------------------------------------------

TForme FormeParExtension(const QString &nomFichier, TCheminSauvegarde chemin)
{
    // The suffix is compared in upper case, so ".kvx" and ".KVX" both give Kvx.
    const QString ext = QFileInfo(nomFichier).suffix().toUpper();
    switch (chemin) {
    case TCheminSauvegarde::Oscillo:
        if (ext == QLatin1String("KVX"))
            return TForme::Kvx;
        return ext == QLatin1String("CSV") ? TForme::Csv : TForme::Tabulation;
    case TCheminSauvegarde::TableauRigol:
        return ext == QLatin1String("CSV") ? TForme::Csv : TForme::Tabulation;
    case TCheminSauvegarde::KorvalisRigol:
        return ext == QLatin1String("KVX") ? TForme::Kvx : TForme::TableauSimple;
    }
    // Reached only with a value outside the three cases.
    return TForme::Tabulation;
}

QString AvecExtension(const QString &nomFichier, const QString &ext)
{
    const QFileInfo info(nomFichier);
    // A folder, a device or a pipe is named as it is: the save writes into it or refuses it,
    // never into a sibling file of the same name plus the extension.
    if (!info.suffix().isEmpty() || (info.exists() && !info.isFile()))
        return nomFichier;
    QString base = nomFichier;
    if (base.endsWith(QLatin1Char('.')) && ext.startsWith(QLatin1Char('.')))
        base.chop(1);
    return base + ext;
}

QString ExtensionDuFiltre(int filtre)
{
    // Filter 1 gives ".txt", filter 2 gives ".csv", and any other value, 0 included, gives ".KVX".
    switch (filtre) {
    case 1: return QStringLiteral(".txt");
    case 2: return QStringLiteral(".csv");
    default: return QStringLiteral(".KVX");
    }
}

QChar SeparateurCsv()
{
    // Where the decimal mark is not a point, the separator is ';' so that decimal commas do not
    // split fields.
    return QLocale().decimalPoint() == QLatin1String(".") ? QLatin1Char(',') : QLatin1Char(';');
}

// ---- Reductions -------------------------------------------------------------

int PasReduction(int nbreLus, int nbrePoints)
{
    // The step is the integer quotient. Example: 1000 read for 300 points gives 3, while 100 read
    // for 300 points gives 0, taken as 1. A non-positive count also gives 1.
    if (nbrePoints <= 0 || nbreLus <= 0)
        return 1;
    const int k = nbreLus / nbrePoints;
    return k == 0 ? 1 : k;
}

int NbreLignesReduites(int nbreLus, int nbrePoints)
{
    if (nbreLus <= 0)
        return 0;
    const int k = PasReduction(nbreLus, nbrePoints);
    // Ceiling division: 1000 read with step 3 gives (1000 + 2) / 3 = 334 rows.
    return (nbreLus + k - 1) / k;
}

int PasTransfert(int debut, int fin, int nbrePoints)
{
    // The range is inclusive: debut 10 and fin 19 count as 10 points read.
    return PasReduction(fin - debut + 1, nbrePoints);
}
