#include "drivers/rigol.h"

#include "drivers/blocrigol.h"
#include "drivers/usbtmc.h"
#include "drivers/visa.h"
#include "link/echange.h"
#include "link/parsenumber.h"
#include "link/ticktimer.h"
#include "measure/unites.h"

#include <QLocale>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// Readings the instruments give for "no valid value" (9.9E37) read as NaN.
double valide(double v) { return std::isfinite(v) && std::fabs(v) <= 1e37 ? v : NaN(); }

[[noreturn]] void echec(const QString &texte) { throw EserieError(texte); }

} // namespace

TRigol::TRigol(TRigolVisa &visa) : visa_(visa) {}

bool TRigol::dialecteSiglent() const { return isVisa && visa_.isSIGLENT; }

// ---- Commands --------------------------------------------------------------------------

int TRigol::Ecrit(const QByteArray &SCPI)
{
    if (isVisa)
        return visa_.send(SCPI) ? int(SCPI.size()) : 0;
    // One command message: the text and its NUL in a 256-byte buffer.
    if (SCPI.size() > 255)
        return 0;
    char tampon[256] = {};
    std::memcpy(tampon, SCPI.constData(), size_t(SCPI.size()));
    const int r = WriteUSB(0, 1, Fsequence, int(SCPI.size()), tampon);
    ++Fsequence;
    return r;
}

void TRigol::Query(const QByteArray &SCPI, QByteArray &reponse)
{
    reponse.clear();
    if (isVisa) {
        visa_.getString(SCPI, reponse);
        if (dialecteSiglent())
            reponse = SansEnTeteSiglent(SCPI, reponse);
        return;
    }
    if (Ecrit(SCPI) == 0)
        return;
    char zeros[TailleReponseUSB] = {};
    const int demande = WriteUSB(0, 2, Fsequence, 0, zeros);
    ++Fsequence;
    if (demande == 0)
        return;
    char tampon[TailleReponseUSB];
    int longueur = 0;
    if (ReadUSB(0, &longueur, tampon, TailleReponseUSB) == 0) {
        horsPas();   // a reply still to come must not answer the next query
        return;
    }
    reponse = QByteArray(tampon, std::clamp(longueur, 0, TailleReponseUSB));
    if (reponse.endsWith('\n'))
        reponse.chop(1);
}

QByteArray TRigol::Query(const QByteArray &SCPI)
{
    QByteArray r;
    Query(SCPI, r);
    return r;
}

bool TRigol::QueryBool(const QByteArray &SCPI)
{
    const QByteArray r = Query(SCPI);
    return r.contains("ON") || r.contains('1');
}

QByteArray TRigol::SansEnTeteSiglent(const QByteArray &SCPI, const QByteArray &reponse)
{
    // Common commands ("*IDN?") carry no header; their replies may hold spaces.
    if (SCPI.startsWith('*'))
        return reponse;
    const qsizetype espace = reponse.indexOf(' ');
    if (espace <= 0 || !std::isalpha(quint8(reponse.at(0))))
        return reponse;
    for (qsizetype k = 0; k < espace; ++k) {
        const char c = reponse.at(k);
        if (!std::isalnum(quint8(c)) && c != ':' && c != '_')
            return reponse;
    }
    QByteArray reste = reponse.mid(espace + 1).trimmed();
    // A parameter query repeats its parameter: "C1:PAVA RMS,7.07E-01V".
    const qsizetype question = SCPI.indexOf('?');
    const QByteArray parametre = question >= 0 ? SCPI.mid(question + 1).trimmed().toUpper() : QByteArray();
    if (!parametre.isEmpty() && reste.toUpper().startsWith(parametre + ','))
        reste.remove(0, parametre.size() + 1);
    return reste;
}

double TRigol::LitNombreRigol(const QByteArray &reponse)
{
    // ParseNumber swaps the first "." or "," to the user's mark and drops the spaces.
    return valide(ParseNumber(QString::fromLatin1(reponse).trimmed()));
}

