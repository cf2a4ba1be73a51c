/*
 * The « bode » console command reads its options, detects the oscilloscope, loads the Bode
 * window's saved display settings into a fresh graph, then measures gain and phase up to N times,
 * recording each success and printing it as a tab-separated line. The measurement's messages reach
 * standard error through a console view. Once every measurement has been tried, the recorded
 * points can be sorted and sent to Korvalis. The exit code passes through the command's fin.
 */
#include "bode/clibode.h"
#include "instrument/commandecli.h"

#include "instrument/argumentscli.h"

#include "bode/graphebode.h"
#include "bode/mesurebode.h"
#include "bode/reglagesbode.h"
#include "export/formedde.h"
#include "export/page.h"
#include "instrument/session.h"
#include "link/dossiers.h"
#include "link/echange.h"
#include "link/portserie.h"
#include "link/ticktimer.h"
#include "measure/unites.h"

#include <QCoreApplication>
#include <QThread>

namespace {

// The measurement's messages on standard error.
class TVueBodeConsole : public IVueBode {
public:
    explicit TVueBodeConsole(QTextStream &err) : err_(err) {}
    void afficheErreur(const QString &t) override { err_ << t << Qt::endl; }
    void message(const QString &t) override { err_ << t << Qt::endl; }
    // Lets Qt handle pending events whenever the measurement pumps while it waits on the
    // instrument.
    void pompe() override { QCoreApplication::processEvents(); }

private:
    QTextStream &err_;
};

void aide(QTextStream &err)
{
    err << QStringLiteral(
        "Utilisation : ondivar-cli bode [options]\n"
        "\n"
        "Cherche l'oscilloscope (comme « detect »), mesure le gain et la phase de CH2 par\n"
        "rapport à CH1 (ou l'inverse) à la fréquence du générateur, N fois à une seconde\n"
        "d'intervalle, écrit chaque point enregistré (f, G et phase séparés par des\n"
        "tabulations) sur la sortie standard, puis envoie les points à Korvalis comme\n"
        "le bouton « Korvalis » de la fenêtre Bode.\n"
        "\n"
        "Options :\n"
        "  --port N                numéro de la voie série (COMN) pour cette exécution\n"
        "  --baud B                vitesse de la voie série pour cette exécution\n"
        "  --trace                 enregistre la trace et le journal de la voie série\n"
        "  --mesures N             nombre de mesures (par défaut 1)\n"
        "  --reference 1|2         voie de référence (par défaut celle des réglages Bode)\n"
        "  --korvalis load|add|plus  envoie les points à Korvalis : nouveau fichier,\n"
        "                          nouvelle page ou ajout à la page courante\n"
        "  --commentaire TEXTE     commentaire de la page envoyée (avec --korvalis)\n"
        "  --help                  cette aide\n"
        "\n"
        "Code de sortie : 0 quand au moins un point est enregistré (et envoyé si\n"
        "--korvalis est donné), 1 en cas d'échec, 2 pour une option incorrecte.\n");
    err.flush();
}

struct TOptionsBode {
    int port = 0;
    int baud = 0;
    bool trace = false;
    // Each default here stands when its option is not given.
    int mesures = 1;
    int reference = 0;   // 0: the settings' choice
    bool korvalis = false;
    int choix = 0;       // 0 "Nouveau fichier", 1 "Nouvelle page", 2 "Ajout page courante"
    QString commentaire;
    bool commentaireDonne = false;
};

// 0 when the options are good, otherwise the exit code (help: -1).
int litOptions(const QStringList &args, TOptionsBode &o, QTextStream &err)
{
    TArgumentsCli arg(args, QStringLiteral("bode"), err);
    while (arg.suivant()) {
        const QString &a = arg.nom();
        QString v;
        // Reads the current option's value into v and returns false when none follows.
        auto valeur = [&]() { return arg.valeur(v); };
        int code = 0;
        // The options every command shares (port, baud, trace) are handled here; once one of them
        // is taken, a nonzero code ends the parsing with that code.
        if (arg.commune(o.port, o.baud, o.trace, code)) {
            if (code != 0)
                return code;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            aide(err);
            // -1 means the help was printed; cliBode turns it into exit code 0.
            return -1;
        } else if (a == QLatin1String("--mesures")) {
            // The count is bounded by NbrePointsBode, so it never exceeds what the graph can
            // record.
            if (!valeur() || !LitEntierCli(v, o.mesures, 1, NbrePointsBode))
                return arg.erreur(QStringLiteral("--mesures attend un nombre de mesures de 1 à 256"));
        } else if (a == QLatin1String("--reference")) {
            if (!valeur() || !LitEntierCli(v, o.reference, 1, 2))
                return arg.erreur(QStringLiteral("--reference attend 1 (CH1) ou 2 (CH2)"));
        } else if (a == QLatin1String("--korvalis")) {
            if (const int code = arg.choixKorvalis(o.choix); code != 0)
                return code;
            o.korvalis = true;
        } else if (a == QLatin1String("--commentaire")) {
            if (!valeur())
                return arg.erreur(QStringLiteral("L'option --commentaire demande une valeur."));
            o.commentaire = SurUneLigne(v);
            o.commentaireDonne = true;
        } else {
            return arg.erreur(QStringLiteral("Option inconnue : ") + arg.texte());
        }
    }
    // This is checked after the loop, so --commentaire may come before or after --korvalis.
    if (o.commentaireDonne && !o.korvalis)
        return arg.erreur(QStringLiteral("--commentaire va dans la page envoyée à Korvalis : il demande --korvalis load|add|plus."));
    return 0;
}

// One second between the end of a measurement and the start of the next, the events handled.
void attente(TPortSerie &port, int ms)
{
    // The deadline loop keeps handling events. Each wait on the port is clamped between 1 and 10
    // ms: with 3 ms left it waits 3 ms, with 400 ms left it waits 10 ms. A closed port sleeps 5 ms
    // per turn instead.
    const qint64 fin = TickClock::msecs() + ms;
    while (TickClock::msecs() < fin) {
        QCoreApplication::processEvents();
        if (port.Open())
            port.waitForData(int(std::min<qint64>(10, std::max<qint64>(1, fin - TickClock::msecs()))));
        else
            QThread::msleep(5);
    }
}

} // namespace

