/*
 * Decodes one channel's waveform reply byte by byte into a TvoieOscBode buffer, using either the
 * fixed 14-byte header or the counted "#" block depending on the maker. arme resets the state and
 * must come first; lit and octet then send each byte to octetFixe or octetCompte, which share the
 * counters, the sample byte pair and Attente. An unreadable header goes through meurt, which
 * freezes the reader. A complete block sets AcqFaite and zeros the buffer beyond its samples.
 */
#include "bode/lecteurbode.h"
#include "link/lisible.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
// Bytes of the fixed header skipped before the samples.
constexpr int TailleEnTeteFixe = 14;

}

// Only the first cause is kept. Attente moves to atStatus, so octetCompte ignores every later
// byte; octetFixe stops on mort_ instead.
void TLecteurBode::meurt(const QString &cause)
{
    Attente = atStatus;
    mort_ = true;
    if (defaut_.isEmpty())
        defaut_ = cause;
}

qint64 TLecteurBode::echantillonsRecus() const
{
    // Counts whole samples after the header: 20 bytes received give (20 - 14) / 2 = 3. The clamp
    // gives 0 while the header is still arriving and at most 500.
    if (format_ == enTeteFixe)
        return std::clamp<qint64>((NbreCourant - TailleEnTeteFixe) / 2, 0, NbreEchantillonsBode);
    return Attente == atData || Attente == atStatus ? NbreCourant : 0;
}

qint64 TLecteurBode::echantillonsAnnonces() const
{
    if (format_ == enTeteFixe)
        return NbreCourant >= TailleEnTeteFixe && !mort_ ? NbreEchantillonsBode : 0;
    return nbrePointsAlire;
}

