/*
 * Simulates three oscilloscope genres for the simulator's command engine. The constructor fills
 * the identity and sample count for the genre, then construit registers the handlers shared by all
 * genres plus either the construitRigol or the construitSiglent table. Handlers read and write the
 * two SimRigolVoie channels and the time-base fields directly, and queries format numbers with
 * nombre or FormatSiglent. Waveform queries go through repondOnde, which builds a block from
 * echantillons, injects the faults set in defauts, counts replies in nbreOndes and sets
 * couperApres for the transport. Measurements come from SimMesures::de over the same screen window
 * that echantillons samples.
 */
#include "simrigol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

// ---------------------------------------------------------------- faults

bool SimRigolDefauts::ajoute(const QString &nom, const QString &valeur)
{
    // Flag faults take no value: "truncate=1" is refused, because a nonempty value falls through
    // to the final false.
    if (nom == "truncate" && valeur.isEmpty()) { tronque = true; return true; }
    if (nom == "baddigits" && valeur.isEmpty()) { chiffresFaux = true; return true; }
    if (nom == "drop" && valeur.isEmpty()) { coupure = true; return true; }
    if (nom == "held" && valeur.isEmpty()) { retenue = true; return true; }
    if (nom == "badcount") {
        bool ok = true;
        // An empty value makes the header announce 10 bytes fewer than are sent, and "badcount=5"
        // announces 5 more. A non-numeric value leaves the fault off and returns false.
        const qint64 d = valeur.isEmpty() ? -10 : valeur.toLongLong(&ok);
        if (!ok) return false;
        ecart = true;
        ecartCompte = d;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------- formats

QByteArray FormatSiglent(double v, const char *unite)
{
    char b[64];
    // %.2E keeps three significant digits in exponent form, so 0.001 with "S" gives "1.00E-03S".
    std::snprintf(b, sizeof b, "%.2E%s", v, unite);
    return QByteArray(b);
}

QByteArray FormatSaraSiglent(double v)
{
    static const struct { double f; const char *p; } prefixes[] = {{1e9, "G"}, {1e6, "M"}, {1e3, "k"}, {1.0, ""}};
    for (const auto &p : prefixes) {
        // Prefixes are tried from largest to smallest and the first one not above v wins. The 1.0
        // entry always matches, so values below 1e3, zero and negatives included, print without a
        // prefix.
        if (v >= p.f || p.f == 1.0) {
            const double m = v / p.f;
            char b[64];
            // Decimals shrink as the mantissa grows, so three significant digits show: 2.5e8 gives
            // m=250 and "250MSa/s", while 1.2e7 gives m=12 and "12.0MSa/s".
            std::snprintf(b, sizeof b, m >= 100 ? "%.0f%sSa/s" : m >= 10 ? "%.1f%sSa/s" : "%.2f%sSa/s", m, p.p);
            return QByteArray(b);
        }
    }
    return QByteArray();
}

namespace {

// Measurement fields at or above this value mark a result that could not be measured; PAVA replies
// print such a value as "****".
constexpr double Invalide = SimMesures::Invalide;

QString argMaj(const SimCall &c) { return c.args.trimmed().toUpper(); }

} // namespace

// ---------------------------------------------------------------- model

bool SimRigolModel::genrePour(const QString &nom, Genre &g)
{
    // The match is case-insensitive, and the SDS1000X-E name is also accepted without its dash.
    const QString n = nom.toUpper();
    if (n == "DS1000E") { g = DS1000E; return true; }
    if (n == "DS1000Z") { g = DS1000Z; return true; }
    if (n == "SDS1000X-E" || n == "SDS1000XE") { g = SDS1000XE; return true; }
    return false;
}

// Each genre has a fixed identity: the *IDN? reply, the USB ids and serial that the port layer
// publishes, the samples per waveform, and whether blocks of the non-SDS1000XE genres carry a "#"
// header.
SimRigolModel::SimRigolModel(Genre g) : genre(g)
{
    switch (g) {
    case DS1000E:
        idn = "RIGOL TECHNOLOGIES,DS1102E,DS1EB104702974,00.04.01.00.02";
        idVendeur = 0x1AB1; idProduit = 0x0588; serie = "DS1EB104702974";
        points = 600; entete = false;
        break;
    case DS1000Z:
        idn = "RIGOL TECHNOLOGIES,DS1104Z,DS1ZA000000001,00.04.04.SP4";
        idVendeur = 0x1AB1; idProduit = 0x04CE; serie = "DS1ZA000000001";
        points = 1200; entete = true;
        break;
    case SDS1000XE:
        idn = "Siglent Technologies,SDS1202X-E,SDSMMEBD2R1234,8.2.6.1.37R4";
        idVendeur = 0xF4EC; idProduit = 0xEE38; serie = "SDSMMEBD2R1234";
        points = 1400; entete = true;
        break;
    }
    // Channel 2's default signal has half amplitude and a -90 degree phase. construit must run
    // after genre is set, because it picks the command table from it.
    voie[1].signal.amplitude = 0.5;
    voie[1].signal.phaseDeg = -90.0;
    construit();
}

QString SimRigolModel::name() const
{
    return genre == DS1000E ? "DS1000E" : genre == DS1000Z ? "DS1000Z" : "SDS1000X-E";
}

// Restores the channel settings and the time base only. Each channel's signal, the faults,
// nbreOndes, the panel lock and enTeteSiglent keep their values.
void SimRigolModel::reset()
{
    for (SimRigolVoie &v : voie) {
        v.echelle = 0.5; v.decalage = 0.0; v.inverse = false; v.affichee = true;
    }
    tdiv = 1e-3; toff = 0.0; trdl = 0.0;
    formeTemps = "YT"; modeTemps = "MAIN";
}

void SimRigolModel::setSignal(int channel, const SimSignal &s)
{
    // Channel numbers outside 1..2 are ignored without error.
    if (channel >= 1 && channel <= 2)
        voie[channel - 1].signal = s;
}

bool SimRigolModel::regleVoie(int n, const QString &texte)
{
    if (n < 1 || n > 2)
        return false;
    SimRigolVoie &v = voie[n - 1];
    // Each comma-separated key=value item must parse as a number, and scale must also be positive.
    // A bad item returns false, but items before it stay applied: "scale=1,foo=2" sets the scale
    // to 1 and then fails.
    for (const QString &morceau : texte.split(',', Qt::SkipEmptyParts)) {
        const QString k = morceau.section('=', 0, 0).trimmed().toLower();
        const QString val = morceau.section('=', 1).trimmed();
        bool ok = false;
        const double x = val.toDouble(&ok);
        if (k == "scale" && ok && x > 0) v.echelle = x;
        else if (k == "offset" && ok) v.decalage = x;
        else if (k == "inv" && ok) v.inverse = x != 0;
        else if (k == "disp" && ok) v.affichee = x != 0;
        else return false;
    }
    return true;
}

double SimRigolModel::tempsEchantillon(int j) const
{
    // For SDS1000XE, sampling starts at the trigger delay and steps by 1/sara(), which is 14
    // divisions spread over points.
    if (genre == SDS1000XE)
        return trdl + j / sara();
    // Otherwise the 12-division window is centred on toff. With tdiv=1e-3 and points=600, sample 0
    // is at -6 ms, the step is 20 µs and the last sample falls at 5.98 ms.
    return toff - 6.0 * tdiv + j * (12.0 * tdiv / points);
}

SimSignal SimRigolModel::entree(int n) const { return banc.entree(n, voie[0].signal, voie[1].signal); }

void SimRigolModel::prepare()
{
    // Hands the bench the time per division, the divisions on screen (14 for SDS1000XE, 12
    // otherwise) and channel 1's signal.
    banc.regleBaseDeTemps(tdiv, genre == SDS1000XE ? 14.0 : 12.0, voie[0].signal);
}

// Measurements of the displayed trace (inversion included) over the screen, which spans 10
// divisions vertically about minus the offset (the range of the samples).
SimMesures SimRigolModel::mesures(int n, int quoi) const
{
    // Both inputs are built first so that each SimTrace can point into s, which lives until de
    // returns.
    const SimSignal s[2] = {entree(1), entree(2)};
    auto trace = [&](int k) {
        const SimRigolVoie &v = voie[k - 1];
        SimTrace t;
        t.signal = &s[k - 1];
        t.inverse = v.inverse;
        t.division = v.echelle;
        // The screen centre is minus the effective offset, and inversion flips the offset's sign
        // first. With offset 0.2 V and scale 0.5 V the window runs from -2.7 V to 2.3 V.
        const double centre = -(v.inverse ? -v.decalage : v.decalage);
        t.bas = centre - 5.0 * v.echelle;
        t.haut = centre + 5.0 * v.echelle;
        return t;
    };
    // 3 - n picks the other channel as the reference trace b.
    const SimTrace a = trace(n), b = trace(3 - n);
    if (genre == SDS1000XE)
        return SimMesures::de(a, &b, trdl, 14.0 * tdiv, quoi);
    return SimMesures::de(a, &b, toff - 6.0 * tdiv, 12.0 * tdiv, quoi);
}

QByteArray SimRigolModel::echantillons(int n) const
{
    const SimRigolVoie &v = voie[n - 1];
    const SimSignal signal = entree(n);
    QByteArray d;
    d.reserve(points);
    // The offset is applied after inversion, with its sign flipped to match, as in mesures.
    const double dec = v.inverse ? -v.decalage : v.decalage;
    for (int j = 0; j < points; ++j) {
        double w = signal.valueAt(tempsEchantillon(j));
        if (v.inverse)
            w = -w;
        if (genre == SDS1000XE) {
            // Signed codes, 25 per division, sent in two's complement.
            const double code = std::clamp(std::round((w + dec) * 25.0 / v.echelle), -128.0, 127.0);
            d.append(char(qint8(code)));
        } else {
            // 125 stands for minus the offset; 25 codes per division, growing downwards.
            const double b = std::clamp(std::round(125.0 - (w + dec) * 25.0 / v.echelle), 0.0, 255.0);
            d.append(char(quint8(b)));
        }
    }
    return d;
}

QByteArray SimRigolModel::nombre(double v) const
{
    char b[64];
    // DS1000Z answers with seven significant digits and the others with four, so 1e-3 gives
    // "1.000000e-03" or "1.000e-03".
    std::snprintf(b, sizeof b, genre == DS1000Z ? "%.6e" : "%.3e", v);
    return QByteArray(b);
}

QByteArray SimRigolModel::enteteSig(const SimCall &c, const char *nom) const
{
    // With headers off the reply is the bare value. Otherwise a channel query gets a prefix such
    // as "C1:VDIV ", and one without a suffix gets "TDIV ".
    if (!enTeteSiglent)
        return QByteArray();
    QByteArray h;
    if (!c.suffixes.isEmpty())
        h = "C" + QByteArray::number(c.suffix(0)) + ":";
    return h + nom + " ";
}

SimRigolVoie *SimRigolModel::voieDe(const SimCall &c)
{
    const int n = c.suffix(0);
    // A null result makes every channel handler stay silent, so a query on channel 3 gets no
    // reply.
    return (n >= 1 && n <= 2) ? &voie[n - 1] : nullptr;
}

void SimRigolModel::repondOnde(SimEngine &e, int n)
{
    const QByteArray d = echantillons(n);
    const bool siglent = genre == SDS1000XE;
    const bool avecEntete = siglent || entete;
    const int chiffres = genre == DS1000E ? 8 : 9;
    // nbreOndes counts every waveform reply, and faults apply from reply number defauts.apres
    // onwards. With apres=3, the first two replies are sent intact.
    const bool f = ++nbreOndes >= defauts.apres;
    qint64 annonce = d.size();
    if (f && defauts.ecart)
        annonce = std::clamp<qint64>(annonce + defauts.ecartCompte, 0, chiffres == 8 ? 99999999 : 999999999);
    QByteArray tete;
    if (avecEntete) {
        char b[32];
        // The header is "#", the digit count, then the zero-padded count: 1200 samples with 9
        // digits give "#9000001200".
        std::snprintf(b, sizeof b, "#%d%0*lld", chiffres, chiffres, static_cast<long long>(annonce));
        tete = b;
        if (f && defauts.chiffresFaux)
            for (qsizetype k = 2; k < tete.size(); ++k)
                tete[k] = char('A' + (k - 2));
    }
    QByteArray prefixe;
    if (siglent && enTeteSiglent)
        prefixe = "C" + QByteArray::number(n) + ":WF DAT2,";
    // SDS1000XE ends blocks with two newlines and headed blocks of the other genres with one.
    // Headerless DS1000E blocks end with none.
    QByteArray corps = d, fin = siglent ? "\n\n" : (avecEntete ? "\n" : "");
    if (f && defauts.tronque) {
        // Truncation sends half the samples and also drops the terminator.
        corps = d.left(d.size() / 2);
        fin.clear();
    }
    const QByteArray tout = prefixe + tete + corps + fin;
    if (f && defauts.coupure)
        couperApres = prefixe.size() + tete.size() + d.size() / 2;
    const QByteArray t = e.terminator();
    // The engine's terminator is cleared while the block is sent, so none is added after the
    // block's own ending. It is restored afterwards for later text replies.
    e.setTerminator(QByteArray());
    e.replyText(tout);
    e.setTerminator(t);
}

void SimRigolModel::construit()
{
    // Handlers common to every genre. *OPC, *CLS and (in construitRigol) RUN/STOP are accepted and
    // change nothing.
    on("*IDN?", [this](SimEngine &e, const SimCall &) { e.replyText(idn); });
    on("*OPC?", [](SimEngine &e, const SimCall &) { e.replyText(QByteArray("1")); });
    on("*OPC", [](SimEngine &, const SimCall &) {});
    on("*CLS", [](SimEngine &, const SimCall &) {});
    on("*RST", [this](SimEngine &, const SimCall &) { reset(); });
    // Only the prefix is checked, so DIS and DISABLE both unlock. Any other argument leaves the
    // lock as it was.
    on("KEY:LOCK", [this](SimEngine &, const SimCall &c) {
        const QString a = argMaj(c);
        if (a.startsWith("DIS")) verrou = false;
        else if (a.startsWith("ENAB")) verrou = true;
    });
    on("KEY:LOCK?", [this](SimEngine &e, const SimCall &) { e.replyText(QByteArray(verrou ? "ENABLE" : "DISABLE")); });
    if (genre == SDS1000XE)
        construitSiglent();
    else
        construitRigol();
}

void SimRigolModel::construitRigol()
{
    const bool z = genre == DS1000Z;
    // DS1000Z answers boolean queries with 1/0, and DS1000E with ON/OFF.
    auto booleen = [z](SimEngine &e, bool b) { e.replyText(QByteArray(z ? (b ? "1" : "0") : (b ? "ON" : "OFF"))); };

    on("RUN", [](SimEngine &, const SimCall &) {});
    on("STOP", [](SimEngine &, const SimCall &) {});
    on("TIM:SCAL?", [this](SimEngine &e, const SimCall &) { e.replyText(nombre(tdiv)); });
    // Scales that are not numeric or not positive are ignored without error.
    on("TIM:SCAL", [this](SimEngine &, const SimCall &c) { double v; if (SimEngine::parseNumber(c.args, v) && v > 0) tdiv = v; });
    on("TIM:OFFS?", [this](SimEngine &e, const SimCall &) { e.replyText(nombre(toff)); });
    on("TIM:OFFS", [this](SimEngine &, const SimCall &c) { double v; if (SimEngine::parseNumber(c.args, v)) toff = v; });
    on("TIM:FORM?", [this](SimEngine &e, const SimCall &) { e.replyText(formeTemps); });
    on("TIM:FORM", [this](SimEngine &, const SimCall &c) {
        // Dashes are removed, so "Y-T" is stored as "YT".
        const QString a = argMaj(c).remove('-');
        if (a == "XY" || a == "YT") formeTemps = a;
    });
    on("TIM:MODE?", [this](SimEngine &e, const SimCall &) { e.replyText(modeTemps); });
    on("TIM:MODE", [this](SimEngine &, const SimCall &c) {
        const QString a = argMaj(c);
        if (a.startsWith("MAIN")) modeTemps = "MAIN";
        else if (a.startsWith("DEL")) modeTemps = "DELAYED";
    });

    // # stands for the channel suffix that voieDe reads.
    on("CHAN#:DISP?", [this, booleen](SimEngine &e, const SimCall &c) { if (auto *v = voieDe(c)) booleen(e, v->affichee); });
    on("CHAN#:DISP", [this](SimEngine &, const SimCall &c) { if (auto *v = voieDe(c)) SimEngine::parseBool(c.args, v->affichee); });
    on("CHAN#:INV?", [this, booleen](SimEngine &e, const SimCall &c) { if (auto *v = voieDe(c)) booleen(e, v->inverse); });
    on("CHAN#:INV", [this](SimEngine &, const SimCall &c) { if (auto *v = voieDe(c)) SimEngine::parseBool(c.args, v->inverse); });
    on("CHAN#:SCAL?", [this](SimEngine &e, const SimCall &c) { if (auto *v = voieDe(c)) e.replyText(nombre(v->echelle)); });
    on("CHAN#:SCAL", [this](SimEngine &, const SimCall &c) {
        double x; if (auto *v = voieDe(c); v && SimEngine::parseNumber(c.args, x) && x > 0) v->echelle = x;
    });
    on("CHAN#:OFFS?", [this](SimEngine &e, const SimCall &c) { if (auto *v = voieDe(c)) e.replyText(nombre(v->decalage)); });
    on("CHAN#:OFFS", [this](SimEngine &, const SimCall &c) {
        double x; if (auto *v = voieDe(c); v && SimEngine::parseNumber(c.args, x)) v->decalage = x;
    });

    on("WAV:DATA?", [this](SimEngine &e, const SimCall &c) {
        // Here the channel comes from the argument, as in "WAV:DATA? CHAN1". Any other channel
        // gets no reply.
        const int n = SimEngine::parseChannel(c.args);
        if (n >= 1 && n <= 2) repondOnde(e, n);
    });

    // Automatic measurements: ":MEAS:VPP? CHAN1", and ":MEAS:ITEM? VPP,CHAN1" on the DS1000Z.
    static const char *noms[] = {"FREQ", "PER", "VPP", "VMAX", "VMIN", "VAMP", "VAV", "VRMS", "RIS", "FALL", "PDUT", "DUTY"};
    // champs runs parallel to noms, so index k's name reads field k. PDUT and DUTY both read duty.
    static double SimMesures::*const champs[] = {&SimMesures::freq, &SimMesures::per, &SimMesures::vpp, &SimMesures::vmax,
        &SimMesures::vmin, &SimMesures::vamp, &SimMesures::vav, &SimMesures::vrms, &SimMesures::ris, &SimMesures::fall,
        &SimMesures::duty, &SimMesures::duty};
    auto valeur = [this](const QString &nom, int n, double &x) {
        if (n < 1 || n > 2) return false;
        for (int k = 0; k < 12; ++k) {
            if (nom == QLatin1String(noms[k])) {
                // SimMesures::pour turns the member pointer into the quoi argument of mesures, and
                // the same pointer then reads the result.
                x = mesures(n, SimMesures::pour(champs[k])).*champs[k];
                return true;
            }
        }
        return false;
    };
    // Registers one query per name, capturing the name by value.
    for (const char *nom : noms) {
        const QString n = QString::fromLatin1(nom);
        on("MEAS:" + n + "?", [this, n, valeur](SimEngine &e, const SimCall &c) {
            double x; if (valeur(n, SimEngine::parseChannel(c.args), x)) e.replyText(nombre(x));
        });
    }
    on("MEAS:ITEM?", [this, valeur](SimEngine &e, const SimCall &c) {
        // The argument is upper-cased and split at the comma, so "vpp, chan2" becomes "VPP" and "
        // CHAN2". Exactly two parts are required.
        const QStringList a = argMaj(c).split(',');
        double x;
        if (a.size() == 2 && valeur(a[0].trimmed(), SimEngine::parseChannel(a[1]), x)) e.replyText(nombre(x));
    });
}

void SimRigolModel::construitSiglent()
{
    auto marche = [](bool b) { return QByteArray(b ? "ON" : "OFF"); };
    // SHORT and LONG both turn headers on, and CHDR? reports only SHORT or OFF.
    on("CHDR", [this](SimEngine &, const SimCall &c) {
        const QString a = argMaj(c);
        if (a == "OFF") enTeteSiglent = false;
        else if (a == "SHORT" || a == "LONG") enTeteSiglent = true;
    });
    on("CHDR?", [this](SimEngine &e, const SimCall &) { e.replyText(QByteArray(enTeteSiglent ? "CHDR SHORT" : "OFF")); });
    on("TDIV?", [this](SimEngine &e, const SimCall &c) { e.replyText(enteteSig(c, "TDIV") + FormatSiglent(tdiv, "S")); });
    on("TDIV", [this](SimEngine &, const SimCall &c) { double v; if (SimEngine::parseNumber(c.args, v) && v > 0) tdiv = v; });
    on("TRDL?", [this](SimEngine &e, const SimCall &c) { e.replyText(enteteSig(c, "TRDL") + FormatSiglent(trdl, "S")); });
    on("TRDL", [this](SimEngine &, const SimCall &c) { double v; if (SimEngine::parseNumber(c.args, v)) trdl = v; });
    // With points=1400 and tdiv=1e-3, the rate is 1400/0.014 = 1e5, which prints as "100kSa/s".
    on("SARA?", [this](SimEngine &e, const SimCall &c) { e.replyText(enteteSig(c, "SARA") + FormatSaraSiglent(sara())); });
    on("C#:TRA?", [this, marche](SimEngine &e, const SimCall &c) { if (auto *v = voieDe(c)) e.replyText(enteteSig(c, "TRA") + marche(v->affichee)); });
    on("C#:TRA", [this](SimEngine &, const SimCall &c) { if (auto *v = voieDe(c)) SimEngine::parseBool(c.args, v->affichee); });
    on("C#:INVS?", [this, marche](SimEngine &e, const SimCall &c) { if (auto *v = voieDe(c)) e.replyText(enteteSig(c, "INVS") + marche(v->inverse)); });
    on("C#:INVS", [this](SimEngine &, const SimCall &c) { if (auto *v = voieDe(c)) SimEngine::parseBool(c.args, v->inverse); });
    on("C#:VDIV?", [this](SimEngine &e, const SimCall &c) { if (auto *v = voieDe(c)) e.replyText(enteteSig(c, "VDIV") + FormatSiglent(v->echelle, "V")); });
    on("C#:VDIV", [this](SimEngine &, const SimCall &c) {
        double x; if (auto *v = voieDe(c); v && SimEngine::parseNumber(c.args, x) && x > 0) v->echelle = x;
    });
    on("C#:OFST?", [this](SimEngine &e, const SimCall &c) { if (auto *v = voieDe(c)) e.replyText(enteteSig(c, "OFST") + FormatSiglent(v->decalage, "V")); });
    on("C#:OFST", [this](SimEngine &, const SimCall &c) {
        double x; if (auto *v = voieDe(c); v && SimEngine::parseNumber(c.args, x)) v->decalage = x;
    });
    on("C#:WF?", [this](SimEngine &e, const SimCall &c) {
        // Only the DAT2 form is answered, and the channel comes from the C# suffix.
        if (voieDe(c) && argMaj(c) == "DAT2") repondOnde(e, c.suffix(0));
    });
    on("C#:PAVA?", [this](SimEngine &e, const SimCall &c) {
        SimRigolVoie *v = voieDe(c);
        if (!v) return;
        const QString p = argMaj(c);
        static const struct { const char *nom; const char *unite; double SimMesures::*champ; } params[] = {
            {"RMS", "V", &SimMesures::vrms}, {"PKPK", "V", &SimMesures::vpp}, {"MEAN", "V", &SimMesures::vav},
            {"AMPL", "V", &SimMesures::vamp}, {"MAX", "V", &SimMesures::vmax}, {"MIN", "V", &SimMesures::vmin},
            {"FREQ", "Hz", &SimMesures::freq}, {"PER", "S", &SimMesures::per}, {"RISE", "S", &SimMesures::ris},
            {"FALL", "S", &SimMesures::fall}, {"DUTY", "%", &SimMesures::duty}};
        for (const auto &q : params) {
            if (p != QLatin1String(q.nom)) continue;
            double x = mesures(c.suffix(0), SimMesures::pour(q.champ)).*q.champ;
            // Duty is scaled to percent unless it is the invalid marker, which is printed as
            // "****".
            if (q.champ == &SimMesures::duty && x < Invalide)
                x *= 100;
            char b[64];
            std::snprintf(b, sizeof b, "%.3E%s", x, q.unite);
            const QByteArray val = x >= Invalide ? QByteArray("****") : QByteArray(b);
            // With headers on, a reply reads like "C1:PAVA FREQ,1.000E+03Hz".
            const QByteArray h = enTeteSiglent ? "C" + QByteArray::number(c.suffix(0)) + ":PAVA " + q.nom + "," : QByteArray();
            e.replyText(h + val);
        }
    });
}
