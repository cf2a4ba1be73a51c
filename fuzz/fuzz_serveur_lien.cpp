// This program's service on the Korvalis link (the server side of a conversation) fed with
// any bytes from a client, in chunks of any size. Every complete request gets exactly one
// answer, Accord or Refus, in order; nothing is accepted before the conversation is; the end
// frame or a broken frame closes the connection; and the service still answers the next
// client.
#include "export/formedde.h"
#include "export/lien.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QtEndian>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

namespace {

struct Service {
    Service()
    {
        qputenv("ONDIVAR_LIEN_SUFFIXE", "fuzz" + QByteArray::number(QCoreApplication::applicationPid()));
        serveur.setFocusMain = [this] { ++premierPlan; };
        if (!serveur.enregistre(QStringLiteral("Ondivar")))
            __builtin_trap();
        chemin = CheminService(QStringLiteral("Ondivar"));
    }
    TServeurDDE serveur;
    QString chemin;
    int premierPlan = 0;
};

int argc = 1;
char nom[] = "fuzz_serveur_lien";
char *argv[] = {nom, nullptr};

Service &service()
{
    static QCoreApplication app(argc, argv);
    static Service s;
    return s;
}

// Lets both ends run until cond() holds; a hang guard, not a timing: no answer in 20 s is a
// request left without one.
template <class F>
bool attend(F cond, int tours = -1)
{
    const QDeadlineTimer limite(20000);
    while (!cond()) {
        if (limite.hasExpired() || tours-- == 0)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

struct Attendu {
    QList<QByteArray> requetes;   // type byte + payload, those the server must answer
    bool fin = false;             // an end frame: the server closes
    bool erreur = false;          // a broken frame: the server closes
};

Attendu decoupe(const QByteArray &b)
{
    Attendu a;
    qsizetype p = 0;
    while (b.size() - p >= 5) {
        const char t = b.at(p);
        const quint32 n = qFromBigEndian<quint32>(b.constData() + p + 1);
        if (!QByteArrayLiteral("CARLDXT").contains(t) || n > quint32(Trame::TailleMax)) {
            a.erreur = true;
            break;
        }
        if (b.size() - p - 5 < qsizetype(n))
            break;
        if (t == Trame::Fin) {
            a.fin = true;
            break;
        }
        a.requetes << b.mid(p, 1) + b.mid(p + 5, n);
        p += 5 + n;
    }
    return a;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Service &s = service();
    if (size < 1)
        return 0;
    const int pas = 1 + (data[0] & 0x7f);
    const QByteArray octets(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const Attendu a = decoupe(octets);
    const int premierPlanAvant = s.premierPlan;

    QLocalSocket client;
    client.connectToServer(s.chemin);
    if (!client.waitForConnected(5000))
        __builtin_trap();
    // The client's bytes go out directly: a server that closed makes them fail, nothing more.
    const int fd = int(client.socketDescriptor());
    for (qsizetype i = 0; i < octets.size(); i += pas) {
        const QByteArray morceau = octets.mid(i, pas);
        if (::send(fd, morceau.constData(), size_t(morceau.size()), MSG_NOSIGNAL) < 0)
            break;
        if (!(data[0] & 0x80))
            QCoreApplication::processEvents();
    }
    // A client that goes at once, before the service has read it: the service lives on.
    if (data[0] & 0x80) {
        client.abort();
        attend([&] { return false; }, 50);
    } else {
        TLecteurTrames reponses;
        QList<char> recues;
        auto lit = [&] {
            reponses.ajoute(client.readAll());
            char t = 0;
            QByteArray c;
            while (reponses.suivante(t, c)) {
                if ((t != Trame::Accord && t != Trame::Refus) || !c.isEmpty())
                    __builtin_trap();
                recues << t;
            }
            return client.state() == QLocalSocket::UnconnectedState;
        };
        const bool ferme = a.fin || a.erreur;
        if (!attend([&] { const bool coupe = lit(); return ferme ? coupe : recues.size() >= a.requetes.size(); }))
            __builtin_trap();
        lit();
        // One answer per request, none more; after a broken frame the answers in flight may be lost.
        if (recues.size() > a.requetes.size() || (!a.erreur && recues.size() != a.requetes.size()) || reponses.enErreur())
            __builtin_trap();
        bool ouverte = false;
        int acceptees = 0;
        for (qsizetype k = 0; k < recues.size(); ++k) {
            const char type = a.requetes.at(k).at(0);
            const bool accord = recues.at(k) == Trame::Accord;
            if (type == Trame::Initiation) {
                if (accord && (ouverte || !a.requetes.at(k).contains('\0')))
                    __builtin_trap();
                ouverte = ouverte || accord;
            } else if (accord && (!ouverte || (type != Trame::Avis && type != Trame::Execution))) {
                __builtin_trap();
            }
            acceptees += accord;
        }
        // The window comes to the front only for an accepted conversation or command.
        if (!a.erreur && s.premierPlan - premierPlanAvant > acceptees)
            __builtin_trap();
        client.abort();
    }

    // The service is still there for the next client.
    QLocalSocket autre;
    autre.connectToServer(s.chemin);
    if (!autre.waitForConnected(5000))
        __builtin_trap();
    autre.write(EmballeTrame(Trame::Initiation, QByteArrayLiteral("Ondivar") + '\0' + QByteArrayLiteral("ServeurDDE")));
    autre.flush();
    TLecteurTrames r2;
    char t = 0;
    QByteArray c;
    if (!attend([&] { r2.ajoute(autre.readAll()); return r2.suivante(t, c); }) || t != Trame::Accord)
        __builtin_trap();
    autre.abort();
    return 0;
}
