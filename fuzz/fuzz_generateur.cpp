// The generator's side of the sweep on any replies: the frequency read back in each dialect,
// the dialect an identification names, the frequency written in the commands, and a whole
// conversation (identification, start settings, frequencies) with a generator whose reply
// lines come from the input. A frequency read is finite or NaN; a frequency written reads
// back to the microhertz; a frequency is taken only when the generator confirmed it.
#include "generator/generateur.h"

#include <QList>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const TDialecteGenerateur Dialectes[] = {TDialecteGenerateur::Auto, TDialecteGenerateur::Scpi,
                                         TDialecteGenerateur::RigolDG, TDialecteGenerateur::SiglentSDG,
                                         TDialecteGenerateur::Keysight33, TDialecteGenerateur::FeelTech};

// The number a command carries: after its last space or comma, or the FeelTech's microhertz.
double frequenceCommande(TDialecteGenerateur d, const QByteArray &c)
{
    if (d == TDialecteGenerateur::FeelTech) {
        if (!c.startsWith("WMF") || c.size() != 17)
            return NAN;
        return std::strtod(c.mid(3).constData(), nullptr) / 1e6;
    }
    const qsizetype i = std::max(c.lastIndexOf(' '), c.lastIndexOf(','));
    return i < 0 ? NAN : std::strtod(c.mid(i + 1).constData(), nullptr);
}

// What the generator was sent and answered; it outlives the transport, which the generator
// deletes when it closes.
struct Journal {
    QList<QByteArray> ecrites;
    QByteArray derniere;
    bool derniereMuette = false;
};

// A generator whose reply lines are the input's lines; a line starting with 0xFF is silence.
class Script : public ITransportGenerateur {
public:
    Script(const QList<QByteArray> &l, Journal &j) : lignes(l), journal(j) {}
    bool ecrit(const QByteArray &ligne) override
    {
        journal.ecrites << ligne;
        return true;
    }
    bool litLigne(int, QByteArray &ligne) override
    {
        ligne.clear();
        if (suivante >= lignes.size()) {
            journal.derniereMuette = true;
            return false;
        }
        const QByteArray l = lignes.at(suivante++);
        journal.derniereMuette = l.startsWith('\xff');
        if (journal.derniereMuette)
            return false;
        ligne = l;
        journal.derniere = l;
        return true;
    }
    bool perdu() const override { return false; }

    QList<QByteArray> lignes;
    qsizetype suivante = 0;
    Journal &journal;
};

void lecture(double v)
{
    if (!std::isnan(v) && !std::isfinite(v))
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray r(reinterpret_cast<const char *>(data), qsizetype(size));
    for (TDialecteGenerateur d : Dialectes)
        lecture(LitFrequence(d, r));
    // Auto is the dialect of an empty identification only.
    if ((DialecteIdentite(r) == TDialecteGenerateur::Auto) != r.trimmed().isEmpty())
        __builtin_trap();

    // The first eight bytes as a frequency: written, it reads back to the microhertz.
    if (size >= 8) {
        double f;
        std::memcpy(&f, data, sizeof f);
        const QByteArray t = TexteFrequence(f);
        if (!t.isEmpty()) {
            for (char c : t)
                if (!(c >= '0' && c <= '9') && c != '.')
                    __builtin_trap();
            if (t.count('.') > 1 || t.endsWith('.') || (t.contains('.') && t.endsWith('0')))
                __builtin_trap();
            const double lu = std::strtod(t.constData(), nullptr);
            const double tolerance = std::max(1e-6, std::fabs(f) * 1e-15);
            if (std::fabs(lu - f) > tolerance)
                __builtin_trap();
            for (TDialecteGenerateur d : Dialectes) {
                if (d == TDialecteGenerateur::Auto || (d == TDialecteGenerateur::FeelTech && f >= 1e8))
                    continue;
                if (std::fabs(frequenceCommande(d, CommandeFrequence(d, f)) - f) > tolerance)
                    __builtin_trap();
            }
            const QByteArray siglent = "C1:BSWV WVTP,SINE,FRQ," + t + "HZ,AMP,1V";
            if (std::fabs(LitFrequence(TDialecteGenerateur::SiglentSDG, siglent) - f) > tolerance
                || std::fabs(LitFrequence(TDialecteGenerateur::RigolDG, t) - f) > tolerance)
                __builtin_trap();
        } else if (std::isfinite(f) && f >= 0 && f < 1e9) {
            __builtin_trap();   // every frequency a generator takes has its text
        }
    }

    // A conversation: the first byte chooses the dialect and the start settings.
    if (size < 1)
        return 0;
    TReglageGenerateur reglage;
    reglage.dialecte = Dialectes[data[0] % 6];
    reglage.sinus = data[0] & 0x08;
    reglage.sortie = data[0] & 0x10;
    reglage.amplitude = (data[0] & 0x20) ? 2.0 : 0.0;
    Journal journal;
    Journal *s = &journal;
    auto script = std::make_unique<Script>(r.mid(1).split('\n'), journal);
    TGenerateur g;
    QString erreur;
    if (!g.ouvre(std::move(script), QStringLiteral("COM1"), reglage, erreur)) {
        if (erreur.isEmpty() || g.estOuvert())
            __builtin_trap();
        return 0;
    }
    const TDialecteGenerateur d = g.dialecte();
    if (d == TDialecteGenerateur::Auto || g.identite().isEmpty())
        __builtin_trap();
    for (double f : {1000.0, 1234.5, 0.5, 2.5e6}) {
        const qsizetype avant = s->ecrites.size();
        erreur.clear();
        s->derniere.clear();
        s->derniereMuette = false;
        if (!g.regleFrequence(f, erreur)) {
            if (erreur.isEmpty() || (s->derniereMuette && g.estOuvert()))
                __builtin_trap();
            break;
        }
        if (g.frequence() != f || s->ecrites.size() <= avant)
            __builtin_trap();
        // The command carries the frequency.
        if (std::fabs(frequenceCommande(d, s->ecrites.at(avant)) - f) > 1e-6)
            __builtin_trap();
        // Confirmed: by a bare line feed (FeelTech) or by a read-back holding a number.
        if (d == TDialecteGenerateur::FeelTech && !s->derniere.trimmed().isEmpty())
            __builtin_trap();
        if ((d == TDialecteGenerateur::RigolDG || d == TDialecteGenerateur::SiglentSDG
             || d == TDialecteGenerateur::Keysight33)
            && !(std::fabs(LitFrequence(d, s->derniere) - f) <= std::max(1e-6, 1e-6 * f)))
            __builtin_trap();
    }
    return 0;
}