double TRigol::LitNombreSiglent(const QByteArray &reponse)
{
    QString s = QString::fromLatin1(reponse);
    const QString sep = QLocale().decimalPoint();
    if (sep == QLatin1String(",")) {
        const qsizetype i = s.indexOf(QLatin1Char('.'));
        if (i >= 0)
            s[i] = QLatin1Char(',');
    }
    s.remove(QLatin1Char(' '));
    // Prefix letters: M is milli, except in a sample rate where the search starts at K.
    static const struct { const char *lettres; const char *exposant; } prefixes[] = {
        {"N", "E-9"}, {"U", "E-6"}, {"M", "E-3"}, {"Kk", "E+3"}, {"M", "E+6"}, {"G", "E+9"},
    };
    const int debut = s.contains(QLatin1String("Sa/s")) ? 3 : 0;
    for (int k = debut; k < 6; ++k) {
        qsizetype pos = -1;
        for (const char *l = prefixes[k].lettres; *l; ++l) {
            const qsizetype p = s.indexOf(QLatin1Char(*l));
            if (p >= 0 && (pos < 0 || p < pos))
                pos = p;
        }
        if (pos >= 0) {
            s = s.left(pos) + QLatin1String(prefixes[k].exposant);
            break;
        }
    }
    qsizetype n = 0;
    while (n < s.size()) {
        const QChar c = s[n];
        if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char('+') && c != QLatin1Char('-') && c != QLatin1Char('.')
            && c != QLatin1Char('E') && c != QLatin1Char('e') && QString(c) != sep)
            break;
        ++n;
    }
    s.truncate(n);
    // A bare trailing exponent mark is no number (ParseNumber would read it as exa).
    if (s.isEmpty() || s.endsWith(QLatin1Char('E')) || s.endsWith(QLatin1Char('e')))
        return NaN();
    return valide(ParseNumber(s));
}

double TRigol::QueryFloat(const QByteArray &SCPI) { return LitNombreRigol(Query(SCPI)); }

double TRigol::QueryFloatSiglent(const QByteArray &SCPI) { return LitNombreSiglent(Query(SCPI)); }

namespace {

QString cite(const QByteArray &texte)
{
    QByteArray t = texte.left(40);
    for (char &c : t)
        if (quint8(c) < 32 || quint8(c) > 126)
            c = '?';
    return QStringLiteral("« ") + QString::fromLatin1(t) + (texte.size() > 40 ? QStringLiteral("… »") : QStringLiteral(" »"));
}

} // namespace

int TRigol::delai() const { return isVisa ? visa_.delai() : DelaiUSB(); }

void TRigol::horsPas()
{
    if (isVisa)
        visa_.horsPas();
    else if (FnumDevice > 0)
        EffaceUSB(0);
}

QByteArray TRigol::QueryExige(const QByteArray &SCPI)
{
    const QByteArray r = Query(SCPI);
    if (!r.isEmpty())
        return r;
    verifieLiaison();
    echec(QStringLiteral("Pas de réponse de l'oscilloscope à %1 en %2 ms : vérifier qu'il est allumé et libre "
                         "(pas de menu ouvert), puis recommencer")
              .arg(cite(SCPI)).arg(delai()));
}

double TRigol::nombreExige(const QByteArray &SCPI)
{
    const QByteArray r = QueryExige(SCPI);
    const double v = dialecteSiglent() ? LitNombreSiglent(r) : LitNombreRigol(r);
    if (std::isnan(v))
        echec(QStringLiteral("Réponse illisible de l'oscilloscope à %1 : %2").arg(cite(SCPI), cite(r)));
    return v;
}

bool TRigol::booleenExige(const QByteArray &SCPI)
{
    const QByteArray r = QueryExige(SCPI);
    return r.contains("ON") || r.contains('1');
}

void TRigol::waitOPC() { Query("*OPC?"); }

void TRigol::unLock() { Ecrit(":KEY:LOCK DISABLE"); }

void TRigol::getBaseDeTemps()
{
    Fdeltat = QueryFloat(":TIM:SCAL?");
    Forigine[0] = QueryFloat(":TIM:OFFS?") - 6 * Fdeltat;
}

void TRigol::litBaseDeTemps()
{
    Fdeltat = NaN();
    const double d = nombreExige(":TIM:SCAL?");
    if (!(d > 0))
        echec(QStringLiteral("Base de temps impossible lue sur l'oscilloscope (:TIM:SCAL? donne %1)").arg(d));
    const double o = nombreExige(":TIM:OFFS?");
    Fdeltat = d;
    Forigine[0] = o - 6 * Fdeltat;
}

