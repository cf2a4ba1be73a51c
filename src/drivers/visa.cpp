/*
 * Provides VISA-style sessions over USBTMC device files or TCP sockets behind the TSessionVisa
 * interface. TRigolVisa lists resources: USB names from ListeUSBTMC, then network names from the
 * registry and the environment. It opens the first one and checks it with "*IDN?". It then routes
 * send, get_response, getString and get_WavData through the session, and after each call constate
 * closes the session if the link has gone. TGardeVisa refuses calls made while another waits.
 * horsPas marks a session as out of step: the USB session clears the device, and the TCP session
 * reconnects before its next write.
 */
#include "drivers/visa.h"

#include "drivers/nomvisa.h"
#include "drivers/usbtmc.h"
#include "link/registre.h"
#include "link/ticktimer.h"

#include <QCoreApplication>
#include <QTcpSocket>

#include <algorithm>

namespace {

// Maximum bytes per text reply or per data chunk.
constexpr int LectureMax = 1024;

void pompe()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// ---- USB session -----------------------------------------------------------------------

class TSessionUSB : public TSessionVisa {
public:
    bool ouvre(const QString &chemin) { return dev_.ouvre(chemin); }
    bool ecrit(const QByteArray &texte, int delaiMs) override { return dev_.ecrit(texte, delaiMs); }
    // The buffer has at least 1 byte. A result of -1 or 0 becomes an empty array. A text read that
    // times out clears the device.
    QByteArray lit(int max, int delaiMs, bool texte, bool *fin) override
    {
        QByteArray r(std::max(max, 1), '\0');
        const int n = dev_.lit(r.data(), int(r.size()), delaiMs, fin);
        r.truncate(std::max(n, 0));
        if (texte && n == 0 && dev_.estOuvert())
            dev_.efface();   // a reply later than its time-out must not answer the next query
        return r;
    }
    void efface() override { dev_.efface(); }
    // Always false, so callers of a USB session read rather than wait.
    bool attendDonnees(int) override { return false; }
    // The USB session reports the instrument's end-of-message bit through fin.
    bool finDeMessageConnue() const override { return true; }
    bool perdue() const override { return dev_.perdu(); }
    void horsPas() override
    {
        if (dev_.estOuvert())
            dev_.efface();
    }

private:
    TUsbtmc dev_;
};

// ---- Socket session --------------------------------------------------------------------

class TSessionTCP : public TSessionVisa {
public:
    // Stores host and port for a later reconnect, then waits in 20 ms slices while pumping events.
    // It gives up at the deadline or when the socket drops back to unconnected, for example when
    // the connection is refused.
    bool ouvre(const QString &hote, quint16 port, int delaiMs)
    {
        hote_ = hote;
        port_ = port;
        horsPas_ = false;
        s_.connectToHost(hote, port);
        const qint64 echeance = TickClock::msecs() + delaiMs;
        while (s_.state() != QAbstractSocket::ConnectedState) {
            if (s_.state() == QAbstractSocket::UnconnectedState || TickClock::msecs() >= echeance) {
                s_.abort();
                return false;
            }
            s_.waitForConnected(20);
            pompe();
        }
        s_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }

    bool ecrit(const QByteArray &texte, int delaiMs) override
    {
        // A reply still on its way would come on this connection: a new one leaves it behind.
        if (horsPas_ && s_.state() == QAbstractSocket::ConnectedState) {
            s_.abort();
            // ouvre clears horsPas_. If reconnecting fails, the state check below returns false.
            ouvre(hote_, port_, delaiMs);
        }
        if (s_.state() != QAbstractSocket::ConnectedState)
            return false;
        s_.readAll();   // the rest of an earlier reply must not pass for the next one
        QByteArray ligne = texte;
        // A newline is added only when missing, so "*IDN?" and "*IDN?\n" send the same line.
        if (!ligne.endsWith('\n'))
            ligne += '\n';
        if (s_.write(ligne) != ligne.size())
            return false;
        const qint64 echeance = TickClock::msecs() + delaiMs;
        while (s_.bytesToWrite() > 0) {
            if (s_.state() != QAbstractSocket::ConnectedState || TickClock::msecs() >= echeance)
                return false;
            s_.waitForBytesWritten(20);
        }
        return true;
    }

