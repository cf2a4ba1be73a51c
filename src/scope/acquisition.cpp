/*
 * Reads oscilloscope records over a serial line, with one procedure for each instrument family:
 * HP/Agilent, Sefram and GoodWill/Instek, Française d'Instrumentation, and Rigol. Each procedure
 * first resets the run's state in debutProcedure. It then queries the instrument's mode and its
 * displayed channels, and reads each active channel with its family's litVoie routine. That
 * routine sets the scales in Voie, installs a byte reader on the port's notification, sends the
 * data request and waits in attenteBloc. Afterwards the procedure restores the modes it changed,
 * bilan keeps only the channels read, and finProcedure resets the view's buttons. Any exception
 * thrown inside a procedure is caught there and reported through erreur, so a failed read still
 * ends with finProcedure.
 */
#include "scope/acquisition.h"
#include "link/echange.h"
#include "link/portserie.h"
#include "link/ticktimer.h"
#include "measure/partage.h"

#include <QCoreApplication>
#include <QLocale>
#include <QThread>
#include <algorithm>

// nomVoie(2) gives "CH2"; it names channels in the messages and in voiesNonLues.
static QString nomVoie(int n) { return QStringLiteral("CH") + QString::number(n); }

// The default pump runs pending Qt events, so the window keeps answering during the busy waits in
// pause and attenteBloc.
void IAcquisitionVue::pompe()
{
    QCoreApplication::processEvents();
}

namespace {
// The views of a procedure run without a caller's view: messages go to stderr.
class TVueSilencieuse : public IAcquisitionVue {
public:
    // Serves as the fallback view when no caller's view is given, so every vue() call has a
    // target.
    void message(const QString &texte) override { qWarning("%s", qPrintable(texte)); }
};
}

// Returns the four point counts offered for a make, with the index of the default count. For
// example, oGoodWill with modele 2 gives item 3, which is 5000; oRigol gives item 0, which is
// 1024; any other make gives item 2 of {250, 500, 1000, 2000}, which is 1000.
TChoixPoints ChoixPoints(Tconstructeur c, int modele)
{
    switch (c) {
    case oSefram: return {{1250, 2500, 5000, 12500}, 2};
    case oFI: return {{1250, 2500, 5000, 12500}, 1};
    case oGoodWill:
        if (modele == 2)
            return {{500, 1250, 2500, 5000}, 3};
        return {{1250, 2500, 5000, 12500}, 3};
    case oRigol: return {{1024, 2048, 4096, 8192}, 0};
    default: return {{250, 500, 1000, 2000}, 2};
    }
}

// The port reference is taken from the exchange, so the reader, the pauses and the block wait all
// act on the same line the commands go out on.
TAcquisitionOsc::TAcquisitionOsc(TEchange &echange, IAcquisitionVue *vue)
    : echange_(echange), port_(echange.port()), vue_(vue)
{
    port_.TriggerLength = 1;
}

// The trigger callback captures this, so it is removed here; otherwise the port could call into a
// destroyed object.
TAcquisitionOsc::~TAcquisitionOsc()
{
    retire();
}

// A null vue_ is allowed: every vue() call then lands on the one static silent view.
IAcquisitionVue &TAcquisitionOsc::vue()
{
    static TVueSilencieuse silencieuse;
    return vue_ ? *vue_ : silencieuse;
}

// Both the offered counts and NbrePoints follow the make and model; for oRigol, Nombre becomes
// {1024, 2048, 4096, 8192} and NbrePoints becomes 1024.
void TAcquisitionOsc::choisitNombres()
{
    const TChoixPoints c = ChoixPoints(constructeur, modeleGDS);
    Nombre = c.nombres;
    NbrePoints = Nombre[size_t(c.item)];
}

bool TAcquisitionOsc::avecTraceActive() const { return port_.Tracing() == TTraceLogState::tlOn; }

// Lines reach the port's log only while its tracing is on; otherwise they are dropped.
void TAcquisitionOsc::trace(const QString &ligne)
{
    if (avecTraceActive())
        port_.AddStringToLog(ligne);
}

void TAcquisitionOsc::traceLecteur(const QString &ligne) { trace(ligne); }

// The channel is clamped to 0..2 before indexing Voie, so an out-of-range channel moves the gauge
// of the nearest end: -1 maps to 0, 5 maps to 2.
void TAcquisitionOsc::jaugeMax(int voie, int max) { vue().jaugeMaximum(Voie[std::clamp(voie, 0, 2)].Gauge, max); }

void TAcquisitionOsc::jaugePos(int voie, int pos, bool redessine)
{
    vue().jaugePosition(Voie[std::clamp(voie, 0, 2)].Gauge, pos, redessine);
}

// Once the header has set NbrePointsLu, that count becomes the current channel's gauge maximum;
// only the gds2000 reader also resets the gauge to 0 with a redraw.
void TAcquisitionOsc::enTeteLu()
{
    jaugeMax(VoieCourante, NbrePointsLu);
    if (lecteur() == TLecteur::gds2000)
        jaugePos(VoieCourante, 0, true);
}

