#include "link/echange.h"
#include "link/parsenumber.h"
#include "link/portserie.h"
#include "link/ticktimer.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

bool arretAcquisition = false;

// Marks the exchange busy for the length of one call; a call made meanwhile
// (from an event handled during a wait) is refused instead of mixing replies.
class TEchange::Garde {
public:
    explicit Garde(TEchange &e) : e_(e)
    {
        if (e_.occupe_)
            throw EserieError(QStringLiteral("Échange déjà en cours avec l'oscilloscope : commande refusée"));
        e_.occupe_ = true;
    }
    ~Garde() { e_.occupe_ = false; }
private:
    TEchange &e_;
};

void TEchange::log(const QString &line)
{
    if (port_.Tracing() == TTraceLogState::tlOn)
        port_.AddStringToLog(line);
}

bool TEchange::estQueueDeCRLF(unsigned char c)
{
    const bool queue = lfAttendu_ && c == 10;
    lfAttendu_ = false;
    return queue;
}

void TEchange::ligneCoupee()
{
    lfAttendu_ = false;
    throw EPortError(port_.raisonPerte());
}

void TEchange::flushOnce()
{
    // Whatever waits came after the last reply's CR: its LF, if any, is among it.
    if (port_.CharReady())
        lfAttendu_ = false;
    port_.FlushInBuffer();
}

void TEchange::flushUntilQuiet()
{
    // A late byte (the LF after a CR) is discarded, then one tick lets stragglers in.
    while (port_.CharReady()) {
        lfAttendu_ = false;
        port_.FlushInBuffer();
        const qint64 t0 = TickClock::msecs();
        DelayTicks(1, false);
        dureeVidages_ += TickClock::msecs() - t0;
    }
}

void TEchange::send(const QByteArray &bytes)
{
    port_.PutString(bytes);
}

void TEchange::perdPhase()
{
    horsPhase_ = true;
    horsPhaseDepuis_ = TickClock::msecs();
    recalageMax_ = MaxRecalage;
    ouvertureHorsPhase_ = port_.ouvertures();
}

void TEchange::abandonneReponse(qint64 octetsRestants)
{
    perdPhase();
    // Ten bits a byte, with room to spare.
    const qint64 baud = std::max(port_.Baud(), 300);
    recalageMax_ += std::clamp<qint64>(octetsRestants, 0, 1 << 20) * 10 * 1000 * 3 / 2 / baud;
}

void TEchange::recale()
{
    if (!horsPhase_)
        return;
    // A line opened again since owes nothing.
    if (port_.ouvertures() != ouvertureHorsPhase_) {
        horsPhase_ = false;
        return;
    }
    // The line counts as quiet since the time-out, unless bytes are waiting: they came later.
    const qint64 debut = TickClock::msecs();
    qint64 calme = std::min(horsPhaseDepuis_, debut);
    for (;;) {
        port_.ProcessCommunications();
        if (!port_.Open())
            ligneCoupee();
        const qint64 t = TickClock::msecs();
        if (port_.CharReady()) {
            port_.FlushInBuffer();
            calme = t;
        }
        if (t - calme >= SilenceRecalage)
            break;
        if (t - debut >= recalageMax_)
            throw EserieError(QStringLiteral("L'oscilloscope envoie sans cesse des octets que rien n'a demandés : "
                                             "vérifier la vitesse de la ligne et le câble"));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!port_.CharReady())
            port_.waitForData(10);
    }
    horsPhase_ = false;
    lfAttendu_ = false;
}

bool TEchange::LitReponse(int duree, QByteArray &reponse)
{
    TickTimer t;
    const int max = 18 * duree;
    t.StartTimer(max);
    reponse.clear();
    if (progression_) {
        progression_->setMaximum(max);
        progression_->setPosition(0);
    }
    bool complete = false;
    while (!complete && !t.TimerExpired()) {
        if (port_.CharReady()) {
            const unsigned char c = static_cast<unsigned char>(port_.GetChar());
            // The LF of the previous reply's CR LF, late for the flush, does not end this
            // reply; a LF alone otherwise is an empty reply.
            if (estQueueDeCRLF(c))
                continue;
            if (c >= 32)
                reponse += char(c);
            complete = c == 13 || c == 10;
            if (complete)
                finDeLigne(c);
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            port_.ProcessCommunications();
            if (!port_.Open())
                ligneCoupee();
            if (!port_.CharReady())
                port_.waitForData(10);   // returns as soon as a byte arrives
            if (progression_)
                progression_->setPosition(int(qMin<qint64>(t.ElapsedTicks(), max)));
        }
    }
    return complete;
}

