/*
 * Links programs of the same user on one machine through Unix-domain sockets, with a private
 * per-user folder holding one socket per service name and a shared clipboard file, while named
 * POSIX semaphores mark presence. Every message is a frame: one type byte, a big-endian 32-bit
 * payload length, then the payload; TLecteurTrames cuts a byte stream back into frames. The client
 * side, TConversationDDE, connects to a service, sends an initiation frame with service and topic,
 * then advise and execute requests, each waiting for an accept or a refusal. The server side,
 * TServeurLien, listens on the service path, drops peers of another user, keeps one Connexion per
 * socket and answers each frame through the initiation, avis, accepteCommande and execution
 * handlers.
 */
#include "export/lien.h"

#include "export/windows1252.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QtEndian>

#include <cerrno>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// ---- Names ---------------------------------------------------------------------

QString SuffixeLien()
{
    // The suffix is appended to the folder and semaphore names. A value longer than 32 characters,
    // or with any character other than ASCII letters, digits, '-' and '_', gives no suffix at all
    // rather than a trimmed one.
    const QString s = qEnvironmentVariable("ONDIVAR_LIEN_SUFFIXE");
    if (s.size() > 32)
        return QString();
    for (const QChar c : s)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))))
            return QString();
    return s;
}

namespace {

// A folder that exists, is no link, belongs to us and is closed to others.
bool dossierPrive(const QByteArray &chemin)
{
    // lstat does not follow links, so a symbolic link to a folder fails the S_ISDIR test. The mode
    // test requires that no group or other permission bit be set.
    struct stat st {};
    if (lstat(chemin.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

} // namespace

QString DossierLien(QString *erreur)
{
    // The runtime folder is used only when it is absolute and private; otherwise the temporary
    // folder is used. Example: user id 1000 with no suffix gives "<base>/ondivar-lien-1000".
    QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (base.isEmpty() || !QDir::isAbsolutePath(base) || !dossierPrive(QFile::encodeName(base)))
        base = QDir::tempPath();
    const QString dossier = base + QStringLiteral("/ondivar-lien-") + QString::number(geteuid()) + SuffixeLien();
    const QByteArray d = QFile::encodeName(dossier);
    // EEXIST is accepted so that a folder left from an earlier run is reused; the privacy check
    // that follows still refuses a folder owned by another user, a link, or one open to others.
    if (mkdir(d.constData(), 0700) != 0 && errno != EEXIST) {
        if (erreur)
            *erreur = QStringLiteral("Impossible de créer le dossier du lien « %1 ».").arg(dossier);
        return QString();
    }
    if (!dossierPrive(d)) {
        if (erreur)
            *erreur = QStringLiteral("Le dossier du lien « %1 » n'est pas réservé à l'utilisateur.").arg(dossier);
        return QString();
    }
    return dossier;
}

QString CheminService(const QString &service, QString *erreur)
{
    // A slash in the name would put the socket outside the private folder.
    if (service.isEmpty() || service.contains(QLatin1Char('/'))) {
        if (erreur)
            *erreur = QStringLiteral("Nom de service incorrect : « %1 ».").arg(service);
        return QString();
    }
    const QString dossier = DossierLien(erreur);
    if (dossier.isEmpty())
        return QString();
    // Lower case makes service names that differ only in letter case meet at the same socket.
    const QString chemin = dossier + QLatin1Char('/') + service.toLower();   // names match in any case
    // sun_path must also hold the terminating NUL, hence the test is greater than or equal.
    if (QFile::encodeName(chemin).size() >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        if (erreur)
            *erreur = QStringLiteral("Chemin du lien trop long : « %1 ».").arg(chemin);
        return QString();
    }
    return chemin;
}

QByteArray NomSemaphore(const QString &nom)
{
    // The leading '/' is the form POSIX named semaphores take; the user id and suffix keep names
    // of different users and suffixes apart. Example: "abc" for user 1000 with no suffix gives
    // "/abc-1000". The suffix is ASCII, so toLatin1 loses nothing.
    return '/' + QFile::encodeName(nom) + '-' + QByteArray::number(geteuid()) + SuffixeLien().toLatin1();
}

QString CheminPressePapiersLien()
{
    const QString dossier = DossierLien();
    return dossier.isEmpty() ? QString() : dossier + QStringLiteral("/presse-papiers");
}

// ---- Presence semaphore ----------------------------------------------------------

bool SemaphoreExiste(const QString &nom)
{
    // Opening without O_CREAT only tests whether the semaphore exists.
    sem_t *s = sem_open(NomSemaphore(nom).constData(), 0);
    if (s == SEM_FAILED)
        return errno != ENOENT;   // present but not ours to open still means present
    sem_close(s);
    return true;
}

bool CreeSemaphore(const QString &nom)
{
    // Without O_EXCL this also succeeds when the semaphore already exists. Closing the handle
    // leaves the named semaphore in place until SupprimeSemaphore unlinks it.
    sem_t *s = sem_open(NomSemaphore(nom).constData(), O_CREAT, 0600, 0);
    if (s == SEM_FAILED)
        return false;
    sem_close(s);
    return true;
}

void SupprimeSemaphore(const QString &nom)
{
    // A failed unlink, such as on a name that does not exist, is ignored.
    sem_unlink(NomSemaphore(nom).constData());
}

// ---- Link clipboard ----------------------------------------------------------------

bool EcritPressePapiersLien(const QString &texte)
{
    const QString chemin = CheminPressePapiersLien();
    if (chemin.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and renames it on commit, so a reader sees either the
    // old text or the new one whole. With the direct-write fallback off, open fails rather than
    // writing straight into the target when no temporary file can be made.
    QSaveFile f(chemin);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray octets = texte.toUtf8();
    // On a short write the temporary file is dropped and the previous clipboard stays as it was.
    if (f.write(octets) != octets.size()) {
        f.cancelWriting();
        return false;
    }
    return f.commit();
}

QByteArray LitPressePapiersLien()
{
    // When the folder cannot be used, the path is empty, open fails and the result is empty, just
    // as for an empty clipboard.
    QFile f(CheminPressePapiersLien());
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

// ---- Frames ------------------------------------------------------------------------

QByteArray EmballeTrame(char type, const QByteArray &charge)
{
    // Example: type 'X' with a 3-byte payload gives 8 bytes: 'X', then 00 00 00 03, then the
    // payload.
    QByteArray t;
    t.reserve(5 + charge.size());
    t.append(type);
    char longueur[4];
    qToBigEndian<quint32>(quint32(charge.size()), longueur);
    t.append(longueur, 4);
    t.append(charge);
    return t;
}

bool TLecteurTrames::suivante(char &type, QByteArray &charge)
{
    // Once in error, the reader gives nothing more until it is replaced by a new one, as ferme and
    // ouvre do.
    if (erreur_ || tampon_.size() < 5)
        return false;
    const char t = tampon_.at(0);
    static const QByteArray types = QByteArrayLiteral("CARLDXT");
    const quint32 n = qFromBigEndian<quint32>(tampon_.constData() + 1);
    // An unknown type or an oversized length cannot be resynchronised, so the whole buffer is
    // dropped and the error is kept.
    if (!types.contains(t) || n > quint32(Trame::TailleMax)) {
        erreur_ = true;
        tampon_.clear();
        return false;
    }
    // A valid header whose payload has not fully arrived leaves the buffer untouched until more
    // bytes are added.
    if (tampon_.size() < 5 + qsizetype(n))
        return false;
    type = t;
    charge = tampon_.mid(5, n);
    tampon_.remove(0, 5 + n);
    return true;
}

bool MemeUtilisateur(qintptr descripteur)
{
    // SO_PEERCRED gives the credentials of the peer process on a Unix-domain socket; a failed
    // query counts as another user.
    ucred cred {};
    socklen_t taille = sizeof cred;
    if (getsockopt(int(descripteur), SOL_SOCKET, SO_PEERCRED, &cred, &taille) != 0)
        return false;
    return cred.uid == geteuid();
}

// ---- Client conversation -----------------------------------------------------------

bool TConversationDDE::requete(char type, const QByteArray &charge, int delaiMs)
{
    if (socket_.state() != QLocalSocket::ConnectedState)
        return false;
    // One deadline covers both the write and the wait for the answer.
    QDeadlineTimer delai(delaiMs);
    socket_.write(EmballeTrame(type, charge));
    // A wait that times out or fails returns false while bytes are still unsent.
    while (socket_.bytesToWrite() > 0)
        if (!socket_.waitForBytesWritten(int(delai.remainingTime())))
            return false;
    for (;;) {
        char t = 0;
        QByteArray c;
        // Frames already buffered are taken first. Bytes that follow an Accord stay in the reader
        // for the next request. Donnee frames are skipped while waiting.
        while (lecteur_.suivante(t, c)) {
            if (t == Trame::Accord)
                return true;
            if (t == Trame::Refus)
                return false;
            // A Fin from the server ends the conversation, so later avise and execute calls refuse
            // without sending anything.
            if (t == Trame::Fin) {
                ouverte_ = false;
                socket_.abort();
                return false;
            }
            // Donnee: an advise notification, not used
        }
        if (lecteur_.enErreur() || delai.hasExpired())
            return false;
        // The wait is skipped when bytes are already available, so they are read at once.
        if (socket_.bytesAvailable() == 0 && !socket_.waitForReadyRead(int(delai.remainingTime())))
            return false;
        lecteur_.ajoute(socket_.readAll());
    }
}

bool TConversationDDE::ouvre(const QString &service, const QString &topic, int delaiMs)
{
    // Any earlier conversation is ended first, with its Fin frame if it was open. requete checks
    // only the socket state, so the initiation can go out before ouverte_ is set.
    ferme();
    const QString chemin = CheminService(service);
    if (chemin.isEmpty())
        return false;
    QDeadlineTimer delai(delaiMs);
    socket_.connectToServer(chemin);
    if (!socket_.waitForConnected(int(delai.remainingTime()))) {
        socket_.abort();
        return false;
    }
    // Service and topic are sent in Windows-1252, separated by one NUL byte, as the server's
    // Initiation case splits them.
    const QByteArray charge = EnWindows1252(service) + '\0' + EnWindows1252(topic);
    if (!requete(Trame::Initiation, charge, int(delai.remainingTime()))) {
        socket_.abort();
        // The reader is reset so that bytes left from the refused attempt are not taken as part of
        // the next conversation.
        lecteur_ = TLecteurTrames();
        return false;
    }
    ouverte_ = true;
    return true;
}

bool TConversationDDE::avise(const QString &item, int delaiMs)
{
    return ouverte_ && requete(Trame::Avis, EnWindows1252(item), delaiMs);
}

bool TConversationDDE::execute(const QByteArray &commande, int delaiMs)
{
    // The command goes out as raw bytes followed by a NUL terminator.
    return ouverte_ && requete(Trame::Execution, commande + '\0', delaiMs);
}

void TConversationDDE::ferme()
{
    if (socket_.state() == QLocalSocket::ConnectedState) {
        if (ouverte_) {
            // A Fin frame is sent only for an accepted conversation. Each wait for the write lasts
            // at most 1000 ms, and the loop stops at the first wait that fails.
            socket_.write(EmballeTrame(Trame::Fin));
            while (socket_.bytesToWrite() > 0 && socket_.waitForBytesWritten(1000)) {
            }
        }
        socket_.disconnectFromServer();
        if (socket_.state() != QLocalSocket::UnconnectedState)
            socket_.waitForDisconnected(1000);
    }
    // abort runs in every case and puts the socket back in the unconnected state, even after a
    // failed disconnection.
    socket_.abort();
    ouverte_ = false;
    lecteur_ = TLecteurTrames();
}

// ---- Server ------------------------------------------------------------------------

struct TServeurLien::Connexion {
    // The socket's signal handlers hold only weak pointers to this record. terminee stops any
    // further handling once the connection has ended. items lists each advised item once.
    QLocalSocket *socket = nullptr;
    TLecteurTrames lecteur;
    bool ouverte = false;
    bool terminee = false;
    QStringList items;
};

TServeurLien::TServeurLien(QObject *parent) : QObject(parent)
{
    connect(&serveur_, &QLocalServer::newConnection, this, &TServeurLien::nouvelleConnexion);
}

TServeurLien::~TServeurLien()
{
    arrete();
}

bool TServeurLien::enregistre(const QString &service, QString *erreur)
{
    // Any service already registered by this object is stopped first.
    arrete();
    const QString chemin = CheminService(service, erreur);
    if (chemin.isEmpty())
        return false;
    {
        // A connection accepted within 500 ms means another server is listening on the path.
        // Otherwise the socket file is left over, and it is removed so that listen can bind the
        // path again.
        QLocalSocket sonde;
        sonde.connectToServer(chemin);
        if (sonde.waitForConnected(500)) {
            sonde.abort();
            if (erreur)
                *erreur = QStringLiteral("Le service « %1 » est déjà ouvert par un autre programme.").arg(service);
            return false;
        }
    }
    QLocalServer::removeServer(chemin);
    // UserAccessOption limits access to the socket file to its owner.
    serveur_.setSocketOptions(QLocalServer::UserAccessOption);
    if (!serveur_.listen(chemin)) {
        if (erreur)
            *erreur = QStringLiteral("Impossible d'ouvrir le service « %1 ».").arg(service);
        return false;
    }
    service_ = service;
    return true;
}

void TServeurLien::arrete()
{
    // The list is copied and cleared before the loop, so nothing done during the loop changes the
    // list being walked. Handlers are disconnected before abort, so termine, and with it fin, is
    // not run for these connections.
    const auto connexions = connexions_;
    connexions_.clear();
    for (const auto &c : connexions) {
        c->terminee = true;
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
    }
    if (serveur_.isListening()) {
        const QString chemin = serveur_.fullServerName();
        serveur_.close();
        QFile::remove(chemin);
    }
}

void TServeurLien::notifie(const QString &item)
{
    // Only open connections that advised this item are sent the Donnee frame; the write is queued
    // and goes out when the event loop runs.
    for (const auto &c : std::as_const(connexions_))
        if (c->ouverte && c->items.contains(item))
            c->socket->write(EmballeTrame(Trame::Donnee, EnWindows1252(item)));
}

void TServeurLien::nouvelleConnexion()
{
    // All pending connections are taken in one call, as one signal can stand for several.
    while (QLocalSocket *s = serveur_.nextPendingConnection()) {
        // Peers of another user are dropped before any of their frames is read.
        if (!MemeUtilisateur(s->socketDescriptor())) {
            s->abort();
            s->deleteLater();
            continue;
        }
        auto c = std::make_shared<Connexion>();
        c->socket = s;
        connexions_.append(c);
        const std::weak_ptr<Connexion> w = c;
        connect(s, &QLocalSocket::readyRead, this, [this, w] { if (auto c = w.lock()) lit(c); });
        connect(s, &QLocalSocket::disconnected, this, [this, w] { if (auto c = w.lock()) termine(c); });
        // Bytes that came before the handlers were connected would not raise readyRead again, so
        // they are handled at once.
        if (s->bytesAvailable() > 0)
            lit(c);
    }
}

void TServeurLien::lit(const std::shared_ptr<Connexion> &cp)
{
    // The local copy keeps the record alive when termine removes it from connexions_ during the
    // loop.
    const std::shared_ptr<Connexion> c = cp;   // kept alive while its frames are handled
    if (c->terminee)
        return;
    c->lecteur.ajoute(c->socket->readAll());
    char type = 0;
    QByteArray charge;
    // The loop stops as soon as the connection was ended while its frames were being handled.
    while (!c->terminee && c->lecteur.suivante(type, charge)) {
        switch (type) {
        case Trame::Initiation: {
            // A payload without NUL is taken whole as the service name, with an empty topic.
            const qsizetype nul = charge.indexOf('\0');
            const QString service = DeWindows1252(nul < 0 ? charge : charge.left(nul));
            const QString topic = nul < 0 ? QString() : DeWindows1252(charge.mid(nul + 1));
            // A second initiation on a connection that is already open is refused without calling
            // initiation.
            const bool ok = !c->ouverte && initiation(service, topic);
            c->socket->write(EmballeTrame(ok ? Trame::Accord : Trame::Refus));
            if (ok) {
                c->ouverte = true;
                ouverture();
            }
            break;
        }
        case Trame::Avis: {
            const QString item = DeWindows1252(charge);
            const bool ok = c->ouverte && avis(item);
            if (ok && !c->items.contains(item))
                c->items.append(item);
            c->socket->write(EmballeTrame(ok ? Trame::Accord : Trame::Refus));
            break;
        }
        case Trame::Execution: {
            // The Accord is flushed before execution runs, so the client has its answer even while
            // the command is still being carried out.
            const bool ok = c->ouverte && accepteCommande(charge);
            c->socket->write(EmballeTrame(ok ? Trame::Accord : Trame::Refus));
            if (ok) {
                c->socket->flush();
                execution(charge);
            }
            break;
        }
        case Trame::Fin:
            // The answers to the requests before it go out before the socket is released.
            c->socket->flush();
            c->socket->disconnectFromServer();
            termine(c);
            return;
        default:   // Accord, Refus, Donnee come from servers only
            c->socket->write(EmballeTrame(Trame::Refus));
            break;
        }
    }
    // A malformed frame ends the connection, because the rest of the stream cannot be cut into
    // frames.
    if (c->lecteur.enErreur()) {
        c->socket->abort();
        termine(c);
    }
}

void TServeurLien::termine(const std::shared_ptr<Connexion> &cp)
{
    // The copy keeps the record alive through removeOne. The terminee guard makes a second call do
    // nothing, such as the disconnected signal after a Fin. fin runs only for connections whose
    // initiation was accepted.
    const std::shared_ptr<Connexion> c = cp;
    if (c->terminee)
        return;
    c->terminee = true;
    if (c->ouverte) {
        c->ouverte = false;
        fin();
    }
    connexions_.removeOne(c);
    c->socket->disconnect(this);
    // The socket is deleted later, as termine can run from inside one of its own signals.
    c->socket->deleteLater();
}
