/*
 * A byte-at-a-time parser for waveform blocks from several oscilloscope families, chosen by arme.
 * It handles a Sefram block with a fixed 14-character header, a Rigol block with a 4-byte
 * little-endian count, and "#nDDD" length-prefixed blocks whose sample width and byte order depend
 * on the family. lit passes each byte to octet. Attente moves from waiting for '#' through the
 * digit count and length, an optional sample-rate and reserved field, then data, then status.
 * Samples go through stocke into Voie[VoieCourante], bounded by TailleVoie. A bad header marks the
 * reader dead and keeps the first cause in defaut_. arme must run before each block.
 */
#include "scope/lecteurbloc.h"
#include "link/lisible.h"
#include "link/parsenumber.h"
#include "measure/partage.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {
// The GDS2000 header text is kept within this size: line noise before it cannot grow it
// without bound (the instrument's own header is a few hundred characters).
constexpr qsizetype MaxEnTete = 8192;

}

// Channel 0 is the time axis: each slot holds its own index, and the constructor marks it active.
TLecteurBloc::TLecteurBloc() : Voie{TvoieOsc(0), TvoieOsc(1), TvoieOsc(2)}
{
    for (int j = 0; j < TailleVoie; ++j)
        Voie[0].Valeur[size_t(j)] = j;
    Voie[0].Activee = true;
}

// Resets every counter, buffer and flag so one reader serves block after block; voie is clamped to
// 0..2.
void TLecteurBloc::arme(TLecteur l, int voie, bool sauteLF)
{
    sauteLF_ = sauteLF;
    lecteur_ = l;
    VoieCourante = std::clamp(voie, 0, 2);
    NbreCourant = 0;
    NbreZero = 0;
    AcqFaite = false;
    ChaineOsc.clear();
    ChaineNbreData.clear();
    EnTeteMX.clear();
    MotCourant = {};
    PremierOctet = true;
    Attente = atDiese;
    annonce_ = 0;
    longueur_ = 0;
    mort_ = false;
    finDeLigne_ = false;
    defaut_.clear();
}

// Sends the parser to atStatus, so the remaining bytes only go to apresBloc; the first cause is
// kept and later ones are dropped.
void TLecteurBloc::inutilisable(const QString &cause)
{
    Attente = atStatus;
    mort_ = true;
    if (defaut_.isEmpty())
        defaut_ = cause;
}

// A zero limit means no check. With annonceExigee 1000, a block announcing 500 points fails with
// "500 points annoncés pour 1000 demandés".
bool TLecteurBloc::annonceAcceptee()
{
    if (annonceExigee > 0 && annonce_ != annonceExigee) {
        inutilisable(QString::number(annonce_) + QStringLiteral(" points annoncés pour ")
                     + QString::number(annonceExigee) + QStringLiteral(" demandés"));
        return false;
    }
    if (annonceMax > 0 && annonce_ > annonceMax) {
        inutilisable(QString::number(annonce_) + QStringLiteral(" points annoncés, plus que les ")
                     + QString::number(annonceMax) + QStringLiteral(" que l'oscilloscope peut enregistrer"));
        return false;
    }
    return true;
}

// Acts only after a complete, valid block. A CR or LF marks the end of the line, and stray bytes
// after it are ignored.
void TLecteurBloc::apresBloc(quint8 c)
{
    if (mort_ || !AcqFaite)
        return;
    if (c == 13 || c == 10) {
        finDeLigne_ = true;
        return;
    }
    // Data once the line has ended belong to no block of ours; before it, the block was
    // longer than its count said.
    if (!finDeLigne_ && defaut_.isEmpty())
        defaut_ = QStringLiteral("bloc plus long que les ") + QString::number(annonce_) + QStringLiteral(" points annoncés");
}

void TLecteurBloc::lit(const char *donnees, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        octet(static_cast<quint8>(donnees[i]));
    finNotification();
}

// Turns byte counts into samples per family. Sefram drops its 14-byte header and uses two bytes
// per sample, so NbreCourant 214 gives 100. Rigol drops its 4 count bytes, and agilent counts
// bytes, so it halves them. The other families count samples, but only once data has begun.
qint64 TLecteurBloc::echantillonsRecus() const
{
    if (mort_)
        return 0;
    switch (lecteur_) {
    case TLecteur::sefram:
        return std::max<qint64>(0, (NbreCourant - 14) / 2);
    case TLecteur::rigol:
        return std::max<qint64>(0, NbreCourant - 4);
    case TLecteur::aucun:
        return 0;
    default:
        if (Attente != atData && Attente != atStatus)
            return 0;
        return lecteur_ == TLecteur::agilent ? NbreCourant / 2 : NbreCourant;
    }
}

