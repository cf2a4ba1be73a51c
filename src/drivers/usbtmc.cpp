/*
 * Finds the USBTMC device files in a folder, reads the instruments' ids from sysfs, and drives one
 * file in either of two ways. With a kernel device file it uses write, read and ioctl. With a
 * pseudo-terminal it frames the bulk transfers itself, using 12-byte headers, rolling tags and
 * 4-byte padding. The entry points share one process-wide table of paths and lazily opened TUsbtmc
 * objects, indexed by device number and rebuilt by GetDeviceNum, so that call must come before
 * WriteUSB and ReadUSB. A shared busy flag refuses calls made while another call waits and pumps
 * events.
 */
#include "drivers/usbtmc.h"

#include "link/ticktimer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// Message types of the bulk transfers (the two of the class, and the clear of the stand-in).
constexpr quint8 MsgVersInstrument = 1;
// Type 2 serves both for the request for a reply and for the reply header that comes back;
// litReponse rejects any other type.
constexpr quint8 MsgDemandeReponse = 2;
constexpr quint8 MsgEffaceSubstitut = 0xA0;   // vendor-specific range: stands for the class's clear request
// Header layout as ecritEntete writes it: byte 0 type, 1 tag, 2 inverted tag, 3 zero, 4 to 7 size
// in little-endian order, 8 attributes, and the rest zero.
constexpr int TailleEntete = 12;
// Largest transfer a stand-in may announce in reply; above this the framing is broken.
constexpr int TransfertMax = 1 << 20;

// A function-local static holds the one time-out that all devices share, 2000 ms until setDelaiUSB
// changes it.
int &delaiUSB()
{
    static int d = 2000;
    return d;
}

// Lets the user interface run while a wait goes on.
void pompe()
{
    // Events run only when an application object exists. Events handled here can call the entry
    // points again, which is why TGardeUSB exists.
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Reads at most 256 bytes as Latin-1 and trims them. A file that cannot be opened gives an empty
// string, which then fails the hex parse of the caller.
QString litTexte(const QString &fichier)
{
    QFile f(fichier);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.read(256)).trimmed();
}

// The size is stored low byte first: 300 (0x12C) gives bytes 4 to 7 as 2C 01 00 00. The tag and
// its complement let the reader check that a header is well formed.
void ecritEntete(char *h, quint8 type, quint8 tag, quint32 taille, quint8 attributs)
{
    std::memset(h, 0, TailleEntete);
    h[0] = char(type);
    h[1] = char(tag);
    h[2] = char(quint8(~tag));
    h[4] = char(taille & 0xFF);
    h[5] = char((taille >> 8) & 0xFF);
    h[6] = char((taille >> 16) & 0xFF);
    h[7] = char((taille >> 24) & 0xFF);
    h[8] = char(attributs);
}

} // namespace

// ---- Device list -----------------------------------------------------------------------

QString TInfoUSBTMC::nomVisa() const
{
    // Pads to four uppercase hex digits: a vendor id of 0x42 becomes "0042".
    const auto hex = [](quint16 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); };
    return QStringLiteral("USB0::0x%1::0x%2::%3::INSTR").arg(hex(idVendeur), hex(idProduit), serie);
}

// An empty or unset variable falls back to /dev.
QString DossierUSBTMC()
{
    const QString d = qEnvironmentVariable("ONDIVAR_USBTMC_DIR");
    return d.isEmpty() ? QStringLiteral("/dev") : d;
}