void TAcquisitionOsc::nombreDePoints(qint64 annonce)
{
    // Shown by the block wait, outside the receive notification, so that the reader never
    // runs inside its own message box.
    messageEnAttente_ = QStringLiteral("Nombre de points = ") + QString::number(annonce);
}

// Adds ms to dureePauses_, then pumps events until the end time, waiting in steps of at most 5 ms.
// When the line is closed or the input buffer is full, each step sleeps 1 ms instead of waiting
// for data. For example, pause(12) takes three waits of about 5, 5 and 2 ms.
void TAcquisitionOsc::pause(int ms)
{
    dureePauses_ += ms;
    const qint64 fin = TickClock::msecs() + ms;
    for (;;) {
        vue().pompe();
        const qint64 reste = fin - TickClock::msecs();
        if (reste <= 0)
            break;
        const int pas = int(std::min<qint64>(reste, 5));
        if (!port_.Open() || port_.waiting() >= TPortSerie::InSize)
            QThread::msleep(ulong(std::min(pas, 1)));
        else
            port_.waitForData(pas);
    }
}

void TAcquisitionOsc::rapide(const QByteArray &c) { echange_.EnvoieCommandeRapide(c); }

// Unlike rapide, a simple command adds 100 ms to the run's pause total.
void TAcquisitionOsc::simple(const QByteArray &c)
{
    dureePauses_ += 100;
    echange_.EnvoieCommandeSimple(c);
}

// The order matters: the line is flushed, the reader is armed and the wait state cleared, and only
// then is the request sent. No byte of the reply can come before the reader is ready for it.
void TAcquisitionOsc::requeteDonnees(const QByteArray &c)
{
    // Bytes left on the line since the reader was armed (the line end of the last reply)
    // would be counted by the readers that count every byte: start from a clean line.
    // The LF of the last reply's CR LF, when it has not come yet, is not the block's first byte.
    const bool lfEnRetard = echange_.lfEnAttente() && !port_.CharReady();
    port_.FlushInBuffer();
    arme(lecteur(), VoieCourante, lfEnRetard);
    messageEnAttente_.clear();
    dernierOctet_ = -1;
    echange_.EnvoieCommandeSimple(c);
}

// Arms reader l for channel n and resets the pending message and the last-byte time. It then hooks
// the port: each notification feeds every ready byte, up to count, to octet, stamps dernierOctet_
// for the silence checks, and ends with finNotification.
void TAcquisitionOsc::installe(TLecteur l, int n)
{
    arme(l, n);
    avecTrace = avecTraceActive();
    messageEnAttente_.clear();
    dernierOctet_ = -1;
    port_.setOnTriggerAvail([this](TPortSerie &p, int count) {
        for (int i = 0; i < count; ++i)
            if (p.CharReady()) {
                octet(static_cast<quint8>(p.GetChar()));
                dernierOctet_ = TickClock::msecs();
            }
        finNotification();
    });
}

// Clearing the callback stops the reader from seeing the bytes of later commands; attenteBloc,
// erreur and the destructor call it.
void TAcquisitionOsc::retire() { port_.setOnTriggerAvail({}); }

// Waits for the block the reader was armed for, pumping events and the port every 5 ms or less. It
// stops when the reader reports a fault, when the block is done and its line end has come or
// AttenteFinDeBloc has passed, or, before the block is done, when the line closes, DureeMax
// seconds pass, or the line stays silent too long. It returns true only for a completed block
// without a fault.
bool TAcquisitionOsc::attenteBloc(qint64 debutMs, bool redessine)
{
    qint64 position = 0;
    qint64 finBloc = -1;
    jaugePos(VoieCourante, 0, redessine);
    for (;;) {
        const qint64 recus = echantillonsRecus();
        // The gauge moves only after more than a 32nd of the expected points has arrived: with
        // NbrePointsLu 1024, that is every 33 samples, which limits redraws.
        if (recus - position > NbrePointsLu / 32) {
            position = recus;
            jaugePos(VoieCourante, int(std::min<qint64>(position, NbrePointsLu)), redessine);
        }
        vue().pompe();
        port_.ProcessCommunications();
        if (!messageEnAttente_.isEmpty()) {
            // The time the box stays open is not counted against the transfer.
            const QString m = messageEnAttente_;
            messageEnAttente_.clear();
            const qint64 t0 = TickClock::msecs();
            vue().message(m);
            debutMs += TickClock::msecs() - t0;
            if (dernierOctet_ >= 0)
                dernierOctet_ += TickClock::msecs() - t0;
            // The loop restarts so that the time checks use the start and last-byte times shifted
            // past the message box.
            continue;
        }
        // A block refused at its header, or longer than it said, is not waited for.
        if (!defaut().isEmpty())
            break;
        const qint64 t = TickClock::msecs();
        if (AcqFaite) {
            // What follows the block: its line end, or data its count did not announce.
            if (finBloc < 0)
                finBloc = t;
            // finBloc is stamped at the first pass that sees AcqFaite, so the grace period for the
            // line end counts from the block's end and not from the request.
            if (finDeLigneRecue() || t - finBloc >= AttenteFinDeBloc)
                break;
        } else {
            // A line that went away will bring nothing more.
            if (!port_.Open())
                break;
            // DureeMax is in seconds: with DureeMax 10, the wait gives up after 10 000 ms without
            // a completed block.
            if (t - debutMs > qint64(DureeMax) * 1000)
                break;
            // An instrument that sends nothing, or stops mid-block, will not complete it.
            if (dernierOctet_ < 0 ? t - debutMs > AttentePremierOctet : t - dernierOctet_ > SilenceBloc)
                break;
        }
        port_.waitForData(5);
    }
    // The callback is removed before any throw or return, so no reader stays hooked to the port
    // after the wait.
    retire();
    // Nothing more can be read on a line that went away: the read ends with its reason.
    if (!AcqFaite && !port_.Open())
        throw EPortError(port_.raisonPerte());
    const bool lu = AcqFaite && defaut().isEmpty();
    // What is left of a block given up is no reply to the next command.
    if (!lu)
        echange_.abandonneReponse(octetsRestants());
    return lu;
}