// Indexes outside the channel are dropped, so a block longer than TailleVoie writes nothing past
// the end.
void TLecteurBloc::stocke(qint64 index, qint32 v)
{
    if (index >= 0 && index < TailleVoie)
        Voie[VoieCourante].Valeur[size_t(index)] = v;
}

void TLecteurBloc::complet()
{
    AcqFaite = true;
    Attente = atStatus;
    // gds2000 keeps one slot fewer than the others.
    const qint64 cap = lecteur_ == TLecteur::gds2000 ? TailleVoie - 1 : TailleVoie;
    NbrePointsLu = int(std::min(annonce_, cap));
}

void TLecteurBloc::octet(quint8 c)
{
    // The first byte clears the flag whatever it is, so only a line feed right after arming is
    // skipped.
    if (std::exchange(sauteLF_, false) && c == '\n')
        return;
    switch (lecteur_) {
    case TLecteur::aucun:
        return;

    case TLecteur::sefram: {
        if (Attente == atStatus) {
            apresBloc(c);
            return;
        }
        ++NbreCourant;
        if (NbreCourant <= 14) {
            ChaineOsc.append(char(c));
            if (NbreCourant == 14)
                enTeteSefram();
            return;
        }
        // k counts bytes after the 14-character header; each pair forms a signed 16-bit
        // little-endian sample.
        const qint64 k = NbreCourant - 15;
        if ((k & 1) == 0) {
            MotCourant[0] = c;
            PremierOctet = false;
        } else {
            MotCourant[1] = c;
            const qint64 index = k / 2;
            stocke(index, qint16(quint16(MotCourant[0] | (MotCourant[1] << 8))));
            PremierOctet = true;
            // Done once the last announced index is stored: with annonce_ 100, that is index 99.
            if (index >= annonce_ - 1)
                complet();
        }
        return;
    }

    case TLecteur::rigol:
        if (Attente == atStatus) {
            apresBloc(c);
            return;
        }
        // Four count bytes come first, then one unsigned byte per sample; the block ends after
        // annonce_ + 4 bytes in all.
        if (NbreCourant < 4) {
            MotCourant[size_t(NbreCourant)] = c;
            if (++NbreCourant == 4)
                enTeteRigol();
            return;
        }
        stocke(NbreCourant - 4, c);
        if (++NbreCourant >= annonce_ + 4)
            complet();
        return;

    default:
        break;
    }

    // The "#" family.
    switch (Attente) {
    case atDiese:
        if (c == '#') {
            if (lecteur_ == TLecteur::gds2000)
                enTeteGDS2000();
            Attente = atNbreChiffre;
        } else if (lecteur_ == TLecteur::gds2000 && c >= 32) {
            // Printable text before '#' is the GDS2000 header. At MaxEnTete the older half is
            // dropped, keeping the most recent text.
            if (EnTeteMX.size() >= MaxEnTete)
                EnTeteMX.remove(0, MaxEnTete / 2);
            EnTeteMX.append(char(c));
        }
        return;

    case atNbreChiffre:
        if (c == '0') {
            inutilisable(QStringLiteral("bloc de longueur non définie (#0)"));
            return;
        }
        if (c < '1' || c > '9') {
            inutilisable(QStringLiteral("en-tête de bloc illisible (« #") + OctetsLisibles(QByteArray(1, char(c)))
                         + QStringLiteral(" »)"));
            return;
        }
        // The digit says how many length digits follow.
        NbreChiffre = c - '0';
        ChaineNbreData.clear();
        longueur_ = 0;
        Attente = atNbreData;
        return;

    case atNbreData:
        if (c < '0' || c > '9') {
            inutilisable(QStringLiteral("longueur de bloc illisible (« #") + QString::number(NbreChiffre)
                         + OctetsLisibles(ChaineNbreData + char(c)) + QStringLiteral(" »)"));
            return;
        }
        ChaineNbreData.append(char(c));
        // For "#41000", NbreChiffre is 4 and longueur_ goes 1, 10, 100, 1000 before finLongueur.
        longueur_ = longueur_ * 10 + (c - '0');
        if (ChaineNbreData.size() >= NbreChiffre)
            finLongueur();
        return;

    case atSampleRate:
        MotCourant[size_t(NbreCourant)] = c;
        if (++NbreCourant == 4) {
            // Four little-endian bytes are copied bit for bit into a float.
            const quint32 u = quint32(MotCourant[0]) | (quint32(MotCourant[1]) << 8)
                | (quint32(MotCourant[2]) << 16) | (quint32(MotCourant[3]) << 24);
            float f;
            std::memcpy(&f, &u, sizeof f);
            // A period that is no positive number would make every time unusable:
            // the time-base value read before the transfer stays then.
            if (std::isfinite(f) && f > 0.0f)
                Voie[0].increment = double(f);
            NbreCourant = 0;
            Attente = atReserved;
        }
        return;

    case atReserved:
        // Counts the four reserved bytes that follow the sample rate, since NbreCourant was reset
        // to 0 just above.
        if (++NbreCourant >= 4)
            debutDonnees();
        return;

    case atStatus:
        apresBloc(c);
        return;

    case atData:
        break;
    }

    switch (lecteur_) {
    case TLecteur::agilent:
        if (PremierOctet) {
            MotCourant[0] = c;
        } else {
            MotCourant[1] = c;
            // NbreCourant counts bytes here, so the sample index is half of it; words are unsigned
            // little-endian 16-bit values.
            const qint64 index = NbreCourant / 2;
            const qint32 v = MotCourant[0] | (MotCourant[1] << 8);
            if (v == 0)
                ++NbreZero;
            stocke(index, v);
            if (index >= annonce_ - 1)
                complet();
        }
        PremierOctet = !PremierOctet;
        ++NbreCourant;
        return;

    case TLecteur::hewlett:
        // One unsigned byte per sample; zero bytes are counted in NbreZero.
        if (c == 0)
            ++NbreZero;
        stocke(NbreCourant, c);
        if (++NbreCourant >= annonce_)
            complet();
        return;

    default: {   // gds800, fi, gds2000: NbreCourant counts samples
        if (PremierOctet) {
            MotCourant[0] = c;
            PremierOctet = false;
            return;
        }
        MotCourant[1] = c;
        // fi words are little-endian, gds800 and gds2000 words big-endian; all are read as signed
        // 16-bit.
        const quint16 u = lecteur_ == TLecteur::fi ? quint16(MotCourant[0] | (MotCourant[1] << 8))
                                                   : quint16((MotCourant[0] << 8) | MotCourant[1]);
        const qint32 v = qint16(u);
        if (v == 0 && lecteur_ != TLecteur::gds2000)
            ++NbreZero;
        stocke(NbreCourant, v);
        PremierOctet = true;
        if (++NbreCourant >= annonce_)
            complet();
        return;
    }
    }
}