QList<TInfoUSBTMC> ListeUSBTMC()
{
    QList<TInfoUSBTMC> liste;
    const QString dossier = DossierUSBTMC();
    const QDir dir(dossier);
    // This is true only when the folder resolves to /dev itself. Ids then come from sysfs;
    // otherwise they come from the .sysfs folder beside the file.
    const bool noyau = QFileInfo(dossier).canonicalFilePath() == QLatin1String("/dev");
    // Accepts 1 to 6 digits, so "usbtmc" alone and "usbtmc1234567" are skipped.
    static const QRegularExpression nom(QStringLiteral("^usbtmc(\\d{1,6})$"));
    // QDir::System is needed because character device nodes are not regular files and would not be
    // listed otherwise.
    const QStringList entrees = dir.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &e : entrees) {
        const auto m = nom.match(e);
        if (!m.hasMatch())
            continue;
        TInfoUSBTMC info;
        info.chemin = dir.filePath(e);
        info.numero = m.captured(1).toInt();
        if (!QFileInfo::exists(info.chemin))   // a link left by a stand-in that is gone
            continue;
        // The class link points at the USB interface, and "/.." steps up to the USB device, whose
        // folder holds idVendor, idProduct and serial.
        const QString sys = noyau
            ? QFileInfo(QStringLiteral("/sys/class/usbmisc/%1/device").arg(e)).canonicalFilePath() + QStringLiteral("/..")
            : info.chemin + QStringLiteral(".sysfs");
        bool okV = false, okP = false;
        const uint v = litTexte(sys + QStringLiteral("/idVendor")).toUInt(&okV, 16);
        const uint p = litTexte(sys + QStringLiteral("/idProduct")).toUInt(&okP, 16);
        // Both ids must parse as hex and fit in 16 bits; otherwise identifie stays false and both
        // ids stay 0.
        if (okV && okP && v <= 0xFFFF && p <= 0xFFFF) {
            info.idVendeur = quint16(v);
            info.idProduit = quint16(p);
            info.identifie = true;
        }
        // A serial number goes into a resource name between "::": keep it to safe characters.
        QString serie = litTexte(sys + QStringLiteral("/serial"));
        static const QRegularExpression sur(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
        // A serial that is missing or unsafe is replaced by the file name, such as "usbtmc0", so
        // the resource name still has a non-empty third field.
        info.serie = sur.match(serie).hasMatch() ? serie : e;
        liste << info;
    }
    // Sorts by number so that usbtmc2 comes before usbtmc10, which name order would reverse.
    std::sort(liste.begin(), liste.end(), [](const TInfoUSBTMC &a, const TInfoUSBTMC &b) { return a.numero < b.numero; });
    return liste;
}

// ---- One device file -------------------------------------------------------------------

TUsbtmc::~TUsbtmc() { ferme(); }

// Closes any earlier file and clears the loss flag. A pseudo-terminal is set raw so that header
// bytes pass unaltered, and non-blocking so that reads and writes go through the deadline loops.
// Stale bytes are then flushed in both directions.
bool TUsbtmc::ouvre(const QString &chemin)
{
    ferme();
    const QByteArray c = QFile::encodeName(chemin);
    perdu_ = false;
    erreurOuverture_ = 0;
    fd_ = ::open(c.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ < 0) {
        erreurOuverture_ = errno;
        return false;
    }
    // isatty is the only test that tells the two kinds of file apart.
    substitut_ = ::isatty(fd_) == 1;
    if (substitut_) {
        termios t{};
        if (::tcgetattr(fd_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
        ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
        ::tcflush(fd_, TCIOFLUSH);
    }
    // Resetting the cache forces the next kernel read to set its time-out by ioctl on the new
    // descriptor.
    delaiNoyau_ = -1;
    return true;
}

// Can be called more than once. perdu_ is left as it is, so callers can still see a loss after the
// file has closed.
void TUsbtmc::ferme()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    substitut_ = false;
}

quint8 TUsbtmc::prochainTag()
{
    // For example, 254 becomes 255, 255 wraps to 255 % 255 + 1 = 1, and the initial 0 becomes 1.
    tag_ = quint8(tag_ % 255 + 1);   // 1..255, never 0
    return tag_;
}

// Drops unread input; this applies only to a pseudo-terminal.
void TUsbtmc::vide()
{
    if (fd_ >= 0 && substitut_)
        ::tcflush(fd_, TCIFLUSH);
}

// Loops over partial writes. EAGAIN, EINTR or a zero-byte write waits in slices of at most 20 ms.
// Reaching the deadline returns false without marking loss, while any other error or a hang-up
// marks loss.
bool TUsbtmc::ecritTout(const char *d, qsizetype n, qint64 echeance)
{
    qsizetype fait = 0;
    while (fait < n) {
        const ssize_t k = ::write(fd_, d + fait, size_t(n - fait));
        if (k > 0) {
            fait += k;
            continue;
        }
        if (k < 0 && errno != EAGAIN && errno != EINTR) {
            perdu_ = true;
            return false;
        }
        const qint64 reste = echeance - TickClock::msecs();
        if (reste <= 0)
            return false;
        pollfd p{fd_, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<qint64>(reste, 20)));
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
            perdu_ = true;
            return false;
        }
    }
    return true;
}

