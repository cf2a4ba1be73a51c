// The Rigol or Siglent waveform reply reader fed with any bytes, in chunks of any size, into
// a buffer of the size given (heap-allocated to the byte, so a write past it is caught).
// The first byte sets the chunk size, the second the buffer size.
#include "drivers/blocrigol.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int pas = 1 + (data[0] & 0x7f);
    // Mostly small buffers, so that the limit is reached; sometimes the driver's own.
    const int capacite = data[1] == 0xff ? 32768 : data[1];
    std::vector<quint8> tampon(static_cast<size_t>(capacite));
    TCollecteur c(DIALECTE, tampon.data(), capacite, 999999999 / 2);
    const char *p = reinterpret_cast<const char *>(data + 2);
    const qsizetype n = qsizetype(size - 2);
    bool complet = false;
    for (qsizetype i = 0; i < n; i += pas) {
        c.ajoute(p + i, std::min<qsizetype>(pas, n - i));
        // Once complete or refused, the reader stays so.
        if (complet && !c.complet())
            __builtin_trap();
        complet = c.complet();
    }
    c.termine();
    if (c.stockes() < 0 || c.stockes() > capacite || c.stockes() > c.recus() || c.recus() > n)
        __builtin_trap();
    if (c.complet() && c.avecEntete() && c.recus() != c.annonce())
        __builtin_trap();
    // A header that cannot be read, or a count beyond the instrument, gives no sample.
    if (c.refuse() && c.stockes() != 0)
        __builtin_trap();
    if (DIALECTE == TCollecteur::Dialecte::Rigol && !c.avecEntete()) {
        // A reply that announces a definite-length block ("#" and a digit from 1 to 9) is a
        // block: with count digits that are not digits, or cut inside them, it cannot be
        // read, and its header bytes are never samples.
        const bool bloc = n >= 2 && p[0] == '#' && p[1] >= '1' && p[1] <= '9';
        if (bloc && c.stockes() != 0)
            __builtin_trap();
    }
    if (c.annonceRefusee() && c.annonce() <= 999999999 / 2)   // the reader's bound here
        __builtin_trap();
    // A raw Rigol record (no header begun) keeps every byte.
    if (DIALECTE == TCollecteur::Dialecte::Rigol && !c.avecEntete() && !c.refuse() && !c.enteteCoupe()
        && c.recus() != n)
        __builtin_trap();
    // After the announced bytes, everything is counted: line ends or surplus.
    if (c.complet() && c.surplus() > c.apres())
        __builtin_trap();
    return 0;
}