// ---- Waveforms -------------------------------------------------------------------------

void TRigol::QueryWave(int voie)
{
    if (voie != 1 && voie != 2)
        return;
    verifieLiaison();
    try {
        if (dialecteSiglent())
            litVoieSiglent(voie);
        else
            litVoieRigol(voie);
    } catch (const EserieError &) {
        if (!isVisa && !perte().isEmpty()) {
            FnumDevice = 0;
            FermeUSB();
        } else {
            horsPas();   // the rest of the reply may still come
        }
        throw;
    }
    // A link lost during the read would pass for a channel switched off.
    verifieLiaison();
}

void TRigol::verifieLiaison()
{
    const QString p = perte();
    if (!p.isEmpty()) {
        if (!isVisa) {
            FnumDevice = 0;   // the next opening lists the instruments again
            FermeUSB();
        }
        echec(p);
    }
    if (!open())
        echec(QStringLiteral("Aucune liaison ouverte avec l'oscilloscope : le brancher, puis appuyer sur « Test »"));
}

namespace {

// The longest record without header.
constexpr qint64 LongueurBruteMax = *std::max_element(TRigol::LongueursBrutes.begin(), TRigol::LongueursBrutes.end());

// Whether the reader has all it needs: the block and its line ends, or a refusal.
bool fini(const TCollecteur &c, TCollecteur::Dialecte d)
{
    if (c.refuse() || c.surplus() > 0 || (!c.avecEntete() && c.recus() > LongueurBruteMax))
        return true;
    // After the block: one line feed from a Rigol, two from a Siglent.
    return c.complet() && c.apres() >= (d == TCollecteur::Dialecte::Siglent ? 2 : 1);
}

// Reads the chunks of one waveform reply into the collector.
// USB: until the instrument ends its message, a chunk is short, or nothing comes. VISA:
// until the message ends (USB resources), the block and its line ends are there, or
// nothing comes: the session's time-out before the first byte, SilenceFinMs after it on a
// socket. In every case the whole read ends by the time-out plus what the count announced
// (or the longest record without header) needs at DebitMinOctetsS: a trickle of bytes
// cannot hold it for ever.
void litReponse(TRigolVisa &visa, bool parVisa, TCollecteur &c, TCollecteur::Dialecte d, int delaiMs)
{
    const qint64 debut = TickClock::msecs();
    const auto echue = [&] {
        const qint64 n = c.avecEntete() ? c.annonce() : LongueurBruteMax;
        return TickClock::msecs() > debut + delaiMs + n * 1000 / TRigol::DebitMinOctetsS;
    };
    if (!parVisa) {
        char morceau[TRigol::TailleMorceauUSB];
        for (;;) {
            int n = 0;
            bool fin = false;
            if (ReadUSB(0, &n, morceau, TRigol::TailleMorceauUSB, &fin) == 0 || n <= 0)
                break;
            c.ajoute(morceau, std::min(n, TRigol::TailleMorceauUSB));
            if (fin || n < TRigol::TailleMorceauUSB || c.refuse() || c.surplus() > 0 || echue()
                || (!c.avecEntete() && c.recus() > LongueurBruteMax))
                break;
        }
        c.termine();
        return;
    }
    visa.attendDonnees(TRigol::PauseDonneesMs);
    const bool finConnue = visa.finDeMessageConnue();
    bool commence = false;
    QByteArray morceau;
    for (;;) {
        bool fin = false;
        const int attente = commence && !finConnue ? TRigol::SilenceFinMs : -1;
        if (visa.get_WavData(morceau, attente, &fin) <= 0)
            break;
        commence = true;
        c.ajoute(morceau.constData(), morceau.size());
        if (fin || fini(c, d) || echue())
            break;
    }
    c.termine();
}

QString nomVoie(int n) { return QStringLiteral("CH%1").arg(n); }

QString octetsVus(const QByteArray &b)
{
    QString t;
    for (char c : b)
        t += quint8(c) >= 32 && quint8(c) < 127 ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(quint8(c), 2, 16, QLatin1Char('0'));
    return t;
}

// Reports what went wrong with a reply, once the bytes that came are stored; perte, when
// not empty, tells that the link went with it. A block must be what it announced: its
// bytes all there and nothing else after them; a record without header one of the
// lengths the instrument sends.
void verifie(const TCollecteur &c, int n, const QString &perte, qint64 annonceMax)
{
    const QString suite = perte.isEmpty() ? QString() : QStringLiteral(". ") + perte;
    const QString voie = nomVoie(n);
    if (c.annonceRefusee())
        echec(QStringLiteral("Bloc de données refusé sur la voie %1 : %2 octets annoncés, plus que la mémoire "
                             "de l'oscilloscope n'en contient (%3 au plus)")
                  .arg(voie).arg(c.annonce()).arg(annonceMax) + suite);
    if (c.enteteInvalide() && c.entete().isEmpty())
        echec(QStringLiteral("Pas de bloc de données sur la voie %1 : aucun « # » dans les %2 premiers octets de la réponse")
                  .arg(voie).arg(TCollecteur::PrefixeMax) + suite);
    if (c.enteteInvalide() || c.enteteCoupe())
        echec(QStringLiteral("En-tête du bloc de données illisible sur la voie %1 : « %2 » au lieu de « # », "
                             "un chiffre et le nombre d'octets")
                  .arg(voie, octetsVus(c.entete())) + suite);
    if (c.stockes() == 0 && c.recus() == 0 && c.apres() == 0 && c.enteteAttendu() && perte.isEmpty())
        echec(QStringLiteral("Aucune donnée reçue de l'oscilloscope sur la voie %1 : pas de réponse à la "
                             "demande de la courbe dans le délai")
                  .arg(voie));
    if (c.stockes() == 0)
        echec(QStringLiteral("Aucune donnée reçue de l'oscilloscope sur la voie %1").arg(voie) + suite);
    if (c.avecEntete() && c.recus() < c.annonce())
        echec(QStringLiteral("Bloc de données incomplet sur la voie %1 : %2 octets reçus sur %3 annoncés")
                  .arg(voie).arg(c.recus()).arg(c.annonce()) + suite);
    if (c.avecEntete() && c.surplus() > 0)
        echec(QStringLiteral("Bloc de données plus long qu'annoncé sur la voie %1 : %2 octets annoncés, "
                             "au moins %3 de plus reçus")
                  .arg(voie).arg(c.annonce()).arg(c.surplus()) + suite);
    if (!c.avecEntete()) {
        const auto &l = TRigol::LongueursBrutes;
        if (std::find(l.begin(), l.end(), c.recus()) == l.end()) {
            const auto p = std::upper_bound(l.begin(), l.end(), c.recus());
            if (p != l.end())
                echec(QStringLiteral("Bloc de données incomplet sur la voie %1 : %2 octets reçus sans en-tête, "
                                     "%3 attendus")
                          .arg(voie).arg(c.recus()).arg(*p) + suite);
            echec(QStringLiteral("Bloc de données de longueur inattendue sur la voie %1 : plus de %2 octets reçus "
                                 "sans en-tête")
                      .arg(voie).arg(c.recus() > LongueurBruteMax ? LongueurBruteMax : c.recus()) + suite);
        }
    }
    if (!perte.isEmpty())
        echec(perte);
}

} // namespace

