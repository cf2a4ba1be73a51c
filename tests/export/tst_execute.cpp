// Execute and "ondivar-cli send" against the Korvalis stand-in (sim/korvalis).
#include "export/clisend.h"
#include "export/formedde.h"
#include "export/lien.h"
#include "link/dossiers.h"
#include "measure/unites.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

// Records every message text in `messages` so tests can compare them. `confirm` answers false, so
// any confirmation the code under test asks for is declined.
class TDialogueNote : public IDialogue {
public:
    bool confirm(const QString &m) override { messages << m; return false; }
    void inform(const QString &m) override { messages << m; }
    QStringList messages;
};

// The system's launcher, counted.
class TLanceurCompte : public ILanceur {
public:
    // counts the processes really started
    bool ouvre(const QString &c) override { const bool ok = systeme.ouvre(c); ouvertures += ok; return ok; }
    // `lance` mirrors `ouvre`: only launches that report success are counted. `arreteStubs` adds
    // both counters to know how many Korvalis processes must have written a pid.
    bool lance(const QString &c) override { const bool ok = systeme.lance(c); lancements += ok; return ok; }
    int ouvertures = 0;
    int lancements = 0;
    // The real launcher every call is forwarded to, so the counted processes actually start.
    TLanceurSysteme systeme;
};

// A process that is gone (or only a zombie nobody reaps).
bool disparu(qint64 pid)
{
    // Signal 0 sends nothing and only tests whether the pid can be signalled. Any failure is taken
    // as the process being gone.
    if (::kill(pid_t(pid), 0) != 0)
        return true;
    // The process can vanish between the two checks, so a stat file that cannot be opened also
    // counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray s = stat.readAll();
    // The command name in parentheses may itself hold spaces or ')', so the search starts from the
    // last ')'. The state letter sits two characters after it. For "123 (sh) Z 1 …", p is 7 and
    // mid(9, 1) is "Z".
    const qsizetype p = s.lastIndexOf(')');
    return p > 0 && s.mid(p + 2, 1) == "Z";
}

// One transfer text with the characters that matter: "£", "…", tabs, CR LF.
const QString page = QStringLiteral("/opt/ondivar\r\nAcquisition par HP\r\nEssai \u00A3 \u2026\r\nt\tVA\r\ns\tV\r\n"
                                    "temps\tTension\r\n0.00000E+0\t1.00000E+0\r\n");

} // namespace

// `init` gives each slot an empty recordings folder and a plain launcher script. `cleanup` stops
// every Korvalis process started during the slot and removes the semaphore, so the next slot
// begins with Korvalis absent.
class TestExecute : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    // Runs once after all slots; `DossierLien` depends on the suffix set in `initTestCase`.
    void cleanupTestCase() { QDir(DossierLien()).removeRecursively(); }
    void init();
    void cleanup();
    void enMarche();
    void lanceParLeBureau();
    void demarrageLent();
    void nouveauDemarrageSansEcraser();
    void conversationRefusee();
    void commandeRefusee();
    void fermeEntreDeuxEnvois();
    void cliEnvoie();
    void cliErreurs_data();
    void cliErreurs();
    void cliKorvalisIntrouvable();

private:
    void ecritLanceur(const QString &options);
    void demarreStub(const QString &options = QString());
    void arreteStubs();
    QStringList journal() const;
    QByteArray enregistre(const QString &nom) const;
    std::unique_ptr<TFormDDE> formeDDE();

    // Holds the settings file, the launcher script and the recordings folder; it is removed when
    // the test object goes.
    QTemporaryDir tmp;
    QString dossier;     // what the stand-in records
    QString lanceur;     // the script the Korvalis settings name
    // The process `demarreStub` starts itself, outside `compte`, so the launch counters stay at
    // zero. It is null when no such process runs.
    QProcess *direct = nullptr;
    TDialogueNote note;
    TLanceurCompte compte;
    // Each delay, in ms, that `TFormDDE` asks for through its `attente` hook, in order.
    QList<int> attentes;
    int deja = 0;   // launches of this test already stopped
};

