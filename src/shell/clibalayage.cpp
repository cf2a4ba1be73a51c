/*
 * Runs the command-line sweep. It reads the options and checks, before the sweep starts, that the
 * output file can hold every point. It then detects the oscilloscope, opens the generator and
 * drives a Balayage over log-spaced frequencies, using either the Bode measurement or the
 * multimeter to record each point. The console views send progress to standard error and each
 * recorded point to standard output, and during the event pump they turn a Ctrl+C into a stop of
 * the sweep. Afterwards the graph is sorted, built into a page, and written to the file, sent to
 * Korvalis, or both. The exit code is 0 only when the whole sweep was measured and every output
 * succeeded.
 */
#include "shell/clibalayage.h"
#include "instrument/commandecli.h"

#include "instrument/argumentscli.h"

#include "bode/balayagebode.h"
#include "bode/graphebode.h"
#include "bode/reglagesbode.h"
#include "export/formedde.h"
#include "export/page.h"
#include "export/sauvegarde.h"
#include "generator/balayage.h"
#include "generator/generateur.h"
#include "instrument/recherchepilotes.h"
#include "instrument/session.h"
#include "link/dossiers.h"
#include "link/parsenumber.h"
#include "measure/unites.h"
#include "multimeter/balayagemult.h"
#include "multimeter/cycle.h"
#include "multimeter/transfertmult.h"
#include "multimeter/voiesmult.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <csignal>
#include <cmath>
#include <functional>
#include <unistd.h>