QString TRigol::perte() const
{
    if (isVisa)
        return visa_.liaisonPerdue() ? visa_.messageLiaisonPerdue() : QString();
    return FnumDevice > 0 && USBPerdu(0)
               ? QStringLiteral("Liaison perdue avec l'oscilloscope USB : vérifier le câble et l'oscilloscope, "
                                "puis appuyer sur « Test »")
               : QString();
}

void TRigol::litVoieRigol(int n)
{
    const QByteArray prefixe = ":CHAN" + QByteArray::number(n) + ":";
    Factive[n] = booleenExige(prefixe + "DISP?");
    if (!Factive[n])
        return;
    if (!(Fdeltat > 0))
        litBaseDeTemps();
    const double echelle = nombreExige(prefixe + "SCAL?");
    if (!(echelle > 0))
        echec(QStringLiteral("Calibre impossible lu sur la voie %1 (%2 V/div)").arg(nomVoie(n)).arg(echelle));
    Fincrement[n] = -echelle / 25;
    Freference[n] = 125;
    Forigine[n] = -nombreExige(prefixe + "OFFS?");
    if (booleenExige(prefixe + "INV?"))
        Forigine[n] = -Forigine[n];
    const QByteArray commande = ":WAV:DATA? CHAN" + QByteArray::number(n);
    if (Ecrit(commande) == 0)
        echec(QStringLiteral("Commande non transmise à l'oscilloscope : ") + QString::fromLatin1(commande));
    if (!isVisa) {
        char zeros[TailleReponseUSB] = {};
        const int demande = WriteUSB(0, 2, Fsequence, 0, zeros);
        ++Fsequence;
        if (demande == 0)
            echec(QStringLiteral("Demande de données non transmise à l'oscilloscope (voie %1)").arg(nomVoie(n)));
    }
    TCollecteur c(TCollecteur::Dialecte::Rigol, data[size_t(n)].data(), NbreMaxOctets, AnnonceMaxRigol);
    litReponse(visa_, isVisa, c, TCollecteur::Dialecte::Rigol, delai());
    NbrePointsRigol = c.stockes();
    verifie(c, n, perte(), AnnonceMaxRigol);
    // The record spans 12 divisions whatever part of it was kept.
    Fincrement[0] = Fdeltat * 12 / double(c.recus());
}

