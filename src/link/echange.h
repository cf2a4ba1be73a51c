#pragma once
// The command exchange with a serial instrument: queries, completion waits and
// the readers of numbers, units, booleans and integers.
#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

class TPortSerie;

// The one failure the exchange raises itself, with a French message.
class EserieError : public std::runtime_error {
public:
    explicit EserieError(const QString &msg) : std::runtime_error(msg.toUtf8().toStdString()), texte(msg) {}
    QString message() const { return texte; }
    QString texte;
};

// Global stop flag: set by the Stop buttons, tested by every acquisition loop.
extern bool arretAcquisition;

// What a wait shows the user: the main window's progress bar, or nothing.
class IProgression {
public:
    virtual ~IProgression() = default;
    virtual void setMaximum(int max) = 0;
    virtual void setPosition(int pos) = 0;
};

// The one reader of the instruments' number replies, with or without unit and prefix:
// "1.000kHz", "1.000E+03Hz", "1000" and "1.000k" all give 1000; "20.0mV" gives 0.02,
// "2.5E-04" and "2.5E-04s" 2.5E-04. NaN for a text that is not one number followed by a
// unit of letters (or "%"), and for a magnitude above 1e37 (the "cannot measure" 9.9E+37).
double LitNombreUnite(const QByteArray &reponse);
// True for a number reply beyond 1e37: the instrument saying it cannot measure (9.9E+37).
bool EstHorsMesure(const QByteArray &reponse);
// The message for a reply that cannot be what was asked: not readable, or (impossible) a
// value the setting cannot take.
QString MessageReponse(const QByteArray &commande, const QByteArray &reponse, bool impossible = false);

class TEchange {
public:
    explicit TEchange(TPortSerie &port) : port_(port) {}

    void setProgression(IProgression *p) { progression_ = p; }
    TPortSerie &port() { return port_; }
    // True while a reply is awaited: a second exchange is refused meanwhile.
    bool occupe() const { return occupe_; }

    QByteArray GetString(const QByteArray &commande);
    QByteArray GetIDN();
    double GetFloat(const QByteArray &commande);
    double GetFloatUnite(const QByteArray &commande);
    bool GetBool(const QByteArray &commande);
    int GetInt(const QByteArray &commande, int defaut);
    void EnvoieCommandeRapide(const QByteArray &commande);
    void EnvoieCommandeLente(const QByteArray &commande);
    void EnvoieCommandeSimple(const QByteArray &commande);

    // Readers for the values a procedure cannot do without (a scale, a time step, a count,
    // a channel's state). Any failure raises EserieError naming its cause: no reply, or a
    // reply that is not what was asked ("Réponse illisible", or "Réponse impossible" for a
    // setting of 0). Numbers are read by LitNombreUnite, with or without their unit.
    double LitNombre(const QByteArray &commande);
    double LitEchelle(const QByteArray &commande);   // finite and not 0
    int LitEntier(const QByteArray &commande);
    bool LitEtat(const QByteArray &commande);        // ON, OFF, 1 or 0

    // Reads one reply line within 18 × duree ticks; answers whether it was completed.
    bool LitReponse(int duree, QByteArray &reponse);

    // True after a reply that did not come in time: whatever the instrument still sends
    // belongs to that query. The next command first waits until the line has been quiet for
    // SilenceRecalage ms (what comes meanwhile is dropped), so that a late reply is never
    // taken for the reply to a later query.
    bool horsPhase() const { return horsPhase_; }
    // A reply its reader gave up before its end (a block cut short or refused): the rest of
    // it, up to octetsRestants bytes, is dropped in the same way before the next command,
    // which waits for them as long as the line's speed needs.
    void abandonneReponse(qint64 octetsRestants);
    static constexpr qint64 SilenceRecalage = 36 * 55;
    // A line that does not fall quiet within this time cannot be brought back in step.
    static constexpr qint64 MaxRecalage = 4 * SilenceRecalage;

    // True when the last reply ended with a CR whose LF has not come yet: a reader that takes
    // what follows byte by byte may see that LF first.
    bool lfEnAttente() const { return lfAttendu_; }

    // Milliseconds spent so far in the flush waits (the tick left for stragglers), for the benchmarks.
    qint64 dureeVidages() const { return dureeVidages_; }

private:
    class Garde;
    void log(const QString &line);
    void flushOnce();
    void flushUntilQuiet();
    void send(const QByteArray &bytes);
    // A reply awaited in vain: the exchange is out of step from now on.
    void perdPhase();
    // Waits for a quiet line after a reply came too late (see horsPhase).
    void recale();
    [[noreturn]] void illisible(const QByteArray &commande, const QByteArray &reponse, bool impossible = false);

    // A byte is the tail LF of the previous reply's CR LF only when it is the first byte
    // to come after that CR.
    void finDeLigne(unsigned char c) { lfAttendu_ = c == 13; }
    bool estQueueDeCRLF(unsigned char c);
    // The line went away during a wait: the port's own failure, with its reason.
    [[noreturn]] void ligneCoupee();

    TPortSerie &port_;
    IProgression *progression_ = nullptr;
    bool lfAttendu_ = false;
    bool occupe_ = false;
    bool horsPhase_ = false;
    qint64 horsPhaseDepuis_ = 0;
    qint64 recalageMax_ = MaxRecalage;
    quint64 ouvertureHorsPhase_ = 0;   // the line's opening the late reply is owed on
    qint64 dureeVidages_ = 0;
};