// Chooses the failure text in this order: the reader's refusal, then the caller's timeout text
// enTemps when no byte came at all, then an incomplete header, then the count of points received
// against the count announced.
QString TAcquisitionOsc::echecBloc(int n, const QString &enTemps) const
{
    const QString debut = QStringLiteral("Acquisition de ") + nomVoie(n);
    if (!defaut().isEmpty())
        return debut + QStringLiteral(" refusée : ") + defaut();
    if (dernierOctet_ < 0)
        return enTemps;
    if (!enTeteRecu())
        return debut + QStringLiteral(" interrompue : en-tête de bloc incomplet");
    return debut + QStringLiteral(" interrompue : ") + QString::number(echantillonsRecus())
        + QStringLiteral(" points reçus sur ") + QString::number(echantillonsAnnonces()) + QStringLiteral(" annoncés");
}

// Estimates the bytes of a dropped block still to come. Samples are 1 byte for the hewlett and
// rigol readers and 2 for the others. For example, a rigol block announcing 1024 with annonceMax
// 16384, annonceExigee 0 and 1000 samples received gives (1024 - 1000 + 1) × 1 = 25. Without a
// header, the memory bound stands in for the announced count.
qint64 TAcquisitionOsc::octetsRestants() const
{
    const qint64 largeur = lecteur() == TLecteur::hewlett || lecteur() == TLecteur::rigol ? 1 : 2;
    const qint64 memoire = annonceMax > 0 ? annonceMax : TailleVoie;
    const qint64 annonce = enTeteRecu() ? echantillonsAnnonces() : memoire;
    return (std::min(std::max(annonce, annonceExigee), memoire) - echantillonsRecus() + 1) * largeur;
}

// The largest count a block of this make is accepted with, set as annonceMax by the Sefram, FI and
// Rigol reads; a make not listed gets TailleVoie.
qint64 TAcquisitionOsc::memoireOscillo() const
{
    switch (constructeur) {
    case oSefram: return 4995;                          // the header's four count digits
    case oGoodWill: return modeleGDS == 2 ? TailleVoie - 1 : 12500;
    case oFI: return 12500;
    case oRigol: return 16384;                          // normal memory, one channel
    default: return TailleVoie;
    }
}

// Clears the per-run flags and pause total, puts the view into its reading state and zeroes both
// channel gauges, so no result of an earlier run carries over.
void TAcquisitionOsc::debutProcedure()
{
    dureePauses_ = 0;
    AcqFaite = false;
    lue_ = {false, false, false};
    affichee_ = {false, false, false};
    vue().boutonsLecture();
    vue().jaugePosition(1, 0, false);
    vue().jaugePosition(2, 0, false);
}

// Records which channels the instrument showed, before the reads clear Activee. voiesNonLues
// compares this with lue_.
void TAcquisitionOsc::noteAffichees()
{
    for (int n = 1; n <= 2; ++n)
        affichee_[size_t(n)] = Voie[n].Activee;
}

// Lists the channels that were displayed but not read: with both displayed and only channel 1
// read, it gives ["CH2"].
QStringList TAcquisitionOsc::voiesNonLues() const
{
    QStringList l;
    for (int n = 1; n <= 2; ++n)
        if (affichee_[size_t(n)] && !lue_[size_t(n)])
            l << nomVoie(n);
    return l;
}

// Called after the reads, and from erreur after a failure. A channel set active by the mode query
// but never read is switched off here.
void TAcquisitionOsc::bilan()
{
    // Only the channels read in this run hold a record; the record exists when one of them does.
    for (int n = 1; n <= 2; ++n)
        if (!lue_[size_t(n)])
            Voie[n].Activee = false;
    AcqFaite = lue_[1] || lue_[2];
}