void TRigol::litVoieSiglent(int n)
{
    const QByteArray prefixe = "C" + QByteArray::number(n) + ":";
    Factive[n] = booleenExige(prefixe + "TRA?");
    if (!Factive[n])
        return;
    const double echelle = nombreExige(prefixe + "VDIV?");
    if (!(echelle > 0))
        echec(QStringLiteral("Calibre impossible lu sur la voie %1 (%2 V/div)").arg(nomVoie(n)).arg(echelle));
    Fincrement[n] = echelle / 25;
    Forigine[n] = -nombreExige(prefixe + "OFST?");
    Forigine[0] = nombreExige("TRDL?");
    const double sara = nombreExige("SARA?");
    if (!(sara > 0))
        echec(QStringLiteral("Fréquence d'échantillonnage impossible lue sur l'oscilloscope (SARA? donne %1)").arg(sara));
    Fincrement[0] = 1 / sara;
    if (booleenExige(prefixe + "INVS?"))
        Forigine[n] = -Forigine[n];
    const QByteArray commande = prefixe + "WF? DAT2";
    if (Ecrit(commande) == 0)
        echec(QStringLiteral("Commande non transmise à l'oscilloscope : ") + QString::fromLatin1(commande));
    TCollecteur c(TCollecteur::Dialecte::Siglent, data[size_t(n)].data(), NbreMaxOctets, AnnonceMaxSiglent);
    litReponse(visa_, true, c, TCollecteur::Dialecte::Siglent, delai());
    NbrePointsRigol = c.stockes();
    verifie(c, n, perte(), AnnonceMaxSiglent);
}

// ---- Samples ---------------------------------------------------------------------------

const quint8 *TRigol::donnees(int voie) const
{
    return voie == 1 || voie == 2 ? data[size_t(voie)].data() : nullptr;
}

double TRigol::getValeur(indiceVoieRigol voie, int i) const
{
    if (voie == 0)
        return i * Fincrement[0] + Forigine[0];
    if ((voie != 1 && voie != 2) || i < 0 || i > NbreMaxOctets)
        return NaN();
    const int b = data[size_t(voie)][size_t(i)];
    if (dialecteSiglent()) {
        const int code = b <= 127 ? b : b - 256;   // two's complement
        return code * Fincrement[voie] + Forigine[voie];
    }
    return (b - Freference[voie]) * Fincrement[voie] + Forigine[voie];
}

QString TRigol::getValeurStr(indiceVoieRigol voie, int i) const { return FormatNumber(getValeur(voie, i)); }

bool TRigol::getActive(indiceVoieRigol voie) const
{
    return voie == 0 || ((voie == 1 || voie == 2) && Factive[voie]);
}

double TRigol::getOrigine(indiceVoieRigol voie) const { return voie >= 0 && voie <= 2 ? Forigine[voie] : NaN(); }

double TRigol::getIncrement(indiceVoieRigol voie) const { return voie >= 0 && voie <= 2 ? Fincrement[voie] : NaN(); }

int TRigol::getReference(indiceVoieRigol voie) const { return voie == 1 || voie == 2 ? Freference[voie] : 0; }

// ---- Opening ---------------------------------------------------------------------------