void TestExecute::initTestCase()
{
    // The process id makes the suffix differ between runs of this test, and `cleanupTestCase`
    // removes the folder named from it.
    qputenv("ONDIVAR_LIEN_SUFFIXE", QByteArray("-tst-execute-") + QByteArray::number(QCoreApplication::applicationPid()));
    dossier = tmp.filePath(QStringLiteral("enregistrements"));
    lanceur = tmp.filePath(QStringLiteral("korvalis.sh"));
    // The settings file names the launcher script under Korvalis/Path; `enMarche` checks that
    // `CheminKorvalis` returns that path. `sync` writes the file before the environment points at
    // it.
    const QString ini = tmp.filePath(QStringLiteral("Korvalis.ini"));
    QSettings r(ini, QSettings::IniFormat);
    r.setValue(QStringLiteral("Korvalis/Path"), lanceur);
    r.sync();
    qputenv("ONDIVAR_KORVALIS_INI", ini.toLocal8Bit());
    // Points to a folder inside `tmp` that nothing creates, which `cliKorvalisIntrouvable` relies
    // on.
    DossierAnalyse = tmp.filePath(QStringLiteral("programmes/Quintare/Korvalis/"));
}

void TestExecute::init()
{
    // Emptying the folder makes the record numbering start again at 001 and clears the pids file
    // and journal of the previous slot.
    QDir(dossier).removeRecursively();
    QDir().mkpath(dossier);
    // Removes the previous slot's linked clipboard file, so `LitPressePapiersLien` can only return
    // this slot's text.
    QFile::remove(CheminPressePapiersLien());
    // A previous slot may have left options such as --lent in the script.
    ecritLanceur(QString());
    note.messages.clear();
    setDialogue(&note);
    compte.ouvertures = compte.lancements = 0;
    deja = 0;
    attentes.clear();
}

void TestExecute::cleanup()
{
    // The dialogue is unset first; then the processes are stopped, then the semaphore is removed
    // in case a killed process left it behind.
    setDialogue(nullptr);
    arreteStubs();
    SupprimeSemaphore(ServiceKorvalis());
}