void TAcquisitionOsc::finProcedure()
{
    vue().boutonsRepos(AcqFaite);
    vue().statut(QString());
}

// Text comes from EserieError or EPortError when the exception is one of them, otherwise from
// what(). bilan keeps the channels already read, and AcqAsauver is cleared, so a run that failed
// part-way is not marked for saving.
void TAcquisitionOsc::erreur(const std::exception &e)
{
    retire();
    QString texte;
    if (auto *s = dynamic_cast<const EserieError *>(&e))
        texte = s->texte;
    else if (auto *p = dynamic_cast<const EPortError *>(&e))
        texte = p->texte;
    else
        texte = QString::fromUtf8(e.what());
    vue().message(texte);
    bilan();
    AcqAsauver = false;
}

// Dispatches on the make: oAgilent and oHewlett share one procedure, as do oSefram and oGoodWill.
// Any other make only writes a trace line.
void TAcquisitionOsc::Enregistre()
{
    switch (constructeur) {
    case oAgilent:
    case oHewlett:
        trace(QStringLiteral("appel-enregistreHP"));
        enregistreHP();
        break;
    case oSefram:
    case oGoodWill:
        trace(QStringLiteral("appel-enregistreSefram"));
        enregistreSefram();
        break;
    case oRigol:
        trace(QStringLiteral("appel-enregistreRigol"));
        enregistreRigol();
        break;
    case oFI:
        trace(QStringLiteral("appel-enregistreFI"));
        enregistreFI();
        break;
    default:
        trace(QStringLiteral("enregistre?"));
        break;
    }
}

static QByteArray nombre(qint64 n) { return QByteArray::number(n); }
// prefixe(2) gives ":CHAN2:", the start of each per-channel query.
static QByteArray prefixe(int n) { return ":CHAN" + nombre(n) + ":"; }

// ---------------------------------------------------------------- HP and Agilent

void TAcquisitionOsc::enregistreHP()
{
    trace(QStringLiteral("Debut-lecture-HP"));
    arretAcquisition = false;
    debutProcedure();
    const bool agilent = constructeur == oAgilent;
    try {
        // figer (OptionLecture 1) digitizes a fresh record with :DIG before reading. On an HP in
        // single-trigger mode, the option is reset to 0 and the view is told.
        bool figer = OptionLecture == 1;
        if (!agilent && figer && echange_.GetString(":TRIG:MODE?").contains("SING")) {
            figer = false;   // a single-shot record is read as it stands
            OptionLecture = 0;
            vue().optionLecture(0);
        }
        const QByteArray mode = echange_.GetString(":TIM:MODE?");
        const bool xy = mode.contains("XY");
        // Windowed and delayed time modes are refused before anything is changed on the
        // instrument.
        if (mode.contains("WIND") || mode.contains("DEL"))
            throw EserieError(QStringLiteral("Acquisition impossible en mode ") + QString::fromLatin1(mode));
        const bool roll = mode.contains("ROLL");
        // A rolling record is stopped so that it holds still while read, and :RUN restarts it at
        // the end.
        if (roll) {
            figer = false;
            rapide(":STOP");
        }
        modePeak = echange_.GetString(":ACQ:TYPE?").contains("PEAK");
        // The Agilent sends 16-bit words, least significant byte first, and the HP sends bytes,
        // which matches the sample widths octetsRestants counts.
        if (agilent) {
            rapide(":WAVEFORM:BYT LSBF");
            rapide(":WAVEFORM:FORMAT WORD");
        } else {
            rapide(":WAVEFORM:FORMAT BYTE");
        }
        for (int n = 1; n <= 2; ++n)
            Voie[n].Activee = echange_.LitEtat(":STATUS? CHAN" + nombre(n));
        noteAffichees();
        if (xy) {
            rapide(":TIM:MODE NORM");
            vue().message(QStringLiteral("Vérifier la non saturation des voies"));
        }
        bool jointure = false;
        // While digitizing, the dots-connection setting that matches connect is read and switched
        // off, then restored after the reads when it was on.
        if (figer) {
            if (connect == cConn)
                jointure = echange_.LitEtat(":DISP:CONN?");
            else if (connect == cVect)
                jointure = echange_.LitEtat(":DISP:VECT?");
            if (!agilent)
                rapide(echange_.LitEtat(":TIM:VERN?") ? ":ACQ:COMP 100" : ":ACQ:COMP 40");
            if (jointure)
                rapide(connect == cConn ? ":DISP:CONN OFF" : ":DISP:VECT 0");
            // With both channels active, the command becomes ":DIG CHAN1,CHAN2"; with neither, the
            // string is unchanged and the run ends with "Aucune voie active".
            QByteArray dig = ":DIG ";
            if (Voie[1].Activee)
                dig += "CHAN1";
            if (Voie[1].Activee && Voie[2].Activee)
                dig += ",";
            if (Voie[2].Activee)
                dig += "CHAN2";
            if (dig == ":DIG ")
                throw EserieError(QStringLiteral("Aucune voie active"));
            if (!agilent)
                rapide(":DITHER OFF");
            vue().statut(QStringLiteral("Attente de fin d'acquisition"));
            vue().stopActif(true);
            // The slow command blocks until the digitize ends; Stop is enabled only during that
            // wait.
            echange_.EnvoieCommandeLente(dig);
            vue().stopActif(false);
            vue().statut(QStringLiteral("Lecture de l'acquisition"));
        } else if (!agilent && !roll) {
            rapide(":ACQ:COMP 0");
        }
        for (int n = 1; n <= 2; ++n)
            // A line that lost one block is not trusted with the next.
            if (Voie[n].Activee && !litVoieHP(n, xy))
                break;
        // These restores follow the reads in reverse order of the changes: run again, the line
        // display, then the XY time mode.
        if (figer || roll)
            rapide(":RUN");
        if (jointure)
            rapide(agilent ? ":DISP:VECT 1" : ":DISP:CONN ON");
        if (xy)
            rapide(":TIM:MODE XY");
        bilan();
        AcqAsauver = AcqFaite;
    } catch (const std::exception &e) {
        erreur(e);
    }
    finProcedure();
}