namespace {

// Set only by the SIGINT handler and read in TVueConsole::pompe. The volatile sig_atomic_t type
// makes the write from the handler well defined. It is cleared to 0 just before each sweep.
volatile std::sig_atomic_t interruption = 0;
// C linkage, as std::signal expects. The handler only raises the flag, and the sweep is stopped
// later, at the next pump, outside the handler.
extern "C" void surInterruption(int) { interruption = 1; }

// Writes the usage text to the error stream. It is flushed at once so the help appears even if the
// program ends right after.
void aide(QTextStream &err)
{
    err << QStringLiteral(
        "Utilisation : ondivar-cli balayage --generateur RESSOURCE --de F1 --a F2 [options]\n"
        "             (-o FICHIER | --korvalis load|add|plus)\n"
        "\n"
        "Cherche l'oscilloscope (comme « detect »), ouvre le générateur programmable et\n"
        "balaie sa fréquence de F1 à F2 : à chaque fréquence, la base de temps est réglée,\n"
        "le circuit se stabilise, puis un point est mesuré et enregistré comme le bouton\n"
        "« Enregistrer » du mode Bode ou du multimètre. Chaque point est écrit sur la sortie\n"
        "standard dès qu'il est enregistré, en quatre colonnes séparées par des tabulations :\n"
        "la fréquence mesurée (celle du tableau), G, la phase et la fréquence réglée sur le\n"
        "générateur ; une barre de progression s'affiche sur la sortie d'erreur quand c'est\n"
        "un terminal.\n"
        "Ctrl+C arrête le balayage après l'échange en cours et garde les points mesurés.\n"
        "\n"
        "Options :\n"
        "  --generateur RESSOURCE  générateur : COMn[:bauds], TCPIP0::hôte::port::SOCKET\n"
        "                          ou USB0::…::INSTR\n"
        "  --dialecte D            auto (par défaut), scpi, rigol, siglent, keysight, feeltech\n"
        "  --de F1                 fréquence de début en hertz (200, 1,5k, \"10 kHz\")\n"
        "  --a F2                  fréquence de fin en hertz (comprise)\n"
        "  --par-decade N          points par décade, de 1 à 1000 (par défaut 10)\n"
        "  --attente MS            attente minimale après chaque changement de fréquence,\n"
        "                          en millisecondes (par défaut 200 ; au moins 3 périodes)\n"
        "  --mode bode|multimetre  mesure de chaque point (par défaut selon l'oscilloscope)\n"
        "  -o FICHIER              écrit les points : .csv tableur CSV, .kvx fichier\n"
        "                          Korvalis, toute autre extension (.txt) tableur ASCII\n"
        "                          séparé par des tabulations ; vérifié avant le balayage\n"
        "  --korvalis load|add|plus  envoie les points à Korvalis : nouveau fichier,\n"
        "                          nouvelle page ou ajout à la page courante\n"
        "  --port N                numéro de la voie série (COMN) de l'oscilloscope\n"
        "  --baud B                vitesse de la voie série pour cette exécution\n"
        "  --trace                 enregistre la trace et le journal de la voie série\n"
        "  --help                  cette aide\n"
        "\n"
        "Code de sortie : 0 quand tout le balayage est mesuré et écrit (ou envoyé), 1 en\n"
        "cas d'échec, d'arrêt ou de point non mesuré (les points mesurés sont écrits quand\n"
        "même, les fréquences manquantes nommées sur la sortie d'erreur ; un fichier FICHIER\n"
        "déjà présent est alors gardé et les points vont dans FICHIER-incomplet), 2 pour\n"
        "une option incorrecte.\n");
    err.flush();
}

enum class TModeBalayage { Auto, Bode, Multimetre };

// Everything the options set. The sweep parameters in p are passed straight to FrequencesBalayage
// and Balayage::execute.
struct TOptionsBalayage {
    QString generateur;
    TDialecteGenerateur dialecte = TDialecteGenerateur::Auto;
    TParametresBalayage p;
    // Record whether --de and --a were given, because the frequencies themselves have no "unset"
    // value to test.
    bool de = false, a = false;
    TModeBalayage mode = TModeBalayage::Auto;
    QString fichier;
    bool korvalis = false;
    // The Korvalis choice read by choixKorvalis. It later feeds OrdrePourChoix and the page's
    // infos.
    int choix = 0;
    int port = 0;
    int baud = 0;
    bool trace = false;
};

// 0 when the options are good, otherwise the exit code (help: -1).
int litOptions(const QStringList &args, TOptionsBalayage &o, QTextStream &err)
{
    // Walks the arguments one option at a time: nom() is the current option and valeur(v) reads
    // its value into v.
    TArgumentsCli arg(args, QStringLiteral("balayage"), err);
    while (arg.suivant()) {
        const QString &a = arg.nom();
        QString v;
        auto valeur = [&]() { return arg.valeur(v); };
        // Reads text such as "1,5k" or "10 kHz" through LitFrequenceSaisie. It rejects NaN,
        // infinities, zero and negatives, so the logarithmic spacing never sees a frequency of 0
        // or below.
        auto frequence = [&](double &f) {
            if (!valeur())
                return false;
            f = LitFrequenceSaisie(v);
            return std::isfinite(f) && f > 0;
        };
        int code = 0;
        // Takes the options shared with the other commands (--port, --baud, --trace). It returns
        // true when it consumed the option, and a nonzero code then means that option was wrong.
        if (arg.commune(o.port, o.baud, o.trace, code)) {
            if (code != 0)
                return code;
        } else if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            aide(err);
            // -1 tells cliBalayage that help was shown, and it turns this into exit code 0.
            return -1;
        } else if (a == QLatin1String("--generateur")) {
            if (!valeur() || v.trimmed().isEmpty())
                return arg.erreur(QStringLiteral("--generateur attend la ressource du générateur (COM3, TCPIP0::hôte::port::SOCKET…)"));
            o.generateur = v.trimmed();
        } else if (a == QLatin1String("--dialecte")) {
            if (!valeur() || !LitDialecte(v.trimmed().toLower(), o.dialecte))
                return arg.erreur(QStringLiteral("--dialecte attend auto, scpi, rigol, siglent, keysight ou feeltech"));
        } else if (a == QLatin1String("--de")) {
            if (!frequence(o.p.debut))
                return arg.erreur(QStringLiteral("--de attend une fréquence positive en hertz"));
            o.de = true;
        } else if (a == QLatin1String("--a")) {
            if (!frequence(o.p.fin))
                return arg.erreur(QStringLiteral("--a attend une fréquence positive en hertz"));
            o.a = true;
        } else if (a == QLatin1String("--par-decade")) {
            if (!valeur() || !LitEntierCli(v, o.p.parDecade, 1, 1000))
                return arg.erreur(QStringLiteral("--par-decade attend un nombre de points de 1 à 1000"));
        } else if (a == QLatin1String("--attente")) {
            if (!valeur() || !LitEntierCli(v, o.p.attenteMinMs, 0, 3600000))
                return arg.erreur(QStringLiteral("--attente attend une durée en millisecondes (0 à 3600000)"));
        } else if (a == QLatin1String("--mode")) {
            if (!valeur())
                return arg.erreur(QStringLiteral("L'option --mode demande une valeur."));
            const QString m = v.trimmed().toLower();
            if (m == QLatin1String("bode"))
                o.mode = TModeBalayage::Bode;
            else if (m == QLatin1String("multimetre") || m == QStringLiteral("multimètre"))
                o.mode = TModeBalayage::Multimetre;
            else
                return arg.erreur(QStringLiteral("--mode attend bode ou multimetre, pas « ") + v + QStringLiteral(" »"));
        } else if (a == QLatin1String("-o") || a == QLatin1String("--sortie")) {
            // Only an empty or blank name is refused here. Folder and rights are checked later, in
            // cliBalayage, before any instrument is touched.
            if (!valeur() || v.trimmed().isEmpty())
                return arg.erreur(QStringLiteral("-o attend un nom de fichier"));
            o.fichier = v;
        } else if (a == QLatin1String("--korvalis")) {
            if (const int code = arg.choixKorvalis(o.choix); code != 0)
                return code;
            o.korvalis = true;
        } else {
            return arg.erreur(QStringLiteral("Option inconnue : ") + arg.texte());
        }
    }
    // The required options are checked after the loop, so options may come in any order and a
    // repeated one keeps its last value.
    if (o.generateur.isEmpty())
        return arg.erreur(QStringLiteral("--generateur est obligatoire"));
    if (!o.de || !o.a)
        return arg.erreur(QStringLiteral("--de et --a sont obligatoires"));
    if (o.fichier.isEmpty() && !o.korvalis)
        return arg.erreur(QStringLiteral("-o FICHIER ou --korvalis est obligatoire"));
    // Forced on: this command always sweeps by points per decade, and no option offers a linear
    // sweep.
    o.p.logarithmique = true;
    QString e;
    // Builds the frequency list only to validate it. An empty list means the parameters give no
    // sweep, and the text in e is reported as an option error.
    if (FrequencesBalayage(o.p, e).empty())
        return arg.erreur(e);
    return 0;
}