QByteArray TEchange::GetString(const QByteArray &commande)
{
    Garde g(*this);
    recale();
    log(QStringLiteral("Commande=") + QString::fromLatin1(commande));
    flushUntilQuiet();
    port_.setOnTriggerAvail({});
    send(commande + '\n');
    QByteArray rep;
    if (!LitReponse(2, rep)) {
        perdPhase();
        throw EserieError(QStringLiteral("Pas de réponse à : ") + QString::fromLatin1(commande));
    }
    log(QStringLiteral("reponse=") + QString::fromLatin1(rep));
    return rep;
}

QByteArray TEchange::GetIDN()
{
    Garde g(*this);
    recale();
    do {
        if (port_.CharReady())
            lfAttendu_ = false;
        port_.FlushInBuffer();
        DelayTicks(1, false);
    } while (port_.CharReady());
    port_.setOnTriggerAvail({});
    send("*IDN?\n");
    QByteArray rep;
    if (!LitReponse(5, rep)) {
        perdPhase();
        throw EserieError(QStringLiteral("Pas de réponse à : *IDN?"));
    }
    return rep;
}

void TEchange::EnvoieCommandeRapide(const QByteArray &commande)
{
    Garde g(*this);
    recale();
    log(QStringLiteral("Rapide:") + QString::fromLatin1(commande));
    flushOnce();
    send(commande + ";*OPC?\n");
    QByteArray rep;
    if (!LitReponse(2, rep)) {
        perdPhase();
        throw EserieError(QStringLiteral("Pas de réponse à ") + QString::fromLatin1(commande)
                          + QStringLiteral(" au bout de 2 secondes"));
    }
}

void TEchange::EnvoieCommandeLente(const QByteArray &commande)
{
    Garde g(*this);
    recale();
    log(QStringLiteral("Lente:") + QString::fromLatin1(commande));
    flushOnce();
    arretAcquisition = false;
    TickTimer t;
    t.StartTimer(90);
    send(commande + ";*OPC?\n");
    bool fini = false;
    while (!fini && !arretAcquisition && !t.TimerExpired()) {
        port_.ProcessCommunications();
        if (!port_.Open())
            ligneCoupee();
        if (port_.CharReady()) {
            const unsigned char c = static_cast<unsigned char>(port_.GetChar());
            // The LF of the previous reply's CR LF, come after the flush, does not mean
            // this command is done.
            if (estQueueDeCRLF(c))
                continue;
            fini = c == 13 || c == 10;
            if (fini)
                finDeLigne(c);
        } else {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!arretAcquisition && !port_.CharReady())
                port_.waitForData(10);
        }
    }
    // Its confirmation, if it comes, comes later: the next command waits for it to pass.
    if (!fini)
        perdPhase();
    if (arretAcquisition)
        throw EserieError(QStringLiteral("Arrêt de l'acquisition par l'utilisateur"));
}

void TEchange::EnvoieCommandeSimple(const QByteArray &commande)
{
    Garde g(*this);
    recale();
    log(QStringLiteral("Simple:") + QString::fromLatin1(commande));
    flushOnce();
    send(commande + '\n');
    // A LF still owed by the last reply's CR stays owed: the next reply line skips it (a
    // block reader skips it itself), so that it is never read as an empty reply.
    const qint64 fin = TickClock::msecs() + 100;
    while (TickClock::msecs() < fin)
        port_.waitForData(int(qMax<qint64>(1, fin - TickClock::msecs())));
}

static double borne(double v)
{
    return (std::isnan(v) || std::fabs(v) > 1e37) ? NaN() : v;
}

double TEchange::GetFloat(const QByteArray &commande)
{
    try {
        return borne(ParseNumber(QString::fromLatin1(GetString(commande))));
    } catch (const EserieError &) {
        return NaN();
    }
}