// Reads one HP/Agilent channel. It asks for the point count and the scales, then installs the
// reader and waits for the :WAV:DATA? block. v.Activee and lue_ are set only for a complete block;
// the return value tells the caller whether to go on to the next channel.
bool TAcquisitionOsc::litVoieHP(int n, bool xy)
{
    VoieCourante = n;
    TvoieOsc &v = Voie[n];
    v.Activee = false;
    rapide(":WAV:SOURCE CHAN" + nombre(n));
    vue().stopActif(true);
    pause(100);
    NbrePointsLu = echange_.LitEntier(":ACQ:POINTS?");
    vue().pompe();
    // arretAcquisition is checked just after a pump, since that is when a Stop press can be
    // handled.
    if (arretAcquisition)
        throw EserieError(QStringLiteral("Problème de lecture"));
    vue().stopActif(false);
    // A count below the smallest offered choice, Nombre[0], means the instrument holds no record
    // for this channel.
    if (NbrePointsLu < Nombre[0])
        throw EserieError(QStringLiteral("Acquisition de ") + nomVoie(n) + QStringLiteral(" non effectuée par l'oscillo"));
    if (NbrePoints > NbrePointsLu)
        vue().message(QStringLiteral("Pas plus de ") + QString::number(NbrePointsLu) + QStringLiteral(" points"));
    // The read is clamped to what the instrument holds: asking for 5000 points when it has 2048
    // shows "Pas plus de 2048 points" and reads 2048.
    NbrePointsLu = std::min(NbrePoints, NbrePointsLu);
    if (n == 2)
        pause(50);
    rapide(":WAV:POINTS " + nombre(NbrePointsLu));
    if (n == 2)
        pause(50);
    // Each scale is read whole or the read ends: a time step of NaN or a step of 0 would
    // make every sample wrong.
    Voie[0].increment = echange_.LitEchelle(":WAV:XINC?");
    Voie[0].origine = echange_.LitNombre(":WAV:XOR?");
    Voie[0].reference = echange_.LitEntier(":WAV:XREF?");
    v.increment = echange_.LitEchelle(":WAV:YINC?");
    v.origine = echange_.LitNombre(":WAV:YOR?");
    v.reference = echange_.LitEntier(":WAV:YREF?");
    if (echange_.LitEtat(prefixe(n) + "INV?"))
        v.origine = -v.origine;
    installe(constructeur == oAgilent ? TLecteur::agilent : TLecteur::hewlett, n);
    // The instrument was asked for NbrePointsLu points: its block must hold as many.
    annonceExigee = NbrePointsLu;
    annonceMax = 0;
    vue().pompe();
    if (arretAcquisition) {
        retire();
        throw EserieError(QStringLiteral("Problème de lecture"));
    }
    if (n == 2)
        pause(250);
    Attente = atDiese;
    const qint64 debut = TickClock::msecs();
    // The time limit grows with the count: 2048 points give 2048 / 250 + 2 = 10 s.
    DureeMax = NbrePointsLu / 250 + 2;
    requeteDonnees(":WAV:DATA?");
    trace(QStringLiteral(":WAV:DATA?"));
    const bool complet = attenteBloc(debut, false);
    const QString echec = complet ? QString()
        : echecBloc(n, xy ? QStringLiteral("Acquisition en mode XY impossible")
                          : QStringLiteral("Acquisition de ") + nomVoie(n)
                                + QStringLiteral(" non effectuée par l'ordinateur (time out) HP"));
    NbreCourant = 0;
    if (complet) {
        jaugePos(n, NbrePointsLu, false);
        v.Activee = true;
        lue_[size_t(n)] = true;
        pause(100);
        // The warning appears when NbreZero exceeds a tenth of the points read: with 2048 points,
        // more than 204.
        if (NbrePointsLu / 10 < NbreZero)
            vue().message(nomVoie(n) + QStringLiteral(" saturée ou acquisition non complète"));
    } else {
        vue().message(echec);
        jaugePos(n, 0, false);
    }
    return complet;
}

