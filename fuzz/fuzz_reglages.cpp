// The program's settings store read from any file: the serial settings, the sweep's settings
// and the ports' devices. Every value read is in its range or its default, and the settings
// written and read again are the same.
#include "generator/reglagesbalayage.h"
#include "instrument/reglages.h"
#include "link/portmap.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

// One file of each kind, used again and again: the store keeps a cache of every file it
// opened, which would grow with new names.
QString fichier(const char *nom)
{
    // In memory where the machine offers it: the store's every write is synced.
    static const QString dossier = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
    return dossier + QStringLiteral("/ondivar-fuzz-reglages-%1-%2.ini")
                         .arg(QCoreApplication::applicationPid()).arg(QLatin1String(nom));
}

void verifie(const TReglagesCom &c, const std::function<bool(int)> &present)
{
    bool aucun = true;
    for (int i = 1; i <= 50; ++i)
        aucun = aucun && !present(i);
    if (c.dernierConstructeur < 0 || c.NumeroTrace < 0 || c.NumeroTrace > 25 || c.port < 1 || c.port > 50
        || (!present(c.port) && !(aucun && c.port == 1)) || c.baud <= 0)
        __builtin_trap();
}

void verifie(const TReglagesBalayage &b)
{
    const TParametresBalayage &p = b.parametres;
    auto frequence = [](double f) { return std::isfinite(f) && f > 0 && f <= 1e9; };
    if (!frequence(p.debut) || !frequence(p.fin) || p.parDecade < 1 || p.parDecade > 1000 || p.nombrePoints < 2
        || p.nombrePoints > 10000 || p.attenteMinMs < 0 || p.attenteMinMs > 600000
        || !(b.amplitude == 0 || frequence(b.amplitude)) || b.ressource != b.ressource.trimmed())
        __builtin_trap();
}

bool proche(double a, double b) { return std::fabs(a - b) <= 1e-5 * std::fabs(b); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte tells which ports are present.
    const uint8_t masque = data[0];
    const std::function<bool(int)> present = [masque](int n) { return masque != 0 && n % 8 == masque % 8; };
    const QString chemin = fichier("lu");
    {
        QFile f(chemin);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
        // A time of its own, so that the store reads this file and not its cached copy.
        static qint64 secondes = 0;
        f.setFileTime(QDateTime::fromSecsSinceEpoch(++secondes), QFileDevice::FileModificationTime);
    }
    TReglagesCom com;
    TReglagesBalayage balayage;
    {
        QSettings s(chemin, QSettings::IniFormat);
        com.LitRegistre(s, present);
        balayage.LitRegistre(s);
        const QMap<int, QString> ports = PortMap::fromSettings(s);
        for (auto it = ports.cbegin(); it != ports.cend(); ++it)
            if (it.key() < 1 || it.key() > PortMap::MaxPort || it.value().isEmpty() || it.value() != it.value().trimmed())
                __builtin_trap();
    }
    QFile::remove(chemin);
    verifie(com, present);
    verifie(balayage);

    // Written to a new store and read back.
    const QString autre = fichier("ecrit");
    {
        QSettings s(autre, QSettings::IniFormat);
        TReglagesCom c = com;
        c.EcritRegistre(s, oRigol);
        balayage.EcritRegistre(s);
        s.sync();
        TReglagesCom c2;
        c2.LitRegistre(s, present);
        TReglagesBalayage b2;
        b2.LitRegistre(s);
        if (c2.dernierConstructeur != oRigol || c2.NumeroTrace != c.NumeroTrace || c2.avecTrace != c.avecTrace
            || c2.avecDTR != c.avecDTR || c2.port != c.port || c2.baud != c.baud)
            __builtin_trap();
        const TParametresBalayage &p = balayage.parametres, &q = b2.parametres;
        if (b2.ressource != balayage.ressource || b2.dialecte != balayage.dialecte || !proche(q.debut, p.debut)
            || !proche(q.fin, p.fin) || q.logarithmique != p.logarithmique || q.parDecade != p.parDecade
            || q.nombrePoints != p.nombrePoints || q.attenteMinMs != p.attenteMinMs
            || !proche(b2.amplitude, balayage.amplitude))
            __builtin_trap();
    }
    QFile::remove(autre);
    return 0;
}