void TLecteurBloc::finLongueur()
{
    if (avecTrace)
        traceLecteur(QStringLiteral("Nbre=") + QString::fromLatin1(ChaineNbreData));
    // hewlett sends one byte per sample; the other families send two, so the byte length is
    // halved.
    annonce_ = lecteur_ == TLecteur::hewlett ? longueur_ : longueur_ / 2;
    const qint64 cap = lecteur_ == TLecteur::gds2000 ? TailleVoie - 1 : TailleVoie;
    NbrePointsLu = int(std::min(annonce_, cap));
    // DureeMax grows by one per 250 points on top of 2: 1000 points give 6.
    DureeMax = NbrePointsLu / 250 + 2;
    NbreCourant = 0;
    MotCourant = {};
    PremierOctet = true;
    if (annonce_ <= 0) {   // an empty block holds no record
        inutilisable(QStringLiteral("bloc vide"));
        enTeteLu();
        return;
    }
    if (!annonceAcceptee()) {
        enTeteLu();
        return;
    }
    // gds800 and fi put a sample rate and four reserved bytes before the data.
    if (lecteur_ == TLecteur::gds800 || lecteur_ == TLecteur::fi) {
        Attente = atSampleRate;
    } else {
        Attente = atData;
        AcqFaite = false;
    }
    enTeteLu();
    const bool avecMessage = lecteur_ == TLecteur::hewlett || lecteur_ == TLecteur::agilent
        || lecteur_ == TLecteur::gds800;
    // For hewlett, agilent and gds800, a count other than the requested NbrePoints is reported
    // through nombreDePoints.
    if (avecMessage && annonce_ != NbrePoints)
        nombreDePoints(annonce_);
}