// ---------------------------------------------------------------- Sefram and GoodWill/Instek

void TAcquisitionOsc::enregistreSefram()
{
    debutProcedure();
    const bool goodwill = constructeur == oGoodWill;
    const bool gds2000 = goodwill && modeleGDS == 2;
    try {
        bool arret = false, xy = false;
        // On the GDS2000, any acquisition-mode reply naming neither SAMP nor AVER, or one naming
        // PDET, leaves the code at 1 and is refused as peak mode.
        if (gds2000) {
            simple(":HEAD ON");
            if (echange_.GetString(":TIM:MOD?").contains("XY")) {
                xy = true;
                rapide(":TIM:MOD MAIN");
            }
            int code = 1;
            const QByteArray m = echange_.GetString(":ACQ:MOD?");
            if (m.contains("SAMP")) code = 0;
            if (m.contains("AVER")) code = 2;
            if (m.contains("PDET")) code = 1;
            if (code == 1)
                throw EserieError(QStringLiteral("Acquisition impossible en mode PEAK"));
        } else {
            // Sweep 1 (delayed) and 2 (windows) are refused; sweep 3 is stopped, then run again at
            // the end; sweep 4 (XY) is switched to 0, then restored.
            const int balayage = echange_.LitEntier(":TIM:SWE?");
            if (balayage == 1)
                throw EserieError(QStringLiteral("Acquisition impossible en mode Delayed"));
            if (balayage == 2)
                throw EserieError(QStringLiteral("Acquisition impossible en mode Windows"));
            if (balayage == 3) {
                arret = true;
                rapide(":STOP");
            }
            if (balayage == 4) {
                xy = true;
                rapide(":TIM:SWE 0");
            }
            if (echange_.LitEntier(":ACQ:MOD?") == 1)
                throw EserieError(QStringLiteral("Acquisition impossible en mode PEAK"));
        }
        // litVoie replaces the time increment and origin and each channel's increment;
        // Voie[0].reference and the channels' origin and reference keep these values.
        Voie[0].increment = 1e-7;
        Voie[0].reference = 0;
        for (int n = 1; n <= 2; ++n) {
            Voie[n].increment = 0.04;
            Voie[n].origine = 0;
            Voie[n].reference = 0;
        }
        for (int n = 1; n <= 2; ++n) {
            Voie[n].Activee = echange_.LitEtat(prefixe(n) + "DISP?");
            trace(QStringLiteral("Voie") + QString::number(n) + QStringLiteral(" active : ")
                  + (Voie[n].Activee ? QStringLiteral("Oui") : QStringLiteral("Non")));
        }
        noteAffichees();
        for (int n = 1; n <= 2; ++n)
            // A line that lost one block is not trusted with the next.
            if (Voie[n].Activee && !litVoie(n, gds2000))
                break;
        retire();
        if (arret)
            rapide(":RUN");
        if (xy)
            rapide(gds2000 ? ":TIM:MOD XY" : ":TIM:SWE 4");
        bilan();
        AcqAsauver = AcqFaite;
    } catch (const std::exception &e) {
        erreur(e);
    }
    finProcedure();
}