void TLecteurBode::enTeteFixe_()
{
    // Characters 3 to 6: the reply's byte count, 8 + 2 per sample.
    const QByteArray compte = enTete_.mid(2, 4);
    const bool chiffres = std::all_of(compte.begin(), compte.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    if (!chiffres) {
        meurt(QStringLiteral("en-tête de bloc illisible (« ") + OctetsLisibles(enTete_) + QStringLiteral(" »)"));
        return;
    }
    // With the count "1008", (1008 - 8) / 2 gives 500 and the block goes on; any other count ends
    // the read through meurt.
    const qint64 n = (compte.toLongLong() - 8) / 2;
    if (n != NbreEchantillonsBode)
        meurt(QString::number(n) + QStringLiteral(" points annoncés pour ") + QString::number(NbreEchantillonsBode)
              + QStringLiteral(" demandés"));
}

void TLecteurBode::arme(Tconstructeur c, TvoieOscBode *v, bool sauteLF)
{
    sauteLF_ = sauteLF;
    format_ = formatDe(c);
    // Only GoodWill sends each sample high byte first; FI and the fixed-header format put the low
    // byte first.
    poidsFortDabord_ = c == oGoodWill;
    voie_ = v;
    Attente = atDiese;
    NbreCourant = 0;
    nbrePointsAlire = 0;
    NbreChiffre = 0;
    ChaineNbreData.clear();
    MotCourant = {};
    caracMot = {};
    PremierOctet = true;
    AcqFaite = false;
    mort_ = false;
    defaut_.clear();
    enTete_.clear();
}

void TLecteurBode::videApres(qint64 debut)
{
    if (debut < TailleVoieBode)
        std::fill(voie_->Valeur.begin() + debut, voie_->Valeur.end(), 0);
}

void TLecteurBode::lit(const char *donnees, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        octet(static_cast<quint8>(donnees[i]));
}

void TLecteurBode::octet(quint8 c)
{
    if (!voie_)
        return;
    if (format_ == enTeteFixe)
        octetFixe(c);
    else
        octetCompte(c);
}

void TLecteurBode::octetFixe(quint8 c)
{
    if (AcqFaite || mort_)
        return;
    // std::exchange clears sauteLF_ on the first byte whatever it is, so only a LF arriving as the
    // very first byte is dropped, and it is not counted.
    if (NbreCourant == 0 && std::exchange(sauteLF_, false) && c == '\n')
        return;
    ++NbreCourant;
    const qint64 k = NbreCourant - TailleEnTeteFixe;
    if (k <= 0) {
        enTete_.append(char(c));
        if (k == 0)
            enTeteFixe_();
        return;
    }
    // Odd offsets after the header are low bytes; the sample is written when the even byte that
    // follows arrives.
    if (k & 1) {
        caracMot[0] = c;
        return;
    }
    caracMot[1] = c;
    const qint64 index = k / 2;   // 1 to 500
    voie_->Valeur[size_t(index)] = qint16(quint16(caracMot[0] | (caracMot[1] << 8)));
    // The 500th sample ends the block: indices from 501 on are zeroed, and index 0, which this
    // format never fills, is set to 0 too.
    if (index >= NbreEchantillonsBode) {
        AcqFaite = true;
        Attente = atStatus;
        videApres(index + 1);
        voie_->Valeur[0] = 0;
    }
}

void TLecteurBode::octetCompte(quint8 c)
{
    switch (Attente) {
    case atDiese:
        if (c == '#')
            Attente = atNbreChiffre;
        return;

    case atNbreChiffre:
        if (c == '0') {
            meurt(QStringLiteral("bloc de longueur non définie (#0)"));
            return;
        }
        if (c < '1' || c > '9') {
            meurt(QStringLiteral("en-tête de bloc illisible (« #") + OctetsLisibles(QByteArray(1, char(c))) + QStringLiteral(" »)"));
            return;
        }
        NbreChiffre = c - '0';
        ChaineNbreData.clear();
        Attente = atNbreData;
        return;

    case atNbreData: {
        if (c < '0' || c > '9') {
            meurt(QStringLiteral("longueur de bloc illisible (« #") + QString::number(NbreChiffre)
                  + OctetsLisibles(ChaineNbreData + char(c)) + QStringLiteral(" »)"));
            return;
        }
        ChaineNbreData.append(char(c));
        // With "#41000", NbreChiffre is 4, and the fourth digit completes "1000": 1000 bytes, 500
        // samples.
        if (ChaineNbreData.size() < NbreChiffre)
            return;
        nbrePointsAlire = ChaineNbreData.toLongLong() / 2;   // at most 9 digits
        // The measurement takes 500 samples: fewer leave it without data, more than the
        // buffer holds are no record of this instrument.
        if (nbrePointsAlire < NbreEchantillonsBode) {
            meurt(QString::number(nbrePointsAlire) + QStringLiteral(" points annoncés pour ")
                  + QString::number(NbreEchantillonsBode) + QStringLiteral(" nécessaires"));
            return;
        }
        if (nbrePointsAlire > TailleVoieBode) {
            meurt(QString::number(nbrePointsAlire) + QStringLiteral(" points annoncés, plus que les ")
                  + QString::number(TailleVoieBode) + QStringLiteral(" que l'oscilloscope peut enregistrer"));
            return;
        }
        NbreCourant = 0;
        MotCourant = {};
        Attente = atSampleRate;
        return;
    }

    case atSampleRate:
        MotCourant[size_t(NbreCourant)] = c;
        if (++NbreCourant == 4) {
            // The four bytes are assembled least significant first, and their bits are
            // reinterpreted as a float through memcpy.
            const quint32 u = quint32(MotCourant[0]) | (quint32(MotCourant[1]) << 8)
                | (quint32(MotCourant[2]) << 16) | (quint32(MotCourant[3]) << 24);
            float f;
            std::memcpy(&f, &u, sizeof f);
            // An interval that is no positive number would make the frequency meaningless.
            if (std::isfinite(f) && f > 0.0f)
                Deltat = double(f);
            NbreCourant = 0;
            Attente = atReserved;
        }
        return;

    case atReserved:
        // Four reserved bytes are skipped; NbreCourant then restarts at 0 to count samples.
        if (++NbreCourant >= 4) {
            NbreCourant = 0;
            PremierOctet = true;
            Attente = atData;
        }
        return;

    case atData: {
        if (PremierOctet) {
            // For GoodWill the first byte of each pair is the high byte, held in caracMot[1];
            // otherwise it is the low byte, held in caracMot[0].
            caracMot[poidsFortDabord_ ? 1 : 0] = c;
            PremierOctet = false;
            return;
        }
        caracMot[poidsFortDabord_ ? 0 : 1] = c;
        PremierOctet = true;
        if (NbreCourant < TailleVoieBode)
            voie_->Valeur[size_t(NbreCourant)] = qint16(quint16(caracMot[0] | (caracMot[1] << 8)));
        ++NbreCourant;
        // The block completes after exactly the announced count; the buffer from there to its end
        // is zeroed.
        if (NbreCourant >= nbrePointsAlire) {
            AcqFaite = true;
            Attente = atStatus;
            videApres(NbreCourant);
        }
        return;
    }

    case atStatus:
        return;
    }
}
