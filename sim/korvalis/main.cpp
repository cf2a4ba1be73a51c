// korvalis-stub: a stand-in for Korvalis on the local link.
// It registers the service "Korvalis" and the presence semaphore, accepts the conversation
// "ServeurDDE" and the advise link "ServeurItem", and records every macro with the text
// of the link clipboard into the folder given by --dossier.
#include "export/formedde.h"
#include "export/lien.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <semaphore.h>
#include <unistd.h>

namespace {

// What the signal handler removes: only once this instance registered both.
char cheminSocket[256];
// Fixed-size static buffers so that the signal handler reads no Qt object and allocates nothing;
// each strncpy below copies at most size - 1 bytes, so the last byte keeps its zero and the name
// stays terminated.
char nomSemaphore[128];
// Set only after both names are copied and the semaphore is created, so a signal that comes
// earlier removes nothing.
volatile sig_atomic_t enregistre = 0;

// Called from the signal handler and again at the end of main; clearing the flag makes the second
// call do nothing, so the socket and semaphore are unlinked at most once.
void nettoie()
{
    if (enregistre) {
        unlink(cheminSocket);
        sem_unlink(nomSemaphore);
        enregistre = 0;
    }
}

// Removes the socket and semaphore, then leaves with _exit(0), which skips the event loop and
// every destructor.
extern "C" void surSignal(int)
{
    nettoie();
    _exit(0);
}

// Each hook answers from the flags set by main before registration and writes its decision as one
// line to journal.txt in the folder.
class TKorvalisStub : public TServeurLien {
public:
    QString dossier;
    bool refuseConversation = false;
    bool refuseCommande = false;
    bool refuseAvis = false;