// Reads one Sefram or GoodWill/Instek channel. It builds the time and voltage scales from the
// instrument's settings, picks the reader for the model, sends the memory request and waits for
// the block. On failure it reports the reason and leaves the channel inactive.
bool TAcquisitionOsc::litVoie(int n, bool gds2000)
{
    const bool goodwill = constructeur == oGoodWill;
    trace(QStringLiteral("Entrée litVoie") + QString::number(n));
    VoieCourante = n;
    TvoieOsc &v = Voie[n];
    v.Activee = false;
    vue().stopActif(true);
    pause(50);
    TvoieOsc &t = Voie[0];
    t.scale = echange_.LitEchelle(":TIM:SCAL?");
    // Ten divisions are spread over 5000 samples on the GDS2000 and over 250 otherwise: a 1 ms
    // scale gives a 2 µs or a 40 µs increment.
    t.increment = t.scale * 10.0 / (gds2000 ? 5000.0 : 250.0);
    if (gds2000)
        t.origine = -echange_.LitNombre(":TIM:POS?");
    else
        t.origine = echange_.LitNombre(":TIM:DEL?") - 250.0 * t.increment;
    v.scale = echange_.LitEchelle(prefixe(n) + "SCAL?");
    // The Sefram sends 16-bit words, 65 536 steps over the 8 divisions (as the Bode mode
    // reads the same reply); the GoodWill/Instek blocks hold 25 steps per division.
    v.increment = goodwill ? v.scale / 25.0 : v.scale * 8.0 / 65536.0;
    v.position = goodwill ? echange_.LitNombre(prefixe(n) + "POS?") : 0.0;
    // Inversion negates both the origin and the increment, so the samples are mirrored around
    // zero.
    if (echange_.LitEtat(prefixe(n) + "INV?")) {
        v.origine = -v.origine;
        v.increment = -v.increment;
    }
    if (goodwill && modeleGDS == 0)
        simple(":ACQ:LENG " + nombre(NbrePoints));
    // The reader is chosen by model: sefram for the Sefram, gds2000 for GoodWill model 2, and
    // gds800 for any other GoodWill.
    installe(!goodwill ? TLecteur::sefram : gds2000 ? TLecteur::gds2000 : TLecteur::gds800, n);
    // A GDS800 was given the record length; the others send the record they hold.
    annonceExigee = goodwill && modeleGDS == 0 ? NbrePoints : 0;
    annonceMax = memoireOscillo();
    // The fixed 500 ms pause comes before the request, and before debut is taken, so it does not
    // count against DureeMax.
    pause(500);
    const qint64 debut = TickClock::msecs();
    NbrePointsLu = NbrePoints;
    DureeMax = NbrePoints / 250 + 2;
    Attente = atDiese;
    EnTeteMX.clear();
    requeteDonnees(goodwill ? ":ACQ" + nombre(n) + ":MEM?" : ":ACQ" + nombre(n) + ":POIN");
    trace(QStringLiteral("Debut boucle d'attente"));
    const bool complet = attenteBloc(debut, true);
    trace(QStringLiteral("Fin boucle d'attente N=") + QString::number(NbrePointsLu) + QStringLiteral("duree=")
          + QLocale().toString(double(TickClock::msecs() - debut) / 1000.0, 'f', 2));
    retire();
    trace(QStringLiteral("Nbre=") + QString::number(NbreCourant) + QStringLiteral(";voie=") + QString::number(n));
    if (complet) {
        jaugePos(n, NbrePointsLu, true);
        v.Activee = true;
        lue_[size_t(n)] = true;
    } else {
        vue().message(echecBloc(n, QStringLiteral("Acquisition de ") + nomVoie(n)
                                       + QStringLiteral(" non effectuée par l'ordinateur (time out)")));
        jaugePos(n, 0, true);
        v.Activee = false;
    }
    pause(50);
    NbreCourant = 0;
    trace(QStringLiteral("Sortie litVoie") + QString::number(n));
    return complet;
}

// ---------------------------------------------------------------- Francaise d'Instrumentation

void TAcquisitionOsc::enregistreFI()
{
    // Only sweep modes 0, 3 and 4 are read; 3 is stopped and then run again, and 4 (XY) is
    // switched to 0 and then restored.
    debutProcedure();
    try {
        bool arret = false, xy = false;
        const int balayage = echange_.LitEntier(":TIM:SWE?");
        if (balayage != 0 && balayage != 3 && balayage != 4)
            throw EserieError(QStringLiteral("Acquisition impossible en mode Delayed ou Windows"));
        if (balayage == 3) {
            arret = true;
            rapide(":STOP");
        }
        if (balayage == 4) {
            xy = true;
            rapide(":TIM:SWE 0");
        }
        if (echange_.LitEntier(":ACQ:MOD?") == 1)
            throw EserieError(QStringLiteral("Acquisition impossible en mode PEAK"));
        // The block gives the sample period; the record starts at the trigger's left edge.
        Voie[0].origine = 0.0;
        for (int n = 1; n <= 2; ++n)
            Voie[n].Activee = echange_.LitEtat(prefixe(n) + "DISP?");
        noteAffichees();
        for (int n = 1; n <= 2; ++n)
            // A line that lost one block is not trusted with the next.
            if (Voie[n].Activee && !litVoieFI(n))
                break;
        if (arret)
            rapide(":RUN");
        if (xy)
            rapide(":TIM:SWE 4");
        bilan();
        AcqAsauver = AcqFaite;
    } catch (const std::exception &e) {
        erreur(e);
    }
    finProcedure();
}

// Reads one FI channel. The voltage increment is a 25th of the scale with a zero origin, and the
// memory block is waited for without redraws. lue_ and v.Activee are set only for a complete
// block.
bool TAcquisitionOsc::litVoieFI(int n)
{
    VoieCourante = n;
    TvoieOsc &v = Voie[n];
    v.Activee = false;
    vue().stopActif(true);
    vue().stopActif(false);
    pause(100);
    Voie[0].reference = 0;
    v.scale = echange_.LitEchelle(prefixe(n) + "SCAL?");
    v.increment = v.scale / 25.0;
    v.reference = 0;
    v.origine = 0;
    installe(TLecteur::fi, n);
    annonceExigee = 0;
    annonceMax = memoireOscillo();
    if (n == 2)
        pause(250);
    const qint64 debut = TickClock::msecs();
    NbrePointsLu = NbrePoints;
    DureeMax = NbrePoints / 250 + 2;
    Attente = atDiese;
    requeteDonnees(":ACQ" + nombre(n) + ":MEM?");
    const bool complet = attenteBloc(debut, false);
    if (complet) {
        jaugePos(n, NbrePointsLu, false);
        v.Activee = true;
        lue_[size_t(n)] = true;
    } else {
        vue().message(echecBloc(n, QStringLiteral("Acquisition de ") + nomVoie(n)
                                       + QStringLiteral(" non effectuée par l'ordinateur (time out) FI")));
        jaugePos(n, 0, false);
    }
    NbreCourant = 0;
    pause(100);
    return complet;
}

