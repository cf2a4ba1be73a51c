// The Bode window's settings file on any text (as the file's Windows-1252 bytes): every value
// read is finite and in its range or the one held before; written back into the same text,
// the settings read the same, and every line that is not one of the written keys is kept in
// its order.
#include "bode/reglagesbode.h"
#include "export/windows1252.h"

#include <QStringList>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace {

bool memes(const TReglagesBode &a, const TReglagesBode &b)
{
    auto proche = [](double x, double y) { return std::fabs(x - y) <= 1e-13 * std::fabs(y); };
    return proche(a.maxiF, b.maxiF) && proche(a.miniF, b.miniF) && a.logX == b.logX && proche(a.maxiGain, b.maxiGain)
           && proche(a.miniGain, b.miniGain) && a.couleurG == b.couleurG && a.logY == b.logY
           && a.couleurP == b.couleurP && a.degre == b.degre && proche(a.maxiPhase, b.maxiPhase)
           && proche(a.miniPhase, b.miniPhase) && a.ref == b.ref && a.nomConstante == b.nomConstante
           && a.uniteConstante == b.uniteConstante;
}

QStringList lignes(const QString &texte)
{
    QString t = texte;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList l = t.split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString texte = DeWindows1252(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    TReglagesBode r;
    LitReglagesBode(texte, r);
    for (double x : {r.maxiF, r.miniF, r.maxiGain, r.miniGain, r.maxiPhase, r.miniPhase})
        if (!std::isfinite(x))
            __builtin_trap();
    if ((r.ref != 1 && r.ref != 2) || r.couleurG > 0xFFFFFF || r.couleurP > 0xFFFFFF || (r.logY && r.miniGain < 0.00001))
        __builtin_trap();

    const QString ecrit = EcritReglagesBode(texte, r);
    TReglagesBode relu;
    LitReglagesBode(ecrit, relu);
    if (!memes(relu, r))
        __builtin_trap();
    // Writing again changes nothing more.
    if (EcritReglagesBode(ecrit, r) != ecrit)
        __builtin_trap();
    // The lines of the text that are not the written keys are all in the written one, in
    // their order.
    static const QStringList cles = {QStringLiteral("MaxiF"), QStringLiteral("MiniF"), QStringLiteral("LogX"),
        QStringLiteral("MaxiGain"), QStringLiteral("MiniGain"), QStringLiteral("couleurG"), QStringLiteral("logY"),
        QStringLiteral("couleurP"), QStringLiteral("Degre"), QStringLiteral("MaxiPhase"), QStringLiteral("MiniPhase"),
        QStringLiteral("Ref")};
    const QStringList apres = lignes(ecrit);
    qsizetype j = 0;
    for (const QString &l : lignes(texte)) {
        if (l.contains(QLatin1Char('=')) && cles.contains(l.section(QLatin1Char('='), 0, 0).trimmed(), Qt::CaseInsensitive))
            continue;
        while (j < apres.size() && apres.at(j) != l)
            ++j;
        if (j == apres.size())
            __builtin_trap();
        ++j;
    }
    return 0;
}