// Each point on standard output as it comes, the progress bar on a terminal, Ctrl+C as Stop.
class TVueConsole : public IVueBalayage {
public:
    // Decided once: the progress bar is drawn only when standard error is a terminal, so
    // redirected logs get no carriage-return lines.
    TVueConsole(QTextStream &out, QTextStream &err) : out_(out), err_(err), terminal_(isatty(STDERR_FILENO) == 1) {}
    void progression(int k, int n, double f) override
    {
        if (!terminal_)
            return;
        constexpr int largeur = 30;
        // Counts the points already finished before point k. For example, with n = 10, point 1
        // draws no '#' and point 6 draws (6-1)*30/10 = 15. The trailing spaces wipe the end of a
        // longer previous line.
        const int plein = n > 0 ? (k - 1) * largeur / n : 0;
        err_ << '\r' << '[' << QString(plein, QLatin1Char('#')) << QString(largeur - plein, QLatin1Char('.')) << "] "
             << QStringLiteral("point %1/%2 à %3").arg(k).arg(n).arg(FormatPrefixed(f, QStringLiteral("Hz")))
             << QStringLiteral("    ");
        err_.flush();
        // Marks an unfinished bar line, so the next point or message clears it first instead of
        // writing after it.
        enLigne_ = true;
    }
    // The frequency recorded in the table for point f: the measured one, as the file holds it.
    void point(int, double f, double gain, double phase) override
    {
        // The bar is on standard error and the point on standard output; on one terminal they
        // would share a line without this clearing.
        finLigne();
        // cliBalayage sets frequenceEnregistree for the chosen mode; without it the first column
        // is NaN. The fourth column, f, is the frequency set on the generator.
        const double mesuree = frequenceEnregistree ? frequenceEnregistree() : NaN();
        out_ << FormatNumber(mesuree) << '\t' << FormatNumber(gain) << '\t' << FormatNumber(phase) << '\t'
             << FormatNumber(f) << '\n';
        out_.flush();
    }
    void etat(const QString &texte) override
    {
        finLigne();
        err_ << texte << Qt::endl;
    }
    // Called by the sweep and, through the Bode and multimeter views, by the measurements while
    // they wait. It keeps Qt events flowing and turns a pending Ctrl+C into Balayage::arrete.
    void pompe() override
    {
        QCoreApplication::processEvents();
        if (interruption && balayage)
            balayage->arrete();
    }
    void finLigne()
    {
        if (enLigne_) {
            // 72 spaces overwrite the bar line, and the final '\r' puts the cursor back at column
            // 0 for the next text.
            err_ << '\r' << QString(72, QLatin1Char(' ')) << '\r';
            err_.flush();
            enLigne_ = false;
        }
    }
    // Set by cliBalayage just before execute. While it is null, a Ctrl+C is not acted on.
    Balayage *balayage = nullptr;
    // The abscissa of the point just recorded (NaN when the record action kept none).
    std::function<double()> frequenceEnregistree;

private:
    QTextStream &out_;
    QTextStream &err_;
    bool terminal_;
    bool enLigne_ = false;
};