    // The file is reopened in append mode for every line, so instances sharing a folder interleave
    // whole lines; if it cannot be opened, the line is lost without error.
    void journal(const QString &ligne)
    {
        QFile f(dossier + QStringLiteral("/journal.txt"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write(ligne.toUtf8() + '\n');
    }

protected:
    // The refusal flag wins before any name is looked at; otherwise both service and topic must
    // match, ignoring case.
    bool initiation(const QString &service, const QString &topic) override
    {
        if (refuseConversation) {
            journal(QStringLiteral("conversation refusée"));
            return false;
        }
        const bool ok = service.compare(ServiceKorvalis(), Qt::CaseInsensitive) == 0
                        && topic.compare(TopicServeur(), Qt::CaseInsensitive) == 0;
        journal((ok ? QStringLiteral("conversation ") : QStringLiteral("conversation refusée ")) + topic);
        return ok;
    }

    // Only the item ItemServeur is accepted, ignoring case.
    bool avis(const QString &item) override
    {
        if (refuseAvis || item.compare(ItemServeur(), Qt::CaseInsensitive) != 0) {
            journal(QStringLiteral("avis refusé ") + item);
            return false;
        }
        journal(QStringLiteral("avis ") + item);
        // a notification on the new link; the sender is expected to ignore it
        QTimer::singleShot(0, this, [this, item] { notifie(item); });
        return true;
    }

    // The macro is the command up to its first NUL, e.g. "RUN\0junk" is recorded as "RUN"; the
    // clipboard text is read once, before any number is chosen.
    bool accepteCommande(const QByteArray &commande) override
    {
        QByteArray macro = commande;
        const qsizetype nul = macro.indexOf('\0');
        if (nul >= 0)
            macro.truncate(nul);
        if (refuseCommande) {
            journal(QStringLiteral("commande refusée ") + QString::fromLatin1(macro));
            return false;
        }
        // Pages of earlier runs (or of another instance) stay: the numbering goes on after the
        // highest number present, and a name taken meanwhile is skipped, never overwritten.
        const QByteArray texte = LitPressePapiersLien();
        // Starts above any record on disk: with macro-007.txt present and numero at 3, the first
        // try is 008.
        numero = std::max(numero, plusHautNumero());
        // Each try takes a fresh number; a macro name already taken skips it, and a clipboard name
        // already taken removes the macro just written, so that both files of a record always
        // share one number.
        for (;;) {
            // The width 3 is a minimum: 999 is followed by 1000.
            const QString n = QStringLiteral("%1").arg(++numero, 3, 10, QLatin1Char('0'));
            if (!ecritNouveau(QStringLiteral("macro-") + n + QStringLiteral(".txt"), macro))
                continue;
            if (!ecritNouveau(QStringLiteral("presse-papiers-") + n + QStringLiteral(".txt"), texte)) {
                QFile::remove(dossier + QStringLiteral("/macro-") + n + QStringLiteral(".txt"));
                continue;
            }
            break;
        }
        journal(QStringLiteral("macro ") + QString::fromLatin1(macro));
        return true;
    }

    void fin() override { journal(QStringLiteral("fin conversation")); }

private:
    // False only when the name is already taken; a folder that refuses the write loses the
    // record, as before, rather than looping.
    bool ecritNouveau(const QString &nom, const QByteArray &octets)
    {
        QFile f(dossier + QLatin1Char('/') + nom);
        // NewOnly fails when the file exists, so a file written by another instance in the
        // meantime is never replaced.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            f.write(octets);
            return true;
        }
        // A failed open on a name that does not exist counts as done, which ends the numbering
        // loop instead of spinning on an unwritable folder.
        return !f.exists();
    }
    // The highest number of the records "macro-N.txt" and "presse-papiers-N.txt" in the folder.
    int plusHautNumero() const
    {
        int plusHaut = 0;
        const QStringList noms = QDir(dossier).entryList({QStringLiteral("macro-*.txt"), QStringLiteral("presse-papiers-*.txt")},
                                                         QDir::Files);
        for (const QString &nom : noms) {
            // The digits between the last '-' and ".txt": "presse-papiers-012.txt" gives "012",
            // hence 12.
            const QString chiffres = nom.mid(nom.lastIndexOf(QLatin1Char('-')) + 1).chopped(4);
            bool ok = !chiffres.isEmpty();
            for (const QChar c : chiffres)
                ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
            // Only all-digit strings of at most 9 characters are converted, so toInt cannot
            // overflow; any other name counts as 0.
            const int v = ok && chiffres.size() <= 9 ? chiffres.toInt() : 0;
            plusHaut = std::max(plusHaut, v);
        }
        return plusHaut;
    }
    // The last number this instance used; kept across commands and raised by plusHautNumero before
    // each record.
    int numero = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(QStringLiteral("Korvalis de substitution pour le lien d'Ondivar."));
    p.addHelpOption();
    const QCommandLineOption optDossier(QStringLiteral("dossier"), QStringLiteral("Dossier des enregistrements."),
                                        QStringLiteral("dossier"));
    const QCommandLineOption optRefuseConv(QStringLiteral("refuse-conversation"),
                                           QStringLiteral("Refuse toute conversation."));
    const QCommandLineOption optRefuseCmd(QStringLiteral("refuse-commande"), QStringLiteral("Refuse toute commande."));
    const QCommandLineOption optRefuseAvis(QStringLiteral("refuse-avis"), QStringLiteral("Refuse le lien d'avis."));
    const QCommandLineOption optLent(QStringLiteral("lent"), QStringLiteral("S'enregistre après 3 s."));
    const QCommandLineOption optDelai(QStringLiteral("delai"), QStringLiteral("Délai d'enregistrement (ms)."),
                                      QStringLiteral("ms"));
    const QCommandLineOption optDuree(QStringLiteral("duree"), QStringLiteral("Se termine après ce nombre de secondes."),
                                      QStringLiteral("s"));
    p.addOptions({optDossier, optRefuseConv, optRefuseCmd, optRefuseAvis, optLent, optDelai, optDuree});
    p.process(app);

    TKorvalisStub stub;
    stub.dossier = p.value(optDossier);
    // An empty or uncreatable folder stops the program with status 2 before anything is
    // registered.
    if (stub.dossier.isEmpty() || !QDir().mkpath(stub.dossier)) {
        std::fprintf(stderr, "korvalis-stub : l'option --dossier doit nommer un dossier utilisable.\n");
        return 2;
    }
    stub.refuseConversation = p.isSet(optRefuseConv);
    stub.refuseCommande = p.isSet(optRefuseCmd);
    stub.refuseAvis = p.isSet(optRefuseAvis);
    {
        // Each instance appends its own process id, one per line.
        QFile pids(stub.dossier + QStringLiteral("/pids"));
        if (pids.open(QIODevice::WriteOnly | QIODevice::Append))
            pids.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
    }

    // --lent gives 3000 ms and --delai overrides it, clamped to 0..600000; a non-numeric value
    // reads as 0, and 999999 becomes 600000.
    int delai = p.isSet(optLent) ? 3000 : 0;
    if (p.isSet(optDelai))
        delai = qBound(0, p.value(optDelai).toInt(), 600000);
    if (p.isSet(optDuree)) {
        // Clamped to 1..86400 s, so duree * 1000 is at most 86,400,000 and fits an int.
        const int duree = qBound(1, p.value(optDuree).toInt(), 86400);
        QTimer::singleShot(duree * 1000, &app, &QCoreApplication::quit);
    }
    // Installed before registration; until the flag is set, the handler removes nothing.
    std::signal(SIGTERM, surSignal);
    std::signal(SIGINT, surSignal);

    QTimer::singleShot(delai, &app, [&] {
        QString erreur;
        if (!stub.enregistre(ServiceKorvalis(), &erreur)) {
            // another instance answers (or the link is unusable): leave quietly
            stub.journal(QStringLiteral("non enregistré : ") + erreur);
            std::fprintf(stderr, "korvalis-stub : %s\n", qPrintable(erreur));
            // Failing to register ends the program with status 0.
            app.exit(0);
            return;
        }
        const QByteArray s = QFile::encodeName(CheminService(ServiceKorvalis()));
        const QByteArray n = NomSemaphore(ServiceKorvalis());
        std::strncpy(cheminSocket, s.constData(), sizeof cheminSocket - 1);
        std::strncpy(nomSemaphore, n.constData(), sizeof nomSemaphore - 1);
        CreeSemaphore(ServiceKorvalis());
        // Set last, after the names are copied and the semaphore created.
        enregistre = 1;
        stub.journal(QStringLiteral("pret"));
        // Flushed at once so that a parent reading the pipe sees the PRET line without waiting for
        // the buffer to fill.
        std::printf("PRET %s\n", s.constData());
        std::fflush(stdout);
    });
    const int rc = app.exec();
    // The normal path out, after --duree or app.exit: the server is stopped, then the socket and
    // semaphore are removed.
    stub.arrete();
    nettoie();
    return rc;
}