    // Text mode collects bytes up to and including the first '\n', or until max bytes. Binary mode
    // returns whatever is available, up to max, as soon as anything arrives. fin is never set true
    // here.
    QByteArray lit(int max, int delaiMs, bool texte, bool *fin) override
    {
        if (fin)
            *fin = false;
        QByteArray r;
        if (max <= 0)
            return r;
        const qint64 echeance = TickClock::msecs() + delaiMs;
        for (;;) {
            const qint64 dispo = s_.bytesAvailable();
            if (dispo > 0) {
                // Never takes more than the room left: with max 1024, 1000 bytes already held and
                // 200 available, it takes 24.
                const qint64 voulu = std::min<qint64>(dispo, max - r.size());
                if (texte) {
                    const QByteArray vu = s_.peek(voulu);
                    const qsizetype lf = vu.indexOf('\n');
                    r += s_.read(lf >= 0 ? lf + 1 : voulu);
                    if (lf >= 0)
                        return r;
                    if (r.size() >= max) {
                        horsPas_ = true;   // the rest of the line is still to come
                        return r;
                    }
                } else {
                    r += s_.read(voulu);
                    return r;
                }
            }
            // The socket is closed and nothing is buffered: what came in is all there is.
            if (s_.state() != QAbstractSocket::ConnectedState && s_.bytesAvailable() == 0)
                return r;   // dropped by the instrument: what came is all there is
            const qint64 reste = echeance - TickClock::msecs();
            if (reste <= 0) {
                if (texte)
                    horsPas_ = true;   // the reply, or its end, may still come
                return r;
            }
            // Events are pumped only when a slice passes with no data.
            if (!s_.waitForReadyRead(int(std::min<qint64>(reste, 20))))
                pompe();
        }
    }

    // Drops only the bytes buffered on this side; nothing is sent to the instrument.
    void efface() override { s_.readAll(); }

    // Returns true as soon as bytes are buffered. It returns false at the deadline, or once the
    // socket is closed and empty.
    bool attendDonnees(int ms) override
    {
        const qint64 echeance = TickClock::msecs() + ms;
        while (s_.bytesAvailable() == 0 && s_.state() == QAbstractSocket::ConnectedState) {
            const qint64 reste = echeance - TickClock::msecs();
            if (reste <= 0)
                return false;
            if (!s_.waitForReadyRead(int(std::min<qint64>(reste, 20))))
                pompe();
        }
        return s_.bytesAvailable() > 0;
    }

    // A socket carries no end-of-message bit, so callers must judge the end of data themselves.
    bool finDeMessageConnue() const override { return false; }
    void horsPas() override { horsPas_ = true; }
    // The bytes that came before the far end closed are still read first.
    bool perdue() const override
    {
        return s_.state() != QAbstractSocket::ConnectedState && s_.bytesAvailable() == 0;
    }

private:
    QTcpSocket s_;
    QString hote_;
    quint16 port_ = 0;
    bool horsPas_ = false;
};

} // namespace

// A call made from an event handled while another call of the session waits is refused.
class TGardeVisa {
public:
    explicit TGardeVisa(TRigolVisa &v) : v_(v), libre_(!v.occupe_) { if (libre_) v_.occupe_ = true; }
    ~TGardeVisa() { if (libre_) v_.occupe_ = false; }
    bool libre() const { return libre_; }
private:
    TRigolVisa &v_;
    bool libre_;
};

// ---- Resource manager ------------------------------------------------------------------

bool TRigolVisa::correspond(const QString &nom, const QString &expression)
{
    return CorrespondVisa(nom, expression);
}

QStringList TRigolVisa::ressourcesReseau()
{
    QStringList liste;
    auto reg = OuvreRegistre();
    const QVariant v = reg->value(QStringLiteral("Visa/Ressources"));
    // An INI value with commas reads back as a list: join it again.
    AjouteRessources(v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(',')) : v.toString(), liste);
    AjouteRessources(qEnvironmentVariable("ONDIVAR_VISA"), liste);
    return liste;
}

// Keeps the order USB first, then network, and drops names already found regardless of case.
QStringList TRigolVisa::chercheRessources(const QString &expression)
{
    QStringList toutes;
    for (const TInfoUSBTMC &i : ListeUSBTMC())
        toutes << i.nomVisa();
    toutes << ressourcesReseau();
    QStringList trouvees;
    for (const QString &n : std::as_const(toutes))
        if (correspond(n, expression) && !trouvees.contains(n, Qt::CaseInsensitive))
            trouvees << n;
    return trouvees;
}

// A name that parses as a TCP address always gets a socket session. Otherwise the first USB name
// that matches case-insensitively is opened. The result is null on failure or when nothing
// matches.
std::unique_ptr<TSessionVisa> TRigolVisa::ouvreRessource(const QString &nom, int delaiMs)
{
    TAdresseTCP a;
    if (LitAdresseTCP(nom, a)) {
        auto s = std::make_unique<TSessionTCP>();
        if (s->ouvre(a.hote, a.port, delaiMs))
            return s;
        return nullptr;
    }
    for (const TInfoUSBTMC &i : ListeUSBTMC()) {
        if (i.nomVisa().compare(nom, Qt::CaseInsensitive) == 0) {
            auto s = std::make_unique<TSessionUSB>();
            if (s->ouvre(i.chemin))
                return s;
            return nullptr;
        }
    }
    return nullptr;
}

// A case-insensitive substring test on the identity reply.
bool TRigolVisa::estSiglent(const QByteArray &ident)
{
    return ident.toUpper().contains("SIGLENT");
}

// ---- Session ---------------------------------------------------------------------------