// A time-out returns 0 even when some bytes already sit in d; callers then flush and drop them. A
// read of 0 bytes (end of file) counts as loss.
int TUsbtmc::litExact(char *d, int n, qint64 echeance)
{
    int fait = 0;
    while (fait < n) {
        const ssize_t k = ::read(fd_, d + fait, size_t(n - fait));
        if (k > 0) {
            fait += int(k);
            continue;
        }
        if (k == 0 || (errno != EAGAIN && errno != EINTR)) {
            perdu_ = true;   // EIO: the other side of the pseudo-terminal has gone
            return -1;
        }
        const qint64 reste = echeance - TickClock::msecs();
        if (reste <= 0)
            return 0;
        pollfd p{fd_, POLLIN, 0};
        const int r = ::poll(&p, 1, int(std::min<qint64>(reste, 20)));
        // A hang-up with no data left marks loss. While POLLIN is still set, the remaining bytes
        // are read first.
        if (r > 0 && !(p.revents & POLLIN) && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            perdu_ = true;
            return -1;
        }
        // Events are pumped only when poll waited idle for the whole slice.
        if (r == 0)
            pompe();
    }
    return n;
}

// Closing the file on loss makes estOuvert false, so the next peripherique call opens the file
// again.
bool TUsbtmc::ecrit(const QByteArray &message, int delaiMs)
{
    const bool ok = ecritMessage(message, delaiMs);
    if (perdu_)
        ferme();
    return ok;
}

// Closes on loss for the same reason as ecrit.
int TUsbtmc::lit(char *tampon, int capacite, int delaiMs, bool *fin)
{
    const int n = litReponse(tampon, capacite, delaiMs, fin);
    if (perdu_)
        ferme();
    return n;
}

bool TUsbtmc::ecritMessage(const QByteArray &message, int delaiMs)
{
    if (fd_ < 0)
        return false;
    if (!substitut_) {
        // The kernel frames the message and sends it in one transfer.
        const ssize_t k = ::write(fd_, message.constData(), size_t(message.size()));
        if (k < 0 && (errno == ENODEV || errno == EIO))
            perdu_ = true;
        // A partial write also counts as failure, but only ENODEV and EIO mark the device as gone.
        return k == message.size();
    }
    vide();   // stale replies of an earlier request that timed out
    const quint8 tag = prochainTag();
    QByteArray trame(TailleEntete, '\0');
    // Attribute bit 0x01 is end of message. The size field is the length before padding.
    ecritEntete(trame.data(), MsgVersInstrument, tag, quint32(message.size()), 0x01);
    trame += message;
    // For example, "*IDN?" gives 12 + 5 = 17 bytes, padded to 20.
    while (trame.size() % 4)
        trame += '\0';
    return ecritTout(trame.constData(), trame.size(), TickClock::msecs() + delaiMs);
}