QByteArray TRigol::RaccourcitIdent(const QByteArray &identification)
{
    // Written for a maker field of 18 characters ("RIGOL TECHNOLOGIES"): its comma is
    // character 19, and the model ends at the next comma.
    const qsizetype p = identification.mid(19).indexOf(',');
    return p >= 0 ? identification.left(p + 19) : identification;
}

bool TRigol::open() const { return isVisa ? visa_.open() : FnumDevice > 0; }

void TRigol::setOpen(bool ouvrir)
{
    if (!RigolUSBDisponible())
        return;
    if (ouvrir) {
        if (FnumDevice > 0)
            return;
        Fsequence = 0;
        Fident.clear();
        FidentComplete.clear();
        FnumDevice = GetDeviceNum();
        if (FnumDevice == 0)
            return;
        isVisa = false;
        const QByteArray idn = Query("*IDN?");
        if (idn.isEmpty()) {
            // An instrument that does not answer cannot be driven.
            FnumDevice = 0;
            FermeUSB();
            return;
        }
        FidentComplete = idn;
        Fident = RaccourcitIdent(idn);
    } else {
        if (FnumDevice == 0)
            return;
        unLock();
    }
}

void TRigol::fermeUSB()
{
    if (FnumDevice == 0)
        return;
    FnumDevice = 0;
    FermeUSB();
}

// ---- Period and phase ------------------------------------------------------------------

int TRigol::niveau(int voie, int i) const
{
    const int b = data[size_t(voie)][size_t(i)];
    // Siglent bytes are signed codes: offset them so that the order of levels is kept.
    return dialecteSiglent() ? (b <= 127 ? b + 128 : b - 128) : b;
}

void TRigol::chercheZeros()
{
    const int N = std::clamp(NbrePointsRigol, 0, NbreMaxOctets);
    for (int v = 1; v <= 2; ++v) {
        int mx = 0, mn = 255;
        for (int i = 0; i < N; ++i) {
            mx = std::max(mx, niveau(v, i));
            mn = std::min(mn, niveau(v, i));
        }
        FvaleurMoy[v] = N > 0 ? (mx + mn) / 2 : 0;
    }
    FindexZero1 = 0;
    if (N < 2) {
        FindexZero2 = std::max(N - 1, 0);
        Fperiodique = false;
        return;
    }
    Fperiodique = true;
    const int m = FvaleurMoy[1];
    auto ecart = [&](int i) { return niveau(1, i) - m; };
    // The side of the waveform at sample i: a sample right at the mid-level takes the side
    // of the next one that is not, or a full period would be taken for half of one.
    auto cote = [&](int i) {
        while (i < N && ecart(i) == 0)
            ++i;
        return i < N ? ecart(i) : -1;
    };
    int c = cote(0);
    while (FindexZero1 < N / 2 && ecart(FindexZero1) * c > 0)
        ++FindexZero1;
    const int cote1 = cote(FindexZero1);
    FindexZero2 = FindexZero1 + 16;
    while (FindexZero2 < N && ecart(FindexZero2) * cote1 > 0)
        ++FindexZero2;
    FindexZero2 += 16;
    while (FindexZero2 < N && ecart(FindexZero2) * cote1 < 0)
        ++FindexZero2;
    if (FindexZero2 >= N) {
        FindexZero1 = 0;
        FindexZero2 = N - 1;
        Fperiodique = false;
    }
}

double TRigol::phase()
{
    if (!Factive[1] || !Factive[2])
        return NaN();
    chercheZeros();
    if (!Fperiodique)
        return NaN();
    const int z1 = FindexZero1, z2 = FindexZero2, q = (z2 - z1) / 4;
    if (z2 + q > NbrePointsRigol)
        return NaN();
    const int m1 = FvaleurMoy[1], m2 = FvaleurMoy[2];
    qint64 X = 0, Y = 0;   // 32 768 products of up to 255 × 255 overflow 32 bits
    for (int i = z1; i < z2; ++i) {
        const qint64 a = niveau(1, i) - m1;
        X += a * (niveau(2, i) - m2);
        Y += a * (niveau(2, i + q) - m2);
    }
    if (X == 0 && Y == 0)
        return NaN();   // CH2 flat where CH1 is not: no angle
    return std::atan2(double(Y), double(X)) * 180.0 / std::numbers::pi;
}