void TestExecute::ecritLanceur(const QString &options)
{
    QFile f(lanceur);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // `exec` makes the launched pid the program's own pid, the one written to the pids file. The
    // options stay unquoted so that several of them split into separate words, as
    // `commandeRefusee` passes two. "$@" forwards whatever the caller adds.
    f.write(QStringLiteral("#!/bin/sh\nexec '%1' --dossier '%2' --duree 60 %3 \"$@\"\n")
                .arg(QStringLiteral(KORVALIS_STUB), dossier, options)
                .toLocal8Bit());
    f.close();
    // Owner-only read, write and execute, enough for the launcher to run the script.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestExecute::demarreStub(const QString &options)
{
    ecritLanceur(options);
    direct = new QProcess(this);
    direct->start(lanceur, {});
    QVERIFY(direct->waitForStarted(5000));
    // Waits up to 10 s for the process to log "pret" before checking that its semaphore exists.
    QVERIFY(QTest::qWaitFor([this] { return journal().contains(QStringLiteral("pret")); }, 10000));
    QVERIFY(SemaphoreExiste(ServiceKorvalis()));
}

void TestExecute::arreteStubs()
{
    // every stand-in started (here or by Execute) writes its pid first: wait for all of them
    const int attendus = (direct ? 1 : 0) + compte.ouvertures + compte.lancements - deja;
    QList<qint64> pids;
    // Re-reads the whole file on each poll; lines that do not parse to a positive number are
    // skipped.
    auto litPids = [&] {
        pids.clear();
        QFile f(dossier + QStringLiteral("/pids"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray &l : f.readAll().split('\n'))
                if (l.toLongLong() > 0)
                    pids << l.toLongLong();
        return pids.size() >= attendus;
    };
    QVERIFY(QTest::qWaitFor(litPids, 10000));
    // Only launches made through `compte` are carried into `deja`. After a slot removes the pids
    // file and triggers a new launch, the next call then waits only for the new pid. In
    // `fermeEntreDeuxEnvois`, the first call waits for 1 (direct) and adds 0; cleanup later waits
    // for 0 + 1 − 0 = 1.
    deja += pids.size() - (direct ? 1 : 0);
    for (const qint64 pid : pids)
        ::kill(pid_t(pid), SIGTERM);
    if (direct) {
        // Waiting on `direct` reaps it. Processes started through `compte` have no such wait here,
        // which is why `disparu` also accepts a zombie.
        direct->waitForFinished(5000);
        delete direct;
        direct = nullptr;
    }
    for (const qint64 pid : pids)
        QVERIFY(QTest::qWaitFor([pid] { return disparu(pid); }, 5000));
}

QStringList TestExecute::journal() const
{
    QFile f(dossier + QStringLiteral("/journal.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // `SkipEmptyParts` drops the empty piece after the final newline.
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray TestExecute::enregistre(const QString &nom) const
{
    QFile f(dossier + QLatin1Char('/') + nom);
    // The marker lets a comparison assert that a record file was never written.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

std::unique_ptr<TFormDDE> TestExecute::formeDDE()
{
    auto d = std::make_unique<TFormDDE>(false);
    d->setLanceur(&compte);
    // Each requested delay is recorded and still slept, so a retry gives the process real time to
    // come up.
    d->attente = [this](int ms) { attentes << ms; QThread::msleep(ulong(ms)); };
    return d;
}

void TestExecute::enMarche()
{
    demarreStub();
    auto dde = formeDDE();
    QCOMPARE(dde->CheminKorvalis(), lanceur);
    const Tenvoi ordres[] = {eLoad, eAdd, ePlus, eAddCol};
    // Each order is sent with its macro appended to the page; every one must come back `Envoye`.
    for (const Tenvoi o : ordres)
        QCOMPARE(dde->Execute(o, page + MacroEnvoi(o)), TResultatEnvoi::Envoye);
    // Korvalis is already running, so nothing may be launched and nothing awaited.
    QCOMPARE(compte.ouvertures + compte.lancements, 0);
    QVERIFY(attentes.isEmpty());
    QVERIFY(note.messages.isEmpty());
    for (int i = 0; i < 4; ++i) {
        // Zero-padded to three digits: i = 0 gives "001".
        const QString n = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        // The macro file must hold the macro alone as Latin-1 bytes, while the clipboard file
        // holds page plus macro as UTF-8.
        QCOMPARE(enregistre(QStringLiteral("macro-") + n + QStringLiteral(".txt")), MacroEnvoi(ordres[i]).toLatin1());
        QCOMPARE(enregistre(QStringLiteral("presse-papiers-") + n + QStringLiteral(".txt")),
                 (page + MacroEnvoi(ordres[i])).toUtf8());
    }
    // one conversation per transfer, one macro each, closed every time
    const QStringList une = {QStringLiteral("conversation ServeurDDE"), QStringLiteral("avis ServeurItem"),
                             QStringLiteral("macro CLIP|LOAD"), QStringLiteral("fin conversation")};
    // The process writes its journal on its own time after `Execute` returns, so this waits until
    // all four conversations are closed.
    QTRY_COMPARE(journal().count(QStringLiteral("fin conversation")), 4);
    // The journal's first line is skipped; the next four are one whole conversation in order.
    QCOMPARE(journal().mid(1, 4), une);
    QCOMPARE(journal().count(QStringLiteral("conversation ServeurDDE")), 4);
    // The clipboard keeps the text of the last order sent.
    QCOMPARE(QGuiApplication::clipboard()->text(), page + MacroEnvoi(eAddCol));
}

void TestExecute::lanceParLeBureau()
{
    // Precondition: no semaphore, so Korvalis is absent when the transfer starts.
    QVERIFY(!SemaphoreExiste(ServiceKorvalis()));
    auto dde = formeDDE();
    QCOMPARE(dde->Execute(eLoad, page), TResultatEnvoi::Envoye);
    // A single desktop open followed by one 2000 ms wait brings Korvalis up.
    QCOMPARE(compte.ouvertures, 1);
    QCOMPARE(compte.lancements, 0);
    QCOMPARE(attentes, QList<int>{2000});
    QCOMPARE(enregistre(QStringLiteral("macro-001.txt")), QByteArray("CLIP|LOAD"));
    QCOMPARE(enregistre(QStringLiteral("presse-papiers-001.txt")), page.toUtf8());
}

void TestExecute::demarrageLent()
{
    ecritLanceur(QStringLiteral("--lent"));
    auto dde = formeDDE();
    QCOMPARE(dde->Execute(ePlus, page), TResultatEnvoi::Envoye);
    // the desktop launch and its wait, the connection's own launch, the second attempt
    QCOMPARE(compte.ouvertures, 1);
    QCOMPARE(compte.lancements, 1);
    // One 2000 ms wait after each launch before the connection is tried again.
    QCOMPARE(attentes, (QList<int>{2000, 2000}));
    QCOMPARE(enregistre(QStringLiteral("macro-001.txt")), QByteArray("CLIP|PLUS"));
    QVERIFY(note.messages.isEmpty());
}

// A second run of the stand-in over the records of a first one goes on after the highest
// number present, gaps and stray names included, and leaves every earlier page as it was.
void TestExecute::nouveauDemarrageSansEcraser()
{
    // The first run records page 001; its pid is then stopped and its pids file removed, so
    // cleanup counts only the second run's pid.
    demarreStub();
    QCOMPARE(formeDDE()->Execute(eLoad, page), TResultatEnvoi::Envoye);
    arreteStubs();
    QFile::remove(dossier + QStringLiteral("/pids"));
    // The highest decimal number present is 010, so the next pages must be 011 and 012. The "abc"
    // and "0x7f" names carry no decimal number.
    const QList<QPair<QString, QByteArray>> plantes = {{QStringLiteral("presse-papiers-009.txt"), "page 9"},
                                                       {QStringLiteral("macro-010.txt"), "CLIP|ADD"},
                                                       {QStringLiteral("presse-papiers-abc.txt"), "autre"},
                                                       {QStringLiteral("macro-0x7f.txt"), "autre"}};
    for (const auto &[nom, octets] : plantes) {
        QFile f(dossier + QLatin1Char('/') + nom);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(octets);
    }
    // The second run is started by the transfer that finds Korvalis absent.
    const QString seconde = QStringLiteral("seconde page\r\n");
    QCOMPARE(formeDDE()->Execute(eAdd, seconde), TResultatEnvoi::Envoye);
    QCOMPARE(formeDDE()->Execute(ePlus, seconde), TResultatEnvoi::Envoye);
    QCOMPARE(compte.ouvertures, 1);
    // One "pret" per run of the Korvalis process.
    QCOMPARE(journal().count(QStringLiteral("pret")), 2);
    QCOMPARE(enregistre(QStringLiteral("presse-papiers-001.txt")), page.toUtf8());
    QCOMPARE(enregistre(QStringLiteral("macro-001.txt")), QByteArray("CLIP|LOAD"));
    for (const auto &[nom, octets] : plantes)
        QCOMPARE(enregistre(nom), octets);
    // Numbering does not fill the gap left between 001 and 009.
    QCOMPARE(enregistre(QStringLiteral("presse-papiers-002.txt")), QByteArray("<absent>"));
    QCOMPARE(enregistre(QStringLiteral("presse-papiers-011.txt")), seconde.toUtf8());
    QCOMPARE(enregistre(QStringLiteral("macro-011.txt")), QByteArray("CLIP|ADD"));
    QCOMPARE(enregistre(QStringLiteral("presse-papiers-012.txt")), seconde.toUtf8());
    QCOMPARE(enregistre(QStringLiteral("macro-012.txt")), QByteArray("CLIP|PLUS"));
}

void TestExecute::conversationRefusee()
{
    demarreStub(QStringLiteral("--refuse-conversation"));
    auto dde = formeDDE();
    // Korvalis runs but refuses every conversation, so the transfer ends as `ImpossibleDeLancer`
    // with one message.
    QCOMPARE(dde->Execute(eLoad, page), TResultatEnvoi::ImpossibleDeLancer);
    QCOMPARE(note.messages, QStringList{QStringLiteral("Impossible de lancer Korvalis")});
    QCOMPARE(compte.ouvertures, 0);   // running: no desktop launch
    QCOMPARE(compte.lancements, 2);   // one plain launch per attempt
    // A single 2000 ms wait separates the two attempts.
    QCOMPARE(attentes, QList<int>{2000});
    QCOMPARE(enregistre(QStringLiteral("macro-001.txt")), QByteArray("<absent>"));
    // the clipboard keeps the text for a paste by hand
    QCOMPARE(QGuiApplication::clipboard()->text(), page);
    // The same text also goes to the linked clipboard file, as UTF-8.
    QCOMPARE(LitPressePapiersLien(), page.toUtf8());
}

void TestExecute::commandeRefusee()
{
    // Both the command and the advise request are refused.
    demarreStub(QStringLiteral("--refuse-commande --refuse-avis"));
    auto dde = formeDDE();
    QCOMPARE(dde->Execute(eAdd, page), TResultatEnvoi::TransfertNonExecute);
    QCOMPARE(note.messages, QStringList{QStringLiteral("Transfert non exécuté")});
    // Waits because the journal is written asynchronously.
    QTRY_VERIFY(journal().contains(QStringLiteral("fin conversation")));
    QVERIFY(journal().contains(QStringLiteral("avis refusé ServeurItem")));   // the opening did not fail for it
    QVERIFY(journal().contains(QStringLiteral("commande refusée CLIP|ADD")));
}

void TestExecute::fermeEntreDeuxEnvois()
{
    demarreStub();
    auto dde = formeDDE();
    QCOMPARE(dde->Execute(eLoad, page), TResultatEnvoi::Envoye);
    arreteStubs();
    QVERIFY(!SemaphoreExiste(ServiceKorvalis()));   // the stand-in took its semaphore away
    // Removed so that only the relaunched process's pid is expected at cleanup.
    QFile::remove(dossier + QStringLiteral("/pids"));
    // The same connection object is reused after Korvalis disappeared.
    QCOMPARE(dde->Execute(eAdd, page), TResultatEnvoi::Envoye);
    QCOMPARE(compte.ouvertures, 1);   // found absent, launched again
    // the new run goes on after the first one's page and leaves it alone
    QCOMPARE(enregistre(QStringLiteral("macro-001.txt")), QByteArray("CLIP|LOAD"));
    QCOMPARE(enregistre(QStringLiteral("macro-002.txt")), QByteArray("CLIP|ADD"));
    QCOMPARE(journal().count(QStringLiteral("pret")), 2);
}

void TestExecute::cliEnvoie()
{
    demarreStub();
    const QString fichier = tmp.filePath(QStringLiteral("page.txt"));
    {
        QFile f(fichier);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(page.toUtf8());
    }
    QString sortie, erreurs;
    QTextStream out(&sortie), err(&erreurs);
    // Exit code 0 and nothing on the error stream mean the page was sent.
    QCOMPARE(cliSend({QStringLiteral("--ordre"), QStringLiteral("load"), fichier}, out, err), 0);
    QCOMPARE(erreurs, QString());
    QCOMPARE(enregistre(QStringLiteral("macro-001.txt")), QByteArray("CLIP|LOAD"));
    QCOMPARE(enregistre(QStringLiteral("presse-papiers-001.txt")), page.toUtf8());
    // standard input, Windows-1252 bytes ("£" A3, "…" 85) read as such
    QBuffer entree;
    entree.setData("Essai \xA3 \x85\r\n");
    QVERIFY(entree.open(QIODevice::ReadOnly));
    // The `--ordre=VALUE` form is accepted in upper case, and "-" reads the text from `entree`.
    QCOMPARE(cliSend({QStringLiteral("--ordre=ADDCOL"), QStringLiteral("-")}, out, err, entree), 0);
    QCOMPARE(enregistre(QStringLiteral("macro-002.txt")), QByteArray("CLIP|ADDCOL"));
    // The Windows-1252 bytes are decoded to Unicode and recorded as UTF-8.
    QCOMPARE(enregistre(QStringLiteral("presse-papiers-002.txt")), QStringLiteral("Essai \u00A3 \u2026\r\n").toUtf8());
}

void TestExecute::cliErreurs_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // Each row is a usage error; `cliErreurs` expects exit code 2 and the given first line on the
    // error stream.
    QTest::newRow("rien") << QStringList{} << "L'option --ordre manque.";
    QTest::newRow("ordre inconnu") << QStringList{"--ordre", "charge", "f"} << "Ordre inconnu : charge";
    QTest::newRow("ordre sans valeur") << QStringList{"--ordre"} << "L'option --ordre demande une valeur.";
    QTest::newRow("sans fichier") << QStringList{"--ordre", "load"} << "Le fichier du texte à transmettre manque.";
    QTest::newRow("fichier absent") << QStringList{"--ordre", "load", "/absent/page.txt"}
                                    << "Impossible de lire le fichier « /absent/page.txt ».";
    // An unknown option is rejected even after a valid order.
    QTest::newRow("option inconnue") << QStringList{"--ordre", "load", "--vite", "f"} << "Option inconnue : --vite";
}

void TestExecute::cliErreurs()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    QString sortie, erreurs;
    QTextStream out(&sortie), err(&erreurs);
    // Exit code 2 is for usage errors, unlike the 1 of `cliKorvalisIntrouvable`; only the first
    // error line is compared.
    QCOMPARE(cliSend(args, out, err), 2);
    QVERIFY2(erreurs.startsWith(message + QLatin1Char('\n')), qPrintable(erreurs));
}

void TestExecute::cliKorvalisIntrouvable()
{
    // no settings, no installation folder: the bare name, which nothing answers to
    const QByteArray ini = qgetenv("ONDIVAR_KORVALIS_INI");
    qputenv("ONDIVAR_KORVALIS_INI", tmp.filePath(QStringLiteral("absent.ini")).toLocal8Bit());
    // Points `PATH` to a folder that does not exist, so the bare program name cannot be found.
    qputenv("PATH", tmp.filePath(QStringLiteral("vide")).toLocal8Bit());
    QString sortie, erreurs;
    QTextStream out(&sortie), err(&erreurs);
    QBuffer entree;
    entree.setData("texte");
    QVERIFY(entree.open(QIODevice::ReadOnly));
    const int code = cliSend({QStringLiteral("--ordre"), QStringLiteral("plus"), QStringLiteral("-")}, out, err, entree);
    // Restored before the comparisons, since a failing `QCOMPARE` returns and would otherwise
    // leave the settings pointing at the absent file.
    qputenv("ONDIVAR_KORVALIS_INI", ini);
    QCOMPARE(code, 1);
    QCOMPARE(erreurs, QStringLiteral("Impossible de lancer Korvalis\n"));
}

// `QTEST_MAIN` creates a GUI application, which the clipboard checks need.
QTEST_MAIN(TestExecute)
#include "tst_execute.moc"
