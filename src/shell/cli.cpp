// ondivar-cli: the acquisition without a display, for scripts and for checking a set-up.
#include "drivers/pilotes.h"
#include "export/clisend.h"
#include "instrument/argumentscli.h"
#include "instrument/commandecli.h"
#include "instrument/recherchepilotes.h"
#include "scope/cliacquire.h"
#include "bode/clibode.h"
#include "multimeter/climultimetre.h"
#include "shell/clibalayage.h"
#include "link/dossiers.h"
#include "measure/unites.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTextStream>
#include <cstdio>

namespace {

// One stream on stdout, built at first use and shared by every command, so finSortie's flush
// covers all that was written.
QTextStream &sortie()
{
    static QTextStream s(stdout);
    return s;
}

// The same for stderr; each path flushes it before returning, since nothing else does.
QTextStream &erreurs()
{
    static QTextStream s(stderr);
    return s;
}

// Indexed by int(constructeur), so the names must follow the enum's order. More names than
// NbreConstructeurs would not compile.
const char *const nomsConstructeurs[NbreConstructeurs] = {"oNone", "oAgilent", "oHewlett", "oSefram", "oGoodWill",
                                                         "oRigol", "oRigolUSB", "oRigolVisa", "oSiglent", "oFI"};
// Indexed by int(session.connect) in detect.
const char *const nomsConnect[3] = {"cNone", "cConn", "cVect"};

// Help goes to stderr. It is printed for --help (exit 0) and when no command is given (exit 2).
void aide()
{
    erreurs() << QStringLiteral(
        "Utilisation : ondivar-cli <commande> [options]\n"
        "\n"
        "Commandes :\n"
        "  detect     cherche l'oscilloscope (voie série, puis USB, puis VISA) et affiche\n"
        "             constructeur=, IdentiteScope=, modeleGDS= et connect= ;\n"
        "             code de sortie 0 quand un oscilloscope est trouvé, 1 sinon.\n"
        "  acquire    lit l'oscilloscope détecté et écrit la page dans un fichier (-o)\n"
        "             ou l'envoie à Korvalis (--korvalis load|add) ;\n"
        "             ondivar-cli acquire --help pour ses options.\n"
        "  bode       mesure le gain et la phase (oscilloscopes du mode Bode), écrit\n"
        "             chaque point et l'envoie à Korvalis (--korvalis load|add|plus) ;\n"
        "             ondivar-cli bode --help pour ses options\n"
        "             (--mesures N, --reference 1|2, --commentaire TEXTE).\n"
        "  multimetre [CONFIG.od] lit les mesures automatiques de l'oscilloscope une fois par\n"
        "             seconde comme la fenêtre du multimètre et peut envoyer le tableau à\n"
        "             Korvalis ; ondivar-cli multimetre --help pour ses options.\n"
        "  balayage --generateur RESSOURCE --de F1 --a F2 (-o FICHIER | --korvalis load|add|plus)\n"
        "             balaie la fréquence d'un générateur programmable, mesure un point\n"
        "             Bode ou multimètre à chaque fréquence et l'écrit dès qu'il vient ;\n"
        "             ondivar-cli balayage --help pour ses options.\n"
        "  send --ordre load|add|plus|addcol FICHIER\n"
        "             transmet un texte de transfert à Korvalis (FICHIER ou - pour\n"
        "             l'entrée standard) ; code de sortie 0 quand la macro est envoyée.\n"
        "\n"
        "Options :\n"
        "  --port N   numéro de la voie série (COMN) pour cette exécution\n"
        "  --baud B   vitesse de la voie série pour cette exécution\n"
        "  --trace    enregistre la trace et le journal de la voie série\n"
        "  --help     cette aide\n"
        "\n"
        "La voie COMn est reliée à un périphérique par la variable ONDIVAR_PORTS\n"
        "(par exemple ONDIVAR_PORTS=\"1=/dev/ttyUSB0\"), la section [Ports] des réglages,\n"
        "ou à défaut les adaptateurs USB puis les ports ttyS présents.\n");
    erreurs().flush();
}

// Options of the general parse. The first word that is not an option is commande. reste collects
// later words and unknown options; only detect checks reste.
struct TOptions {
    QString commande;
    int port = 0;
    int baud = 0;
    bool trace = false;
    QStringList reste;
};

// Reports a usage error through ErreurUsageCli and returns its exit code, with stderr flushed.
int erreurOption(const QString &message)
{
    const int code = ErreurUsageCli(erreurs(), QString(), message);
    erreurs().flush();
    return code;
}

// Prints one key=value line per item, for scripts. constructeur and modeleGDS are read from
// outside the session, IdentiteScope and connect from it. When no instrument is found, it returns
// 1 through commande.fin.
int detect(const TOptions &o)
{
    TCommandeCli commande(sortie(), erreurs());
    if (!commande.detecte(o.port, o.baud, o.trace))
        return commande.fin(1);
    const TSessionInstrument &session = commande.session;
    sortie() << "constructeur=" << nomsConstructeurs[int(constructeur)] << '\n'
             << "IdentiteScope=" << session.IdentiteScope << '\n'
             << "modeleGDS=" << modeleGDS << '\n'
             << "connect=" << nomsConnect[int(session.connect)] << '\n';
    return commande.fin(0);
}

// The command's exit code once its standard output is out: a result that could not be
// written (a full disk, a closed pipe) fails the command, whatever it measured.
int finSortie(int code)
{
    sortie().flush();
    // Three checks: the Qt stream's own status, the C buffer pushed out by fflush, and the error
    // flag of stdout, which also catches a write that failed earlier.
    const bool echec = sortie().status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout);
    if (echec) {
        erreurs() << QStringLiteral("Erreur d'écriture sur la sortie standard (disque plein ou tube fermé ?) : "
                                    "les résultats n'ont pas tous été écrits.")
                  << Qt::endl;
        // Only 0 and 3 become 1; any other code is kept as it is.
        if (code == 0 || code == 3)
            code = 1;
    }
    erreurs().flush();
    return code;
}