int TUsbtmc::litReponse(char *tampon, int capacite, int delaiMs, bool *fin)
{
    if (fin)
        *fin = false;
    if (fd_ < 0 || !tampon || capacite <= 0)
        return -1;
    if (!substitut_) {
        // The kernel time-out has a floor of 100 ms. The ioctl runs only when the value changes;
        // if it fails, the cache is left stale so it is tried again next time.
        const int delai = std::max(delaiMs, 100);
        if (delai != delaiNoyau_) {
            __u32 t = __u32(delai);
            if (::ioctl(fd_, USBTMC_IOCTL_SET_TIMEOUT, &t) == 0)
                delaiNoyau_ = delai;
        }
        ssize_t k;
        do
            k = ::read(fd_, tampon, size_t(capacite));
        while (k < 0 && errno == EINTR);
        if (k < 0) {
            if (errno == ETIMEDOUT)
                return 0;
            if (errno == ENODEV || errno == EIO)
                perdu_ = true;
            return -1;
        }
        if (fin) {
            __u8 attributs = 0;
            *fin = ::ioctl(fd_, USBTMC_IOCTL_MSG_IN_ATTR, &attributs) == 0 ? (attributs & 1) != 0 : k < capacite;
        }
        return int(k);
    }

    // Sends a type-2 request for up to capacite bytes, then reads headers until one carries this
    // request's tag, all within one deadline.
    vide();
    const quint8 tag = prochainTag();
    char h[TailleEntete];
    ecritEntete(h, MsgDemandeReponse, tag, quint32(capacite), 0);
    const qint64 echeance = TickClock::msecs() + delaiMs;
    if (!ecritTout(h, TailleEntete, echeance))
        return -1;
    for (;;) {
        const int r = litExact(h, TailleEntete, echeance);
        if (r <= 0)
            return r;
        const quint8 type = quint8(h[0]), t = quint8(h[1]), nt = quint8(h[2]);
        const quint32 taille = quint32(quint8(h[4])) | quint32(quint8(h[5])) << 8
                               | quint32(quint8(h[6])) << 16 | quint32(quint8(h[7])) << 24;
        // Wrong type, a tag that does not match its inverse, a non-zero reserved byte or more than
        // 1 MiB means framing is lost: the input is flushed and the call fails.
        if (type != MsgDemandeReponse || nt != quint8(~t) || h[3] != 0 || taille > quint32(TransfertMax)) {
            vide();
            return -1;
        }
        // A reply with another tag is drained and thrown away, and the loop then waits for the
        // next header.
        const bool ancien = t != tag;   // the late reply of an earlier request
        if (!ancien && taille > quint32(capacite)) {
            vide();   // more than asked for: the framing cannot be trusted
            return -1;
        }
        // Data and padding, read in pieces that fit the caller's buffer.
        const qint64 finDonnees = TickClock::msecs() + std::max(delaiMs, 100);
        // Padding up to a multiple of 4: a size of 5 reads 5 + 3 = 8 bytes, and a size of 8 reads
        // 8.
        quint32 aLire = taille + (4 - taille % 4) % 4;
        quint32 recu = 0;
        char rebut[256];
        while (aLire > 0) {
            const bool versTampon = !ancien && recu < taille;
            char *dest = versTampon ? tampon + recu : rebut;
            // Data of the current reply is read in one request straight into tampon. Padding and
            // stale replies go through the 256-byte scratch buffer in chunks.
            const int n = int(versTampon ? taille - recu : std::min<quint32>(aLire, sizeof rebut));
            const int k = litExact(dest, n, finDonnees);
            // Flushing keeps a half-read reply from being taken as the next header. The result is
            // 0 for a time-out and -1 for a failure.
            if (k <= 0) {
                vide();
                return k < 0 ? -1 : 0;
            }
            if (versTampon)
                recu += quint32(k);
            aLire -= quint32(k);
        }
        if (ancien)
            continue;
        if (fin)
            *fin = (quint8(h[8]) & 1) != 0;
        return int(taille);
    }
}

// A kernel file uses the class's clear ioctl. A pseudo-terminal discards pending bytes both ways,
// then sends a vendor-type header telling the other end to drop its output, within the shared
// time-out.
void TUsbtmc::efface()
{
    if (fd_ < 0)
        return;
    if (!substitut_) {
        ::ioctl(fd_, USBTMC_IOCTL_CLEAR);
        return;
    }
    char h[TailleEntete];
    ecritEntete(h, MsgEffaceSubstitut, prochainTag(), 0, 0);
    ::tcflush(fd_, TCIOFLUSH);
    ecritTout(h, TailleEntete, TickClock::msecs() + delaiUSB());
}

// ---- Entry points ----------------------------------------------------------------------

namespace {

// chemins and ouverts always have the same length, and GetDeviceNum keeps them in step; a null
// entry means the device has not been used yet.
struct TPeripheriques {
    QStringList chemins;                          // Rigol instruments found by GetDeviceNum
    std::vector<std::unique_ptr<TUsbtmc>> ouverts; // same order, opened on first use
    bool occupe = false;                          // a call is waiting (events run meanwhile)
};

TPeripheriques &peripheriques()
{
    static TPeripheriques p;
    return p;
}

// An index out of range gives null. The object is created on first use and opened again whenever
// it is closed, for example after a loss; null if that open fails.
TUsbtmc *peripherique(int device)
{
    TPeripheriques &p = peripheriques();
    if (device < 0 || device >= p.chemins.size())
        return nullptr;
    auto &u = p.ouverts[size_t(device)];
    if (!u)
        u = std::make_unique<TUsbtmc>();
    if (!u->estOuvert() && !u->ouvre(p.chemins[device]))
        return nullptr;
    return u.get();
}

// Refuses a call made from an event handled while another one waits.
class TGardeUSB {
public:
    // The flag is taken only if it was free, and the destructor releases it only if this guard
    // took it, so a refused nested call leaves the outer call's flag set.
    TGardeUSB() : libre_(!peripheriques().occupe) { if (libre_) peripheriques().occupe = true; }
    ~TGardeUSB() { if (libre_) peripheriques().occupe = false; }
    bool libre() const { return libre_; }
private:
    bool libre_;
};

} // namespace

