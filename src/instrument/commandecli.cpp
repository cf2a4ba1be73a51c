/*
 * Runs the instrument detection for the command line and reports the result on the error stream.
 * detecte lends the session a dialogue that answers no and only collects messages, then runs the
 * command-line detection. It rewrites each message for a terminal: window advice is replaced,
 * CR/LF pairs become " : ", and a failed detection ends with the options and environment variables
 * to try. fin closes the session, prints the trace file names if any, and flushes both streams
 * before returning the exit code unchanged.
 */
#include "instrument/commandecli.h"

#include <QStringList>
#include <QTextStream>

TCommandeCli::TCommandeCli(QTextStream &out, QTextStream &err)
    : out_(out), err_(err), dialogue_(err), garde_(&dialogue_)
{
    // The view and the search object are given before any detection can run, since the USB and
    // VISA searches go through the search object.
    session.setVue(&vue_);
    session.setRechercheRigol(&recherche_);
}

namespace {

// The detection's messages, kept to be said once and in the command line's terms.
class TDialogueNote : public IDialogue {
public:
    bool confirm(const QString &message) override
    {
        // Every question is answered no, so the detection never waits for a user; the question
        // itself is kept as a message.
        inform(message);
        return false;
    }
    void inform(const QString &message) override
    {
        // A message already kept is not added again; the first-appearance order is kept for
        // printing.
        if (!messages.contains(message))
            messages << message;
    }
    QStringList messages;
};

} // namespace

bool TCommandeCli::detecte(int port, int baud, bool trace)
{
    TDialogueNote note;
    {
        // The block limits g to the detection call, so only the detection's messages go to note.
        TDialogueTemporaire g(&note);
        session.DetectionLigneDeCommande(port, baud, trace);
    }
    const bool trouve = session.instrumentDetecte();
    // The port is read after the detection, because the serial search may have moved to the first
    // present port.
    const QString com = QStringLiteral("COM%1").arg(session.reglages.port);
    for (QString m : std::as_const(note.messages)) {
        // The windows' instruction names a button the command line has not.
        if (m.startsWith(QStringLiteral("Oscillo non branché ou non reconnu"))) {
            const QString ident = session.IdentiteScope.trimmed();
            // An empty identity means nothing answered "*IDN?". Otherwise the reply is quoted so
            // the user sees what the instrument called itself.
            m = ident.isEmpty() ? QStringLiteral("Voie série %1 : pas d'oscilloscope reconnu (aucune réponse à *IDN?).").arg(com)
                                : QStringLiteral("Voie série %1 : pas d'oscilloscope reconnu (l'instrument répond « %2 », "
                                                 "que le programme ne connaît pas).")
                                      .arg(com, ident);
        }
        // ConseilLigneTenue's exact text is matched here, so the window advice about a button
        // becomes advice to rerun the command.
        m.replace(ConseilLigneTenue(), QStringLiteral("Fermer cet autre programme, puis relancer la commande."));
        m.replace(QStringLiteral("\r\n"), QStringLiteral(" : "));
        err_ << m << Qt::endl;
    }
    if (trouve)
        return true;
    err_ << QStringLiteral("Aucun oscilloscope détecté (voie série %1, USB, VISA) : vérifier le branchement et "
                           "l'alimentation, choisir la voie série avec --port N et sa vitesse avec --baud B "
                           "(ONDIVAR_PORTS=\"N=/dev/ttyUSB0\" relie COMN à un périphérique), ou donner la "
                           "ressource réseau dans ONDIVAR_VISA (TCPIP0::hôte::port::SOCKET).")
                .arg(com)
         << Qt::endl;
    return false;
}

int TCommandeCli::fin(int code)
{
    const QString fichiers = session.FinLigneDeCommande();
    if (!fichiers.isEmpty())
        err_ << fichiers << Qt::endl;
    out_.flush();
    err_.flush();
    return code;
}

bool ModeBode(Tconstructeur c, int modele)
{
    return c == oSefram || c == oFI || (c == oGoodWill && modele != 2);
}