void TLecteurBloc::debutDonnees()
{
    NbreCourant = 0;
    PremierOctet = true;
    Attente = atData;
}

// Splits the header at ';' and takes the number after the first comma of any field containing
// "Sampling Period" as the time step; also re-arms the two trace marks for the new block.
void TLecteurBloc::enTeteGDS2000()
{
    for (const QByteArray &champ : EnTeteMX.split(';')) {
        if (avecTrace)
            traceLecteur(QString::fromLatin1(champ));
        if (!champ.contains("Sampling Period"))
            continue;
        const qsizetype virgule = champ.indexOf(',');
        const double v = virgule < 0 ? NaN() : ParseNumber(QString::fromLatin1(champ.mid(virgule + 1)));
        if (avecTrace)
            traceLecteur(QString::fromLatin1(champ) + QStringLiteral("=") + QString::number(v));
        // A field that is no positive number leaves the period read before the transfer.
        if (std::isfinite(v) && v > 0.0)
            Voie[0].increment = v;
    }
    sauve1000 = false;
    sauve2000 = false;
}

void TLecteurBloc::enTeteSefram()
{
    // Characters 3 to 6 of the header: the byte count C of the reply, 8 + 2 per sample.
    const QByteArray texte = ChaineOsc.mid(2, 4).trimmed();
    bool ok = !texte.isEmpty() && std::all_of(texte.begin(), texte.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
    // With C = 2008 the block holds (2008 − 8) / 2 = 1000 samples. Any non-digit in the field
    // gives 0, and the reader is marked dead.
    const qint64 c = ok ? texte.toLongLong() : 0;
    annonce_ = ok ? (c - 8) / 2 : 0;
    NbrePointsLu = int(std::clamp<qint64>(annonce_, 0, TailleVoie));
    DureeMax = NbrePointsLu / 250 + 2;
    PremierOctet = true;
    if (annonce_ <= 0)
        inutilisable(QStringLiteral("en-tête de bloc illisible (« ") + OctetsLisibles(ChaineOsc)
                     + QStringLiteral(" »)"));
    else if (annonceAcceptee())
        Attente = atData;
    enTeteLu();
}

void TLecteurBloc::enTeteRigol()
{
    const quint32 u = quint32(MotCourant[0]) | (quint32(MotCourant[1]) << 8)
        | (quint32(MotCourant[2]) << 16) | (quint32(MotCourant[3]) << 24);
    // The count is read as signed, so a value with its top bit set counts as negative and is
    // rejected.
    const qint32 n = qint32(u);
    annonce_ = std::max<qint64>(0, n);
    NbrePointsLu = int(std::min<qint64>(annonce_, TailleVoie));
    DureeMax = NbrePointsLu / 250 + 2;
    if (n <= 0) {
        inutilisable(QStringLiteral("nombre de points annoncé impossible (") + QString::number(n) + QLatin1Char(')'));
        enTeteLu();
        return;
    }
    if (!annonceAcceptee()) {
        enTeteLu();
        return;
    }
    // The time step spreads twelve times baseDeTemps over the n points: baseDeTemps 0.001 and 1200
    // points give 0.00001.
    Voie[0].increment = 12.0 * baseDeTemps / double(n);
    Attente = atData;
    enTeteLu();
}

void TLecteurBloc::finNotification()
{
    // Tracing only, for gds2000 once data has begun. It logs the last five stored values once past
    // 1000 samples and once past 2000.
    if (!avecTrace || lecteur_ != TLecteur::gds2000 || (Attente != atData && Attente != atStatus) || mort_)
        return;
    auto ligne = [this](const char *titre) {
        QString l = QString::fromLatin1(titre);
        for (qint64 i = NbreCourant - 5; i < NbreCourant; ++i)
            if (i >= 0 && i < TailleVoie)
                l += QLatin1Char('\t') + QString::number(Voie[VoieCourante].Valeur[size_t(i)]);
        traceLecteur(l);
    };
    if (!sauve1000 && NbreCourant > 1000) {
        ligne("1000");
        sauve1000 = true;
    }
    if (!sauve2000 && NbreCourant > 2000) {
        ligne("2000");
        sauve2000 = true;
    }
}