// The number a reply holds, before the 1e37 bound; false when the reply is no number.
static bool nombreDeReponse(const QByteArray &reponse, double &valeur)
{
    // The number, an optional prefix letter, then whatever unit follows ("Hz", "V", "%"...).
    static const QRegularExpression forme(QStringLiteral(
        "^\\s*([+-]?(?:\\d+[.,]?\\d*|[.,]\\d+)(?:[eE][+-]?\\d+)?)\\s*([yzafpnu\u00B5mkMGTPE]?)(.*)$"));
    const QString texte = QString::fromLatin1(reponse).trimmed();
    const QRegularExpressionMatch m = forme.match(texte);
    if (!m.hasMatch())
        return false;
    QString prefixe = m.captured(2);
    const QString unite = m.captured(3).trimmed();
    // A unit is letters (or "%"): "1.5 2" or "2.5E-04s#x" is no number.
    for (const QChar c : unite)
        if (!c.isLetter() && c != QLatin1Char('%') && c != QLatin1Char('/'))
            return false;
    if (prefixe == QLatin1String("u"))
        prefixe = QStringLiteral("\u00B5");
    // The number format refuses a magnitude beyond a double's: that is still a number.
    const QString nombre = m.captured(1) + prefixe;
    valeur = ParseNumber(nombre);
    if (std::isnan(valeur) && nombre.contains(QLatin1Char('E'), Qt::CaseInsensitive))
        valeur = HUGE_VAL;
    return !std::isnan(valeur);
}

double LitNombreUnite(const QByteArray &reponse)
{
    double v = NaN();
    return nombreDeReponse(reponse, v) ? borne(v) : NaN();
}

bool EstHorsMesure(const QByteArray &reponse)
{
    double v = NaN();
    return nombreDeReponse(reponse, v) && std::fabs(v) > 1e37;
}

double TEchange::GetFloatUnite(const QByteArray &commande)
{
    double v = NaN();
    try {
        v = LitNombreUnite(GetString(commande));
    } catch (const EserieError &) {
        return NaN();
    }
    log(QLocale().toString(v, 'g', 15));
    return v;
}

bool TEchange::GetBool(const QByteArray &commande)
{
    try {
        const QByteArray s = GetString(commande);
        return s.contains("ON") || s.contains('1');
    } catch (const EserieError &) {
        return false;
    }
}

int TEchange::GetInt(const QByteArray &commande, int defaut)
{
    try {
        bool ok = false;
        const int v = GetString(commande).trimmed().toInt(&ok, 10);
        if (!ok)
            return defaut;
        log(QString::number(v));
        return v;
    } catch (const EserieError &) {
        return defaut;
    }
}

QString MessageReponse(const QByteArray &commande, const QByteArray &reponse, bool impossible)
{
    return (impossible ? QStringLiteral("Réponse impossible de l'oscilloscope à ")
                       : QStringLiteral("Réponse illisible de l'oscilloscope à "))
        + QString::fromLatin1(commande) + QStringLiteral(" : « ") + QString::fromLatin1(reponse) + QStringLiteral(" »");
}

void TEchange::illisible(const QByteArray &commande, const QByteArray &reponse, bool impossible)
{
    throw EserieError(MessageReponse(commande, reponse, impossible));
}

double TEchange::LitNombre(const QByteArray &commande)
{
    const QByteArray rep = GetString(commande);
    const double v = LitNombreUnite(rep);
    if (!std::isfinite(v))
        illisible(commande, rep);
    log(QLocale().toString(v, 'g', 15));
    return v;
}

double TEchange::LitEchelle(const QByteArray &commande)
{
    const QByteArray rep = GetString(commande);
    const double v = LitNombreUnite(rep);
    if (!std::isfinite(v))
        illisible(commande, rep);
    if (v == 0.0)
        illisible(commande, rep, true);
    log(QLocale().toString(v, 'g', 15));
    return v;
}

int TEchange::LitEntier(const QByteArray &commande)
{
    const QByteArray rep = GetString(commande);
    bool ok = false;
    const int v = rep.trimmed().toInt(&ok, 10);
    if (!ok)
        illisible(commande, rep);
    log(QString::number(v));
    return v;
}

bool TEchange::LitEtat(const QByteArray &commande)
{
    const QByteArray rep = GetString(commande);
    const QByteArray t = rep.trimmed().toUpper();
    if (t == "ON" || t == "1")
        return true;
    if (t == "OFF" || t == "0")
        return false;
    illisible(commande, rep);
}