int cliBode(const QStringList &args, QTextStream &out, QTextStream &err)
{
    TOptionsBode o;
    const int rc = litOptions(args, o, err);
    // A negative code means the help was shown, which counts as success.
    if (rc != 0)
        return rc < 0 ? 0 : rc;

    TCommandeCli commande(out, err);
    TSessionInstrument &noyau = commande.session;
    auto fin = [&](int code) { return commande.fin(code); };
    if (!commande.detecte(o.port, o.baud, o.trace))
        return fin(1);
    // ModeBode decides from the maker and GDS model found by detection. Other instruments are
    // refused with exit code 1.
    const bool bode = ModeBode(constructeur, modeleGDS);
    if (!bode) {
        err << QStringLiteral("« bode » mesure avec les oscilloscopes Sefram, Francaise d'Instrumentation et "
                              "GoodWill/Instek GDS800/GDS1000 ; ")
            << noyau.IdentiteScope << QStringLiteral(" (") << NomConstructeur(constructeur)
            << QStringLiteral(") passe par le multimètre.") << Qt::endl;
        return fin(1);
    }

    // The display settings of the Bode window: ranges, decibel axis, angle unit, reference.
    Tgraphe graphe;
    InitGrapheBode(graphe);
    TReglagesBode r;
    ChargeReglagesBode(FichierReglagesBode(), r);
    Tvoie &f = graphe.voie[VoieFrequence], &g = graphe.voie[VoieGain], &p = graphe.voie[VoiePhase];
    f.maxi = r.maxiF;
    f.mini = r.miniF;
    g.maxi = r.maxiGain;
    g.mini = r.miniGain;
    g.AxedB = r.logY;
    angleEnDegre = r.degre;
    UnitePhase(graphe);
    p.maxi = r.maxiPhase;
    p.mini = r.miniPhase;
    // The --reference option wins; without it the reference saved in the Bode settings is used.
    const int reference = o.reference ? o.reference : r.ref;

    TVueBodeConsole vueBode(err);
    TMesureBode mesure(noyau.echange, &vueBode);
    // The session stays in mMultSefram mode for every measurement and goes back to mNone right
    // after the loop.
    noyau.SetMode(mMultSefram);
    for (int k = 0; k < o.mesures; ++k) {
        // The pause comes only between measurements, so N measurements take at least N-1 seconds.
        if (k > 0)
            attente(noyau.VoieSerie, 1000);
        GrapheVersCalcul(graphe, mesure.calcul);
        // A failed measurement has already written its reason to standard error through the view.
        // It is skipped and the next one is still tried.
        if (!mesure.Mesure(reference))
            continue;
        ResultatsVersGraphe(mesure.calcul, graphe);
        EnregistrePointBode(graphe);
        out << FormatNumber(f.valeurCourante) << '\t' << FormatNumber(g.valeurCourante) << '\t'
            << FormatNumber(p.valeurCourante) << Qt::endl;
        // A closed serial port ends the remaining measurements early.
        if (!noyau.VoieSerie.Open())
            break;
    }
    noyau.SetMode(mNone);
    // When every measurement failed, nothing is sent and the exit code is 1.
    if (graphe.NbrePoints == 0) {
        err << QStringLiteral("Aucun point enregistré : rien n'est envoyé.") << Qt::endl;
        return fin(1);
    }
    err << QString::number(graphe.NbrePoints)
        << (graphe.NbrePoints > 1 ? QStringLiteral(" points enregistrés.") : QStringLiteral(" point enregistré."))
        << Qt::endl;
    int code = 0;
    if (o.korvalis) {
        // The points are sorted only when they are about to be sent.
        graphe.tri();
        TInfosPage infos;
        infos.choix = o.choix;
        infos.identification = noyau.IdentiteScope;
        infos.commentaire = o.commentaire;
        infos.parametre.nom = r.nomConstante;
        infos.parametre.unite = r.uniteConstante;
        // The folders are built only if no earlier step has set them up.
        if (DossierAnalyse.isEmpty())
            ConstruitDossiers();
        TFormDDE dde(false);
        const QString texte = TexteKorvalisBode(graphe, infos, CheminProgramme());
        // Only the Envoye result counts as success. Any other result gives exit code 1, even
        // though the points were already printed.
        if (dde.Execute(OrdrePourChoix(o.choix), texte) == TResultatEnvoi::Envoye)
            err << QStringLiteral("Points envoyés à Korvalis.") << Qt::endl;
        else
            code = 1;
    }
    return fin(code);
}