// The Bode measurement's messages on standard error.
class TVueBodeConsole : public IVueBode {
public:
    // Overrides only pompe, so the waits inside the Bode measurement still process events and
    // notice Ctrl+C.
    explicit TVueBodeConsole(TVueConsole &v) : v_(v) {}
    void pompe() override { v_.pompe(); }

private:
    TVueConsole &v_;
};

// Multimeter messages go straight to standard error, and its waits go through the shared pump so
// Ctrl+C also stops a multimeter sweep.
class TVueMultConsole : public IVueMultimetre {
public:
    TVueMultConsole(TVueConsole &v, QTextStream &err) : v_(v), err_(err) {}
    void message(const QString &t) override { err_ << t << Qt::endl; }
    void pompe() override { v_.pompe(); }

private:
    TVueConsole &v_;
    QTextStream &err_;
};

} // namespace

int cliBalayage(const QStringList &args, QTextStream &out, QTextStream &err)
{
    TOptionsBalayage o;
    const int rc = litOptions(args, o, err);
    if (rc != 0)
        return rc < 0 ? 0 : rc;
    // A file that could not be written is found now, not after the sweep: its folder, its
    // rights and the room for every point (a row is under 80 bytes in every form).
    if (!o.fichier.isEmpty()) {
        QString e;
        // The list was already checked in litOptions, so e is not needed here. For example, 100 Hz
        // to 10 kHz at 10 per decade gives 21 points, so 1024 + 80*21 = 2704 bytes of room are
        // asked for.
        const qint64 lignes = qint64(FrequencesBalayage(o.p, e).size());
        if (const QString refus = VerifieEcriture(o.fichier, 1024 + 80 * lignes); !refus.isEmpty()) {
            err << refus << QStringLiteral(" Le balayage n'est pas lancé.") << Qt::endl;
            return 1;
        }
    }

    // Holds the instrument session. Every return from here on goes through fin(code), so the
    // command is closed through commande whatever happens.
    TCommandeCli commande(out, err);
    TSessionInstrument &session = commande.session;
    auto fin = [&](int code) { return commande.fin(code); };
    if (!commande.detecte(o.port, o.baud, o.trace))
        return fin(1);
    // Decided from the globals constructeur and modeleGDS.
    const bool modeBode = ModeBode(constructeur, modeleGDS);
    if (o.mode == TModeBalayage::Auto)
        o.mode = modeBode ? TModeBalayage::Bode : TModeBalayage::Multimetre;
    // A --mode that disagrees with what this oscilloscope offers ends the run instead of measuring
    // the other way.
    if ((o.mode == TModeBalayage::Bode) != modeBode) {
        err << session.IdentiteScope << QStringLiteral(" (") << NomConstructeur(constructeur)
            << (modeBode ? QStringLiteral(") offre le mode Bode au lieu du multimètre.")
                         : QStringLiteral(") passe par le multimètre, pas par le mode Bode."))
            << Qt::endl;
        return fin(1);
    }

    TGenerateur generateur;
    TReglageGenerateur reglage;
    reglage.dialecte = o.dialecte;
    QString e;
    // On failure, e holds the reason, which is printed before exit code 1.
    if (!generateur.ouvre(o.generateur, reglage, e)) {
        err << e << Qt::endl;
        return fin(1);
    }
    err << QStringLiteral("Générateur ") << NomDialecte(generateur.dialecte()) << QStringLiteral(" sur ")
        << generateur.ressource() << Qt::endl;

    TVueConsole vue(out, err);
    TGenerateurBalayage g(generateur);
    TOscilloBalayage oscillo(constructeur, &session.echange, session.rigol());

    // The graph of the mode, with the window's settings.
    Tgraphe grapheBode;
    TReglagesBode r;
    TVueBodeConsole vueBode(vue);
    TMesureBode mesureBode(session.echange, &vueBode);
    TVueMultConsole vueMult(vue, err);
    TInstrumentMesure instrument(&session.echange, session.rigol());
    TMultimetre multimetre(instrument, &vueMult);
    std::unique_ptr<IPointBalayage> point;
    if (o.mode == TModeBalayage::Bode) {
        InitGrapheBode(grapheBode);
        ChargeReglagesBode(FichierReglagesBode(), r);
        Tvoie &f = grapheBode.voie[VoieFrequence], &gn = grapheBode.voie[VoieGain], &ph = grapheBode.voie[VoiePhase];
        f.maxi = r.maxiF;
        f.mini = r.miniF;
        gn.maxi = r.maxiGain;
        gn.mini = r.miniGain;
        gn.AxedB = r.logY;
        angleEnDegre = r.degre;
        UnitePhase(grapheBode);
        ph.maxi = r.maxiPhase;
        ph.mini = r.miniPhase;
        point = std::make_unique<TPointBalayageBode>(mesureBode, grapheBode, &vueBode);
        // vus remembers the point count seen last time, and a new point is the graph's last entry.
        // For example, after 3 points vus is 3: if the next record adds none, NbrePoints stays 3
        // and NaN is returned; if it reaches 4, valeur[3] is returned.
        vue.frequenceEnregistree = [&grapheBode, vus = 0]() mutable {
            if (grapheBode.NbrePoints <= vus)
                return NaN();   // the record action kept nothing
            vus = grapheBode.NbrePoints;
            return grapheBode.voie[VoieFrequence].valeur[size_t(vus - 1)];
        };
        // The session mode is set for the sweep and put back to mNone once execute returns.
        session.SetMode(mMultSefram);
    } else {
        InitVoies(multimetre.Graphe);
        // A channel the maker cannot measure (the serial Rigol's phase) is left out, as the
        // window and the multimetre command do, so the points keep the others.
        multimetre.EcarteVoiesNonMesurables();
        multimetre.MesureCB = false;
        point = std::make_unique<TPointBalayageMult>(multimetre, &vueMult);
        // Same logic as the Bode branch, reading the multimeter graph's abscissa channel.
        vue.frequenceEnregistree = [&multimetre, vus = 0]() mutable {
            const Tgraphe &g = multimetre.Graphe;
            if (g.NbrePoints <= vus)
                return NaN();   // the record action kept nothing
            vus = g.NbrePoints;
            return g.voie[VoieAbscisse].valeur[size_t(vus - 1)];
        };
        session.SetMode(mMult);
        multimetre.VerifieSondes();
    }

    // Joins the generator, the oscilloscope, the point recorder and the console view. The pointer
    // in vue.balayage lets Ctrl+C reach this sweep.
    Balayage b(g, oscillo, *point, &vue);
    vue.balayage = &b;
    // The flag is cleared and the handler installed only for the sweep. The previous handler is
    // restored afterwards, or the default one if installing failed (SIG_ERR).
    interruption = 0;
    auto ancien = std::signal(SIGINT, surInterruption);
    const TResultatBalayage res = b.execute(o.p);
    std::signal(SIGINT, ancien == SIG_ERR ? SIG_DFL : ancien);
    // Clears any bar left on the terminal before the final messages.
    vue.finLigne();
    session.SetMode(mNone);
    // 0 only for the whole sweep: a point left out is named and fails the run.
    int code = res.complet() ? 0 : 1;
    if (!res.ignorees.isEmpty()) {
        QStringList fs;
        for (double f : std::as_const(res.ignorees))
            fs << FormatPrefixed(f, QStringLiteral("Hz"));
        // %2 gives the plural ending twice. For example, 2 of 21 missing prints "2 points sur 21
        // non mesurés".
        err << QStringLiteral("Balayage incomplet : %1 point%2 sur %3 non mesuré%2 (")
                   .arg(res.ignorees.size())
                   .arg(res.ignorees.size() > 1 ? QStringLiteral("s") : QString())
                   .arg(res.frequences)
            << fs.join(QStringLiteral(", ")) << QStringLiteral(").") << Qt::endl;
    }
    // With no point at all, nothing is written or sent, so an existing file stays as it was.
    if (res.points < 1) {
        err << QStringLiteral("Aucun point enregistré : rien n'est écrit.") << Qt::endl;
        return fin(1);
    }

    TInfosPage infos;
    infos.choix = o.choix;
    infos.identification = session.IdentiteScope;
    TPage page;
    QString texteKorvalis;
    Tenvoi ordre = OrdrePourChoix(o.choix);
    if (o.mode == TModeBalayage::Bode) {
        // The graph is sorted before the page is built from it.
        grapheBode.tri();
        infos.parametre.nom = r.nomConstante;
        infos.parametre.unite = r.uniteConstante;
        page = PageTransfertBode(VoiesBode(grapheBode), grapheBode.NbrePoints, grapheBode.voie[VoieGain].AxedB, infos);
        if (o.korvalis)
            texteKorvalis = TexteKorvalisBode(grapheBode, infos, CheminProgramme());
    } else {
        multimetre.Graphe.tri();
        page = PageMultimetre(multimetre.Graphe, false, infos);
        if (o.korvalis) {
            // The multimeter transfer brings its own order, replacing the one derived from choix.
            const TTransfertMultimetre t = PrepareTransfertMultimetre(multimetre.Graphe, false, infos);
            texteKorvalis = t.texte;
            ordre = t.ordre;
        }
    }
    if (!o.fichier.isEmpty()) {
        // An incomplete sweep never costs the user an earlier file of that name: its points go
        // beside it.
        QString fichier = o.fichier;
        // For example, an existing "mesure.csv" with an incomplete sweep leads to
        // "mesure-incomplet.csv" in the same folder. completeBaseName keeps "a.b" from "a.b.csv",
        // and a name without a suffix gets no dot.
        if (!res.complet() && QFileInfo(o.fichier).isFile()) {
            const QFileInfo i(o.fichier);
            fichier = i.dir().filePath(i.completeBaseName() + QStringLiteral("-incomplet")
                                       + (i.suffix().isEmpty() ? QString() : QLatin1Char('.') + i.suffix()));
            err << QStringLiteral("Le fichier « ") << o.fichier
                << QStringLiteral(" » déjà présent est gardé tel quel : les points du balayage incomplet vont dans « ")
                << fichier << QStringLiteral(" ».") << Qt::endl;
        }
        // The form follows the extension of the name actually written (.csv, .kvx, otherwise
        // tab-separated text), so the "-incomplet" name keeps the chosen form.
        const TForme forme = FormeParExtension(fichier, TCheminSauvegarde::Oscillo);
        const TResultatSauvegarde s = EcritPage(fichier, page, forme, session.IdentiteScope);
        if (!s.ok) {
            err << s.message << Qt::endl;
            // A failed write makes the exit code 1 even when the sweep was complete; the Korvalis
            // send is still tried.
            code = 1;
        } else {
            err << res.points << (res.points > 1 ? QStringLiteral(" points écrits dans ") : QStringLiteral(" point écrit dans "))
                << fichier << Qt::endl;
        }
    }
    if (o.korvalis) {
        // The folders are built only when DossierAnalyse is still empty, before the link to
        // Korvalis is used.
        if (DossierAnalyse.isEmpty())
            ConstruitDossiers();
        TFormDDE dde(false);
        // Any result other than Envoye fails the run.
        if (dde.Execute(ordre, texteKorvalis) == TResultatEnvoi::Envoye)
            err << QStringLiteral("Points envoyés à Korvalis.") << Qt::endl;
        else
            code = 1;
    }
    return fin(code);
}
