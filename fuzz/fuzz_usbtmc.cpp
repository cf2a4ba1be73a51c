// The USBTMC framing of the stand-in device files (a pseudo-terminal carrying the bulk
// transfers) on any bytes from the instrument. A message sent is framed so that it reads
// back whole; a reply read is the data of one transfer that answers this request, never
// its header or padding, never more than was asked, never written past the buffer.
// The input: byte 0 sets the buffer size, then the message to send up to the first NUL,
// then the instrument's bytes.
#include "drivers/usbtmc.h"
#include "link/ticktimer.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

namespace {

int maitre = -1;
int esclave = -1;       // a second opening of the device file, to see its input queue
QByteArray enAttente;   // the instrument's bytes, given once the request is on its way

// A pseudo-terminal hands its bytes over on its own time: waits (for at most 5 s, a hang
// guard) until n bytes came from the device side.
QByteArray litMaitre(qsizetype n)
{
    QByteArray tout;
    char b[4096];
    for (int essais = 0; tout.size() < n && essais < 500; ++essais) {
        pollfd p{maitre, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0)
            continue;
        const ssize_t k = ::read(maitre, b, size_t(std::min<qsizetype>(n - tout.size(), sizeof b)));
        if (k > 0)
            tout.append(b, k);
    }
    return tout;
}

// Gives the instrument's bytes and waits until the device side holds them all, so that a
// time-out of the reader is a missing byte, never a slow kernel.
void donne(const QByteArray &octets)
{
    const ssize_t k = ::write(maitre, octets.constData(), size_t(octets.size()));
    for (int essais = 0; k > 0 && essais < 5000; ++essais) {
        int n = 0;
        if (::ioctl(esclave, FIONREAD, &n) != 0 || n >= k)
            break;
        ::usleep(1000);
    }
}

quint32 taille(const QByteArray &h, qsizetype o)
{
    return quint32(quint8(h[o + 4])) | quint32(quint8(h[o + 5])) << 8 | quint32(quint8(h[o + 6])) << 16
           | quint32(quint8(h[o + 7])) << 24;
}

// The 12-byte header of a transfer: type, tag and its inverse, size, attributes.
bool entete(const QByteArray &t, quint8 type, quint8 tag, quint32 n, quint8 attributs)
{
    return t.size() >= 12 && quint8(t[0]) == type && quint8(t[1]) == tag && quint8(t[2]) == quint8(~tag) && t[3] == 0
           && taille(t, 0) == n && quint8(t[8]) == attributs && t[9] == 0 && t[10] == 0 && t[11] == 0;
}

// One transfer: its header, the data, zeros up to a multiple of 4.
bool trame(const QByteArray &t, quint8 type, quint8 tag, quint32 n, quint8 attributs)
{
    if (t.size() != qsizetype(12 + n + (4 - n % 4) % 4) || !entete(t, type, tag, n, attributs))
        return false;
    for (qsizetype k = 12 + n; k < t.size(); ++k)
        if (t[k] != 0)
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Within what a pseudo-terminal holds at once.
    if (size < 1 || size > 3000)
        return 0;
    const int capacite = 1 + data[0];
    const QByteArray reste(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const qsizetype nul = reste.indexOf('\0');
    const QByteArray message = nul < 0 ? reste : reste.left(nul);
    const QByteArray instrument = nul < 0 ? QByteArray() : reste.mid(nul + 1);

    maitre = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (maitre < 0 || ::grantpt(maitre) != 0 || ::unlockpt(maitre) != 0) {
        if (maitre >= 0)
            ::close(maitre);
        return 0;
    }
    // The clock jumps a second at each reading: no wait lasts. Its first reading in a read
    // is taken once the request is sent: the instrument's bytes come then.
    static qint64 horloge = 0;
    TickClock::setSource([] {
        if (!enAttente.isEmpty()) {
            const QByteArray o = enAttente;
            enAttente.clear();
            donne(o);
        }
        return horloge += 1000;
    });

    TUsbtmc u;
    const QString chemin = QString::fromLocal8Bit(::ptsname(maitre));
    esclave = ::open(::ptsname(maitre), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (esclave < 0 || !u.ouvre(chemin) || !u.estSubstitut()) {
        if (esclave >= 0)
            ::close(esclave);
        ::close(maitre);
        TickClock::setSource({});
        return 0;
    }
    // Sent: one transfer of type 1, tag 1, end of message.
    const bool envoye = u.ecrit(message, 1000);
    if (envoye) {
        const qsizetype n = message.size();
        const QByteArray t = litMaitre(12 + n + (4 - n % 4) % 4);
        if (!trame(t, 1, 1, quint32(message.size()), 0x01) || t.mid(12, message.size()) != message)
            __builtin_trap();
    }

    // Read: the request (type 2, tag 2, the buffer's size), then one transfer's data.
    std::vector<char> tampon(static_cast<size_t>(capacite));
    enAttente = instrument;
    bool fin = false;
    const int n = u.lit(tampon.data(), capacite, 1000, &fin);
    enAttente.clear();
    if (n < -1 || n > capacite)
        __builtin_trap();
    if (n > 0) {
        const QByteArray lu(tampon.data(), n);
        bool trouve = false;
        for (qsizetype o = instrument.indexOf('\x02'); o >= 0 && o + 12 + n <= instrument.size() && !trouve;
             o = instrument.indexOf('\x02', o + 1)) {
            trouve = quint8(instrument[o + 1]) == 2 && quint8(instrument[o + 2]) == 0xFD && taille(instrument, o) == quint32(n)
                     && instrument.mid(o + 12, n) == lu && fin == ((quint8(instrument[o + 8]) & 1) != 0);
        }
        if (!trouve)
            __builtin_trap();
    }
    if (envoye && u.estOuvert()) {
        const QByteArray demande = litMaitre(12);
        if (demande.size() != 12 || !entete(demande, 2, 2, quint32(capacite), 0))
            __builtin_trap();
    }
    u.ferme();
    ::close(esclave);
    ::close(maitre);
    maitre = -1;
    TickClock::setSource({});
    return 0;
}