TRigolVisa::~TRigolVisa()
{
    sess.reset();
    FVisa_open = false;
}

// Acts only when the requested state differs from the current one, and does nothing while another
// call is waiting.
void TRigolVisa::setOpen(bool ouvrir)
{
    TGardeVisa garde(*this);
    if (!garde.libre())
        return;
    if (ouvrir && !FVisa_open)
        ouvre();
    else if (!ouvrir && FVisa_open)
        ferme();
}

// Takes no guard itself; callers hold one. Strips one trailing newline and gives an empty array on
// any failure.
QByteArray TRigolVisa::question(const QByteArray &commande)
{
    QByteArray r;
    if (FVisa_open && sess && sess->ecrit(commande, delai_))
        r = sess->lit(LectureMax, delai_, true, nullptr);
    if (!r.isEmpty() && r.endsWith('\n'))
        r.chop(1);
    return r;
}

void TRigolVisa::constate()
{
    // perdue_ stays set after ferme until the next ouvre clears it, so messageLiaisonPerdue can
    // still be shown.
    if (FVisa_open && sess && sess->perdue()) {
        perdue_ = true;
        ferme();
    }
}

QString TRigolVisa::messageLiaisonPerdue() const
{
    return QStringLiteral("Liaison perdue avec l'oscilloscope (%1) : la session est fermée. "
                          "Vérifier le câble ou le réseau et l'oscilloscope, puis appuyer sur « Test »")
        .arg(ressource_);
}

void TRigolVisa::ouvre()
{
    FVisa_open = false;
    perdue_ = false;
    FnomVisaCom.clear();
    // USB resources are listed before TCPIP ones, so a USB instrument is chosen whenever one is
    // present.
    FnomVisaCom << chercheRessources(QStringLiteral("USB?*"));
    for (const QString &n : chercheRessources(QStringLiteral("TCPIP?*")))
        if (!FnomVisaCom.contains(n, Qt::CaseInsensitive))
            FnomVisaCom << n;
    if (FnomVisaCom.isEmpty())
        return;
    ressource_ = FnomVisaCom.first();
    sess = ouvreRessource(ressource_, delai_);
    if (!sess)
        return;
    FVisa_open = true;
    // Clears first so that output left over from before does not pass for the identity reply.
    sess->efface();
    // Calls question directly because setOpen already holds the guard; getString would be refused.
    const QByteArray ident = question("*IDN?");
    if (ident.isEmpty()) {
        // Something takes the connection but does not answer "*IDN?": no instrument there.
        ferme();
        return;
    }
    buf = ident;
    identificateur = ident;
    // A Siglent's header setting is left alone: its replies are read past the header.
    isSIGLENT = estSiglent(ident);
}

void TRigolVisa::ferme()
{
    sess.reset();
    FVisa_open = false;
}

// Returns false when refused, closed or failed, and checks for loss afterwards.
bool TRigolVisa::send(const QByteArray &texte)
{
    TGardeVisa garde(*this);
    if (!garde.libre() || !FVisa_open || !sess)
        return false;
    const bool ok = sess->ecrit(texte, delai_);
    constate();
    return ok;
}

// Returns the byte count, which is 0 when the call is refused or the session is closed.
int TRigolVisa::get_response(QByteArray &reponse)
{
    reponse.clear();
    TGardeVisa garde(*this);
    if (!garde.libre() || !FVisa_open || !sess)
        return 0;
    reponse = sess->lit(LectureMax, delai_, true, nullptr);
    constate();
    return int(reponse.size());
}

void TRigolVisa::getString(const QByteArray &commande, QByteArray &reponse)
{
    TGardeVisa garde(*this);
    // A refused call empties buf as well as reponse.
    buf = garde.libre() ? question(commande) : QByteArray();
    if (garde.libre())
        constate();
    reponse = buf;
}

int TRigolVisa::get_WavData(QByteArray &donnees, int attenteMs, bool *fin)
{
    donnees.clear();
    if (fin)
        *fin = false;
    TGardeVisa garde(*this);
    if (!garde.libre() || !sess)
        return 0;
    // Reads in binary mode. A negative wait uses the session time-out; FVisa_open is not checked,
    // but ferme resets sess, so a closed session still returns 0.
    donnees = sess->lit(LectureMax, attenteMs < 0 ? delai_ : attenteMs, false, fin);
    constate();
    return int(donnees.size());
}

bool TRigolVisa::attendDonnees(int ms)
{
    TGardeVisa garde(*this);
    if (!garde.libre() || !sess)
        return false;
    const bool ok = sess->attendDonnees(ms);
    constate();
    return ok;
}

// Ignored while another call waits or when no session is open.
void TRigolVisa::horsPas()
{
    TGardeVisa garde(*this);
    if (garde.libre() && FVisa_open && sess)
        sess->horsPas();
}

// Takes no guard and is false when there is no session.
bool TRigolVisa::finDeMessageConnue() const { return sess && sess->finDeMessageConnue(); }