// Declared here so main can call it; it is defined below.
int commande(const QStringList &args);

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before arguments() is read; mid(1) drops the program name.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ondivar"));
    ConstruitDossiers();
    // The driver set is built before any command runs and lives until main returns.
    TPilotesRigol pilotes;
    return finSortie(commande(app.arguments().mid(1)));
}

namespace {

// Subcommands are recognised only as the very first argument, and they get every argument after it
// for their own parsing. With an option first, as in "--port 3 bode", the word falls to the
// general parse below. That parse knows only detect, so it ends in "Commande inconnue : bode".
int commande(const QStringList &args)
{
    if (!args.isEmpty() && args.first() == QLatin1String("bode")) {
        const int rc = cliBode(args.mid(1), sortie(), erreurs());
        sortie().flush();
        erreurs().flush();
        return rc;
    }
    if (!args.isEmpty() && args.first() == QLatin1String("balayage")) {
        const int rc = cliBalayage(args.mid(1), sortie(), erreurs());
        sortie().flush();
        erreurs().flush();
        return rc;
    }
    if (!args.isEmpty() && args.first() == QLatin1String("multimetre")) {
        const int rc = cliMultimetre(args.mid(1), sortie(), erreurs());
        sortie().flush();
        erreurs().flush();
        return rc;
    }
    if (!args.isEmpty() && (args.first() == QLatin1String("send") || args.first() == QLatin1String("acquire"))) {
        const int rc = args.first() == QLatin1String("send") ? cliSend(args.mid(1), sortie(), erreurs())
                                                              : cliAcquire(args.mid(1), sortie(), erreurs());
        sortie().flush();
        erreurs().flush();
        return rc;
    }
    TOptions o;
    TArgumentsCli arg(args, QString(), erreurs());
    while (arg.suivant()) {
        const QString &a = arg.nom();
        int code = 0;
        // commune consumes the shared options (--port, --baud, --trace); a non-zero code from it
        // ends the command.
        if (arg.commune(o.port, o.baud, o.trace, code)) {
            if (code != 0) {
                erreurs().flush();
                return code;
            }
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            aide();
            return 0;
        } else if (o.commande.isEmpty() && !a.startsWith(QLatin1Char('-'))) {
            o.commande = arg.texte();
        } else {
            o.reste << arg.texte();
        }
    }
    // Options without a command: the help, exit 2.
    if (o.commande.isEmpty()) {
        aide();
        return 2;
    }
    if (o.commande == QLatin1String("detect")) {
        // For example, "detect --foo" puts "--foo" in reste and fails with "Option inconnue :
        // --foo".
        if (!o.reste.isEmpty())
            return erreurOption(QStringLiteral("Option inconnue : ") + o.reste.first());
        return detect(o);
    }
    return erreurOption(QStringLiteral("Commande inconnue : ") + o.commande);
}

} // namespace
