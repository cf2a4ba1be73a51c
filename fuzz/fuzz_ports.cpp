// The port map of ONDIVAR_PORTS ("1=/dev/pts/4;COM3=/dev/ttyUSB0") on any text: only the
// numbers 1 to 50, each with a device path that is one item's own text, and that path is
// what the program opens for the number.
#include "link/portmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString texte = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QMap<int, QString> ports = PortMap::parseEnvironment(texte);
    for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
        const QString &chemin = it.value();
        if (it.key() < 1 || it.key() > PortMap::MaxPort || chemin.isEmpty() || chemin != chemin.trimmed()
            || chemin.contains(QLatin1Char(';')) || !texte.contains(chemin))
            __builtin_trap();
    }
    // The variable wins over the settings and the machine's devices.
    if (texte.contains(QChar(0)))
        return 0;
    qputenv("ONDIVAR_PORTS", texte.toUtf8());
    for (auto it = ports.cbegin(); it != ports.cend(); ++it)
        if (PortMap::devicePath(it.key()) != it.value())
            __builtin_trap();
    if (!PortMap::devicePath(0).isEmpty() || !PortMap::devicePath(PortMap::MaxPort + 1).isEmpty())
        __builtin_trap();
    return 0;
}