// Counts every usbtmc file, whatever its vendor.
bool RigolUSBDisponible() { return !ListeUSBTMC().isEmpty(); }

// Keeps Rigol files and files whose vendor is unknown. The tables are rebuilt only when the path
// list changes, so open files survive a repeat call. A refused call returns 0, the same as having
// no device.
int GetDeviceNum()
{
    TGardeUSB garde;
    if (!garde.libre())
        return 0;
    QStringList chemins;
    for (const TInfoUSBTMC &i : ListeUSBTMC())
        if (!i.identifie || i.idVendeur == VendeurRigol)
            chemins << i.chemin;
    TPeripheriques &p = peripheriques();
    if (chemins != p.chemins) {
        // Destroying the TUsbtmc objects closes their files through the destructor.
        p.ouverts.clear();
        p.chemins = chemins;
        p.ouverts.resize(size_t(chemins.size()));
    }
    return int(chemins.size());
}

int WriteUSB(int device, int type, int sequence, int length, const char *buffer)
{
    Q_UNUSED(sequence)   // the wire tags come from the device file's own count
    TGardeUSB garde;
    if (!garde.libre())
        return 0;
    TUsbtmc *u = peripherique(device);
    if (!u)
        return 0;
    // Succeeds once the device is open and writes nothing; ReadUSB sends the request.
    if (type == 2)
        return 1;   // the request goes out with the read that follows
    // Length 0 with a null buffer passes and sends an empty message.
    if (type != 1 || length < 0 || (length > 0 && !buffer))
        return 0;
    return u->ecrit(QByteArray(buffer, length), delaiUSB()) ? 1 : 0;
}

// The outputs are reset first, so a refused or failed call leaves 0 and false. A time-out and a
// failure both return 0; USBPerdu tells them apart.
int ReadUSB(int device, int *length, char *buffer, int capacite, bool *fin)
{
    if (length)
        *length = 0;
    if (fin)
        *fin = false;
    TGardeUSB garde;
    if (!garde.libre())
        return 0;
    TUsbtmc *u = peripherique(device);
    if (!u || !length)
        return 0;
    const int n = u->lit(buffer, capacite, delaiUSB(), fin);
    if (n <= 0)
        return 0;
    *length = n;
    return 1;
}

// Acts only on a device already created, open and not lost; it never opens a file.
void EffaceUSB(int device)
{
    TGardeUSB garde;
    if (!garde.libre())
        return;
    TPeripheriques &p = peripheriques();
    if (device < 0 || device >= int(p.ouverts.size()) || !p.ouverts[size_t(device)])
        return;
    TUsbtmc &u = *p.ouverts[size_t(device)];
    if (u.estOuvert() && !u.perdu())
        u.efface();
}

// Closes the files but keeps the objects and the path list; the next use opens them again. No
// guard is taken.
void FermeUSB()
{
    TPeripheriques &p = peripheriques();
    for (auto &u : p.ouverts)
        if (u)
            u->ferme();
}

// An index that has never been used reports false.
bool USBPerdu(int device)
{
    TPeripheriques &p = peripheriques();
    if (device < 0 || device >= int(p.ouverts.size()) || !p.ouverts[size_t(device)])
        return false;
    return p.ouverts[size_t(device)]->perdu();
}

QString MessageAccesUSBTMC(const QString &chemin)
{
    // Opened (and closed at once) with the rights of the running program.
    const QByteArray c = QFile::encodeName(chemin);
    // O_NONBLOCK keeps the test open from waiting. Only EACCES and EPERM produce the message.
    const int fd = ::open(c.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    if (errno != EACCES && errno != EPERM)
        return QString();
    return QStringLiteral("Accès refusé à %1 : le compte doit faire partie du groupe « plugdev » "
                          "(sudo adduser $USER plugdev, puis se reconnecter) et une règle udev doit donner "
                          "ce groupe aux appareils usbtmc (voir docs/rigol-visa.md)").arg(chemin);
}

QString AccesRefuseUSBTMC()
{
    for (const TInfoUSBTMC &i : ListeUSBTMC()) {
        const QString m = MessageAccesUSBTMC(i.chemin);
        if (!m.isEmpty())
            return m;
    }
    return QString();
}

int DelaiUSB() { return delaiUSB(); }
// Zero or negative values become 1 ms.
void setDelaiUSB(int ms) { delaiUSB() = std::max(ms, 1); }