// ---------------------------------------------------------------- Rigol on the serial line

void TAcquisitionOsc::enregistreRigol()
{
    // Reads the Rigol's displayed channels, then releases the key lock even after an error.
    // Finally, it trims trailing zero samples from the shared count.
    debutProcedure();
    bool enErreur = false;
    try {
        const QByteArray format = echange_.GetString(":TIM:FORM?");
        const QByteArray mode = echange_.GetString(":TIM:MODE?");
        if (mode.contains("DEL"))
            throw EserieError(QStringLiteral("Acquisition impossible en mode delayed"));
        const bool xy = format.contains("XY");
        if (xy) {
            rapide(":TIM:FORM YT");
            vue().message(QStringLiteral("Vérifier la non saturation des voies"));
        }
        for (int n = 1; n <= 2; ++n)
            Voie[n].Activee = echange_.LitEtat(prefixe(n) + "DISP?");
        noteAffichees();
        for (int n = 1; n <= 2; ++n)
            // A line that lost one block is not trusted with the next.
            if (Voie[n].Activee && !litVoieRigol(n, xy))
                break;
        if (xy)
            rapide(":TIM:FORM XY");
        bilan();
        AcqAsauver = AcqFaite;
    } catch (const std::exception &e) {
        // enErreur keeps a failing unlock from showing a second message after the first error.
        enErreur = true;
        erreur(e);
    }
    try {
        simple(":KEY:LOCK DIS");
    } catch (const std::exception &e) {
        if (!enErreur)
            erreur(e);
    }
    finProcedure();
    // Trailing raw zeros are no samples: drop them from the count the exports use.
    // A channel with nothing but zeros holds no record and leaves the count to the other.
    bool change = false;
    // The count shrinks from channel to channel: with NbrePointsLu 1024 and the last 24 samples of
    // CH1 zero, it becomes 1000, and CH2 is then scanned from 1000 down.
    for (int n = 1; n <= 2; ++n) {
        if (!Voie[n].Activee)
            continue;
        int k = std::clamp(NbrePointsLu, 0, TailleVoie);
        while (k > 0 && Voie[n].Valeur[size_t(k - 1)] == 0)
            --k;
        if (k == 0) {
            Voie[n].Activee = false;
            lue_[size_t(n)] = false;
            change = true;
        } else {
            NbrePointsLu = k;
        }
    }
    // Only when a channel was dropped are the record flags and the view's buttons worked out
    // again, since finProcedure has already run.
    if (change) {
        AcqFaite = lue_[1] || lue_[2];
        AcqAsauver = AcqAsauver && AcqFaite;
        vue().boutonsRepos(AcqFaite);
    }
}

// Reads one Rigol channel. The time origin lies six divisions before the offset. Samples map
// through a negative step around reference 125: a 1 V scale gives -0.04 V per step.
bool TAcquisitionOsc::litVoieRigol(int n, bool xy)
{
    VoieCourante = n;
    vue().stopActif(true);
    TvoieOsc &v = Voie[n];
    v.Activee = false;
    pause(100);
    const double T = echange_.LitEchelle(":TIM:SCAL?");
    baseDeTemps = T;
    Voie[0].scale = T;
    Voie[0].origine = echange_.LitNombre(":TIM:OFFS?") - 6.0 * T;
    Voie[0].reference = 0;
    v.scale = echange_.LitEchelle(prefixe(n) + "SCAL?");
    v.increment = -v.scale / 25.0;
    v.reference = 125;
    v.origine = -echange_.LitNombre(prefixe(n) + "OFFS?");
    // Inversion here flips only the origin; the increment keeps its sign.
    if (echange_.LitEtat(prefixe(n) + "INV?"))
        v.origine = -v.origine;
    if (n == 2)
        pause(100);
    NbrePointsLu = NbrePoints;
    installe(TLecteur::rigol, n);
    // A count from stray bytes is refused at once, not waited for.
    annonceExigee = 0;
    annonceMax = memoireOscillo();
    Attente = atDiese;
    const qint64 debut = TickClock::msecs();
    DureeMax = NbrePoints / 250 + 2;
    requeteDonnees(":WAV:DATA? CHAN" + nombre(n));
    const bool complet = attenteBloc(debut, true);
    if (complet) {
        jaugePos(n, NbrePointsLu, true);
        v.Activee = true;
        lue_[size_t(n)] = true;
        pause(100);
    } else {
        vue().message(echecBloc(n, xy ? QStringLiteral("Acquisition en mode XY impossible")
                                       : QStringLiteral("Acquisition de ") + nomVoie(n)
                                             + QStringLiteral(" non effectuée par l'ordinateur (time out) Rigol")));
        jaugePos(n, 0, true);
    }
    return complet;
}
