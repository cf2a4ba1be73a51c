// The read procedures against ondivar-sim on a pseudo-terminal: the commands the instrument
// hears, in order, the messages, and the volts and seconds compared with the simulated signal.
#include "link/echange.h"
#include "link/portserie.h"
#include "link/ticktimer.h"
#include "measure/partage.h"
#include "scope/acquisition.h"
#include "simengine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <fcntl.h>
#include <memory>
#include <termios.h>
#include <unistd.h>

namespace {

// Program time leads real time by this much: the waits that are meant to run out do so at once.
qint64 gAvance = 0;

// Records what a procedure shows; a test may act when Stop is enabled or at each pump.
class Vue : public IAcquisitionVue {
public:
    // Every message is kept in the order shown; tests compare the whole list, so one extra or one
    // missing message fails the row.
    QStringList messages, statuts;
    // surPompe is the hook a test sets to act during the procedure's waits, such as raising the
    // global stop flag.
    std::function<void()> surPompe;
    std::function<void()> surStop;
    qint64 saut = 0;   // program milliseconds added at each pump (waits that must time out)
    bool stop = false, repos = false, acqFaite = false;
    int option = -1;
    void message(const QString &t) override { messages << t; }
    // Empty statuses are dropped, so the last entry is always the last non-empty status shown;
    // hpStopPuisNouvelleLecture relies on this when it reads statuts.value(size() - 1), which
    // gives an empty string while nothing has been recorded.
    void statut(const QString &t) override { if (!t.isEmpty()) statuts << t; }
    // stop mirrors the last call, while surStop runs only when Stop becomes enabled, never when it
    // is disabled.
    void stopActif(bool a) override
    {
        stop = a;
        if (a && surStop)
            surStop();
    }
    void boutonsLecture() override { repos = false; }
    // repos marks the rest state and acqFaite keeps the flag passed with it; boutonsLecture clears
    // repos, so repos true after a procedure means the rest buttons were the last ones shown.
    void boutonsRepos(bool f) override { repos = true; acqFaite = f; }
    // option stays -1 unless the procedure calls optionLecture, so a test can tell a reported 0
    // from no report at all.
    void optionLecture(int item) override { option = item; }
    // Events are processed first, so timers (the delayed stop in hpStopPuisNouvelleLecture) and
    // socket notifiers (Relais) get to run inside the procedure's waits; program time then jumps
    // by saut, and only after that does the test's hook run.
    void pompe() override
    {
        QCoreApplication::processEvents();
        gAvance += saut;
        if (surPompe)
            surPompe();
    }
};

// One simulated instrument on its line, the port, the exchange and the procedures.
class Banc {
public:
    // The simulator is killed in the body; the members are then destroyed in reverse order of
    // declaration, acq before echange before port, since acq is built on *echange and echange on
    // *port, and the temporary directory goes last.
    ~Banc() { arreteSim(); }
    // Order matters: lanceSim puts the simulator's line into ONDIVAR_PORTS under number 1 before
    // the port numbered 1 is made and opened, and the globals constructeur and modeleGDS are set
    // before the acquisition object is built and choisitNombres runs. Returns false if the
    // simulator did not start, otherwise whether the port opened.
    bool demarre(Tconstructeur c, int modele, const QStringList &args)
    {
        constructeur = c;
        modeleGDS = modele;
        if (!lanceSim(args))
            return false;
        port = std::make_unique<TPortSerie>();
        port->setComNumber(1);
        port->setOpen(true);
        echange = std::make_unique<TEchange>(*port);
        acq = std::make_unique<TAcquisitionOsc>(*echange, &vue);
        acq->choisitNombres();
        // Agilent benches get cVect and every other maker gets cConn; the 54600A rows then
        // override it with cNone. The data rows show the matching commands: :DISP:VECT on the
        // 54622D, :DISP:CONN on the 54645A, and no :DISP:CONN on the 54600A.
        acq->connect = c == oAgilent ? cVect : cConn;
        return port->Open();
    }
    bool lanceSim(const QStringList &args)
    {
        // Each launch writes its own numbered echo log (echo1.txt, echo2.txt, ...) in the
        // temporary directory, and journal follows the latest one, so relaunching on the same
        // bench never mixes the commands of two simulators.
        journal = dossier.filePath(QString("echo%1.txt").arg(++numero));
        sim = std::make_unique<QProcess>();
        // The simulator gets its baud rate and log path before the caller's options, so a row's
        // own arguments come last.
        sim->start(ONDIVAR_SIM_EXE, QStringList{"--baud", "230400", "--echo-log", journal} + args);
        // The simulator has up to 5 s to start and 5 s more for its first output line; either
        // time-out makes the bench unusable and demarre fails.
        if (!sim->waitForStarted(5000) || !sim->waitForReadyRead(5000))
            return false;
        const QByteArray first = sim->readLine().trimmed();
        if (!first.startsWith("PTY "))
            return false;
        // Everything after the four characters of "PTY " is the path of the line the program will
        // open.
        ligneSim = first.mid(4);
        qputenv("ONDIVAR_PORTS", "1=" + ligneSim);
        return true;
    }
    void arreteSim()
    {
        if (sim) {
            // The simulator is killed, then given up to 3 s to end, so its line is gone before
            // another simulator is launched or the bench is destroyed.
            sim->kill();
            sim->waitForFinished(3000);
            sim.reset();
        }
    }
    // Command lines heard, without the completion query the exchange appends.
    QStringList commandes() const
    {
        // The log is read whole at each call, so a later call also sees the commands sent since; a
        // missing log gives an empty list. A line ":RUN;*OPC?" becomes ":RUN"; only that exact
        // suffix is removed, and blank lines are skipped.
        QFile f(journal);
        QStringList l;
        if (f.open(QIODevice::ReadOnly))
            for (QByteArray line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    l << QString::fromLatin1(line.endsWith(";*OPC?") ? line.chopped(6) : line);
        return l;
    }
    // Largest error between the record of channel n and the input signal, in raw steps.
    double ecart(int n, const SimSignal &s) const
    {
        // Times come from channel 0, the time axis, over the NbrePointsLu samples read. Each error
        // is divided by the absolute raw step of channel n, so 1.0 means one quantization step
        // whatever the volts per step or its sign; the tests accept up to that.
        double pire = 0;
        const TvoieOsc &v = acq->Voie[n];
        for (int j = 0; j < acq->NbrePointsLu; ++j) {
            const double t = acq->Voie[0].valeurR(j);
            pire = std::max(pire, std::fabs(v.valeurR(j) - s.valueAt(t)) / std::fabs(v.increment));
        }
        return pire;
    }

    // Holds the echo logs and trace files, and is removed along with the bench.
    QTemporaryDir dossier;
    QString journal;
    // The simulator's own line path, kept so that Relais can open it when the program must talk
    // through the relay instead.
    QByteArray ligneSim;
    int numero = 0;
    std::unique_ptr<QProcess> sim;
    Vue vue;
    std::unique_ptr<TPortSerie> port;
    std::unique_ptr<TEchange> echange;
    std::unique_ptr<TAcquisitionOsc> acq;
};

// Built from the same text the simulator was given, so the expected signal and the simulated one
// share their parameters.
SimSignal signal(const QString &s)
{
    SimSignal r;
    SimSignal::parse(s, r);
    return r;
}

// True when `attendu` appears in `liste` in this order (other lines may come between).
bool dansLOrdre(const QStringList &liste, const QStringList &attendu, QString *manque = nullptr)
{
    // i only moves forward, so each expected line must match after the previous match, and a line
    // expected twice needs two occurrences. With liste {A, B, A, C}, attendu {A, C} gives true;
    // attendu {C, A} finds C at index 3, then runs off the end and gives false with manque = "A".
    qsizetype i = 0;
    for (const QString &a : attendu) {
        while (i < liste.size() && liste[i] != a)
            ++i;
        if (i == liste.size()) {
            if (manque) *manque = a;
            return false;
        }
        ++i;
    }
    return true;
}

// The per-channel queries of an Agilent read in their exact order, ending with the data query;
// points is the count expected in ":WAV:POINTS".
const QStringList kVoieAgilent(int n, int points)
{
    const QString c = QString::number(n);
    return {":WAV:SOURCE CHAN" + c, ":ACQ:POINTS?", ":WAV:POINTS " + QString::number(points), ":WAV:XINC?",
            ":WAV:XOR?", ":WAV:XREF?", ":WAV:YINC?", ":WAV:YOR?", ":WAV:YREF?", ":CHAN" + c + ":INV?", ":WAV:DATA?"};
}

// Rank (1-based) among the simulator's queries of the n-th `requete` in its echo log: the
// simulator's faults apply from a query rank on (--fault-after).
int rangDeRequete(const QString &journal, const QByteArray &requete, int n)
{
    QFile f(journal);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // Every ';'-separated part holding a '?' counts, including the appended *OPC?. With log lines
    // ":TIM:MODE?", ":RUN;*OPC?" and ":WAV:DATA?", the queries take ranks 1, 2 and 3, so the first
    // ":WAV:DATA?" is rank 3. Returns -1 when the log cannot be opened or holds fewer than n such
    // queries.
    int rang = 0;
    for (const QByteArray &ligne : f.readAll().split('\n'))
        for (const QByteArray &partie : ligne.split(';'))
            if (partie.contains('?')) {
                ++rang;
                // n is decremented only on a match, because && stops at a failed comparison; the
                // n-th match returns its rank.
                if (partie.trimmed() == requete && --n == 0)
                    return rang;
            }
    return -1;
}

// A line the test can cut: the program's side is a pseudo-terminal whose other side the test
// holds and relays to the simulator's line; after `seuil` bytes of the reply to ":WAV:DATA?"
// the test closes its side, as an adapter pulled out mid-block.
class Relais {
public:
    bool ouvre(const QByteArray &ligneSim, qint64 s)
    {
        seuil = s;
        // The test keeps the master side, and the slave's path (esclave) is what the program is
        // told to open; the simulator's line is opened below as the relay's other end.
        maitre = posix_openpt(O_RDWR | O_NOCTTY);
        if (maitre < 0 || grantpt(maitre) != 0 || unlockpt(maitre) != 0)
            return false;
        esclave = QByteArray(ptsname(maitre));
        sim = ::open(ligneSim.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (sim < 0)
            return false;
        // Both ends are made raw so bytes pass unchanged, with no echo or line-end translation,
        // and non-blocking so each read loop stops once nothing more is waiting.
        for (int fd : {maitre, sim}) {
            termios t{};
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
            fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        // Program to simulator on master readiness, simulator to program on the simulator line's
        // readiness; both fire only when events are processed, as Vue::pompe does.
        versSim = std::make_unique<QSocketNotifier>(maitre, QSocketNotifier::Read);
        QObject::connect(versSim.get(), &QSocketNotifier::activated, [this] { depuisProgramme(); });
        versProgramme = std::make_unique<QSocketNotifier>(sim, QSocketNotifier::Read);
        QObject::connect(versProgramme.get(), &QSocketNotifier::activated, [this] { depuisSim(); });
        return true;
    }
    ~Relais()
    {
        // The notifiers are destroyed before the descriptors they watch are closed; maitre may
        // already have been closed by a cut, hence the checks.
        versSim.reset();
        versProgramme.reset();
        if (maitre >= 0) ::close(maitre);
        if (sim >= 0) ::close(sim);
    }
    // Reads until the master has nothing left (a read of 0 or -1 ends the loop). The check runs on
    // all commands gathered so far, so a data query split across two reads still starts the count;
    // replies before it pass without being counted.
    void depuisProgramme()
    {
        char buf[4096];
        ssize_t n;
        while (maitre >= 0 && (n = ::read(maitre, buf, sizeof buf)) > 0) {
            commandes.append(buf, n);
            if (commandes.contains(":WAV:DATA?"))
                compte = true;
            if (::write(sim, buf, size_t(n)) != n)
                qWarning("relay to the simulator fell short");
        }
    }
    void depuisSim()
    {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(sim, buf, sizeof buf)) > 0) {
            if (maitre < 0)
                continue;   // the line is cut: what the simulator still sends is lost
            // garde keeps each chunk within the budget left. With seuil 600, a first chunk of 400
            // passes whole (passes becomes 400); a next chunk of 4096 gives garde 200, passes
            // reaches 600, the line is cut and the other 3896 bytes are dropped.
            const qint64 garde = compte ? std::min<qint64>(n, seuil - passes) : n;
            if (garde > 0 && ::write(maitre, buf, size_t(garde)) != garde)
                qWarning("relay to the program fell short");
            // At the threshold the master's notifier goes first, then the master is closed and
            // marked -1, and coupe starts timing from that moment; the loop keeps draining the
            // simulator's line.
            if (compte && (passes += garde) >= seuil) {
                versSim.reset();
                ::close(maitre);
                maitre = -1;
                coupe.start();
            }
        }
    }
    int maitre = -1, sim = -1;
    // commandes gathers every byte the program sent, so the queries can be counted afterwards;
    // esclave is the path handed to the program.
    QByteArray esclave, commandes;
    // passes counts the bytes forwarded since counting began, and never goes above seuil.
    qint64 seuil = 0, passes = 0;
    bool compte = false;
    QElapsedTimer coupe;
    std::unique_ptr<QSocketNotifier> versSim, versProgramme;
};

// Channel signals, given to the simulator as --ch1/--ch2 and parsed again by signal() for the
// comparison.
const char *kCH1 = "sine,1.5,1000,0,0.25";
const char *kCH2 = "triangle,0.8,2000,30,-0.1";

} // namespace

// Lets the maker enum sit in data columns, since addColumn<Tconstructeur> and QFETCH need it
// registered.
Q_DECLARE_METATYPE(Tconstructeur)

class TestAcquisition : public QObject {
    Q_OBJECT
    QElapsedTimer horloge;
private slots:
    // Runs before each test function and before each data row. Program time is 4 × real elapsed +
    // gAvance, so after 250 real ms without jumps the program reads 1000 ms. arretAcquisition, a
    // global, is reset so a stop requested in one test cannot end the next one's read.
    void init()
    {
        // Time runs four times faster for the program: pauses and time-outs shrink, the
        // line keeps its real speed.
        horloge.start();
        gAvance = 0;
        TickClock::setSource([this] { return horloge.elapsed() * 4 + gAvance; });
        arretAcquisition = false;
    }
    // Clears the clock source after every row, since its lambda captures this object's timer; the
    // source set by rigolFinDEnregistrement is cleared here as well.
    void cleanup() { TickClock::setSource({}); }

    void hpAgilentDirect();
    void hpAgilentModes_data();
    void hpAgilentModes();
    void hpAgilentBlocs_data();
    void hpAgilentBlocs();
    void hpStopPuisNouvelleLecture();
    void ligneDebrancheeEnPleinBloc();
    void autresMakers_data();
    void autresMakers();
    void autresRefus_data();
    void autresRefus();
    void rigolFinDEnregistrement();
    void seframStopNInterromptPas();
    void ligneCoupeeParLeTest();
    void lectureIncompleteGardeCH1();
    void rigolVoieNulle();
    void fiOrigineDesTemps();
    void defautsDeLigne_data();
    void defautsDeLigne();
    void blocPerduArreteLaLecture();
};

void TestAcquisition::hpAgilentDirect()
{
    Banc b;
    QVERIFY(b.demarre(oAgilent, 0, {"--model", "54622D", "--ch1", kCH1, "--ch2", kCH2, "--init", ":CHAN1:OFFS 0.25;:CHAN2:RANG 4"}));
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{});
    // The whole command list is compared exactly, not in order with gaps: mode and acquisition
    // type first, then the data format, the status of each channel, then each channel's queries.
    // Any extra or missing query fails.
    QStringList attendu{":TIM:MODE?", ":ACQ:TYPE?", ":WAVEFORM:BYT LSBF", ":WAVEFORM:FORMAT WORD", ":STATUS? CHAN1", ":STATUS? CHAN2"};
    attendu << kVoieAgilent(1, 1000) << kVoieAgilent(2, 1000);
    QCOMPARE(b.commandes(), attendu);
    QVERIFY(b.acq->AcqFaite && b.acq->AcqAsauver && b.vue.repos && b.vue.acqFaite);
    QCOMPARE(b.acq->NbrePointsLu, 1000);
    QVERIFY(b.acq->Voie[1].Activee && b.acq->Voie[2].Activee);
    QVERIFY(!b.acq->modePeak);
    // QVERIFY2 prints the measured error when it goes above one step.
    QVERIFY2(b.ecart(1, signal(kCH1)) <= 1.0, qPrintable(QString::number(b.ecart(1, signal(kCH1)))));
    QVERIFY(b.ecart(2, signal(kCH2)) <= 1.0);
}

void TestAcquisition::hpAgilentModes_data()
{
    // Each row sets the model, OptionLecture and an instrument state for the simulator (an --init
    // command string, or an option when it starts with "--"), then what must be heard in order,
    // what must never be heard, the messages, and which channels are read.
    QTest::addColumn<QString>("modele");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("etat");
    QTest::addColumn<QStringList>("sequence");      // in this order
    QTest::addColumn<QStringList>("absentes");      // never sent
    QTest::addColumn<QStringList>("messages");
    // A bit mask: 3 means both channels are read, 2 CH2 only, 1 CH1 only, 0 none.
    QTest::addColumn<int>("voies");                 // bit 1: CH1 read, bit 2: CH2 read
    // With option 1 the rows expect a :DIG of the active channels and a final :RUN, with the
    // joining command turned off before and back on after (:DISP:VECT on the 54622D).
    QTest::newRow("agilent figer") << "54622D" << 1 << ":TIM:RANG 5ms"
        << QStringList{":DISP:VECT?", ":DISP:VECT 0", ":DIG CHAN1,CHAN2", ":WAV:SOURCE CHAN1", ":WAV:DATA?", ":WAV:DATA?", ":RUN", ":DISP:VECT 1"}
        << QStringList{":ACQ:COMP 0", ":DITHER OFF", ":TIM:VERN?"} << QStringList{} << 3;
    QTest::newRow("hp figer, CH2 only, vernier") << "54645A" << 1 << ":BLANK CHAN1;:TIM:VERN ON"
        << QStringList{":TRIG:MODE?", ":TIM:MODE?", ":WAVEFORM:FORMAT BYTE", ":DISP:CONN?", ":TIM:VERN?", ":ACQ:COMP 100",
                       ":DISP:CONN OFF", ":DITHER OFF", ":DIG CHAN2", ":WAV:SOURCE CHAN2", ":RUN", ":DISP:CONN ON"}
        << QStringList{":WAV:SOURCE CHAN1", ":DIG CHAN1,CHAN2"} << QStringList{} << 2;
    QTest::newRow("hp figer, no joining command on 54600A") << "54600A" << 1 << ":BLANK CHAN2"
        << QStringList{":TIM:VERN?", ":ACQ:COMP 40", ":DIG CHAN1", ":RUN"}
        << QStringList{":DISP:CONN?", ":DISP:CONN OFF", ":DISP:CONN ON"} << QStringList{} << 1;
    // Single-shot trigger: option 1 is not kept, the read goes straight to the data without :DIG
    // or :RUN, and the option is set back to 0, which is checked below.
    QTest::newRow("hp single shot read directly") << "54645A" << 1 << ":TRIG:MODE SING"
        << QStringList{":TRIG:MODE?", ":TIM:MODE?", ":ACQ:COMP 0", ":WAV:DATA?", ":WAV:DATA?"}
        << QStringList{":DIG CHAN1,CHAN2", ":RUN"} << QStringList{} << 3;
    QTest::newRow("delayed refused") << "54645A" << 0 << ":TIM:MODE DEL"
        << QStringList{":TIM:MODE?"} << QStringList{":ACQ:TYPE?", ":WAV:DATA?"}
        << QStringList{"Acquisition impossible en mode DELAYED"} << 0;
    QTest::newRow("window refused") << "54622D" << 1 << ":TIM:MODE WIND"
        << QStringList{":TIM:MODE?"} << QStringList{":WAV:DATA?", ":DIG CHAN1,CHAN2"}
        << QStringList{"Acquisition impossible en mode WINDOW"} << 0;
    // Roll mode: :STOP comes before the read and :RUN after it, with no digitize and no change to
    // the joining command.
    QTest::newRow("roll: stop, read, run, no digitize") << "54622D" << 1 << ":TIM:MODE ROLL"
        << QStringList{":TIM:MODE?", ":STOP", ":ACQ:TYPE?", ":WAV:DATA?", ":WAV:DATA?", ":RUN"}
        << QStringList{":DIG CHAN1,CHAN2", ":DISP:VECT 0"} << QStringList{} << 3;
    QTest::newRow("xy switched and restored") << "54645A" << 0 << ":TIM:MODE XY"
        << QStringList{":TIM:MODE?", ":STATUS? CHAN2", ":TIM:MODE NORM", ":WAV:DATA?", ":WAV:DATA?", ":TIM:MODE XY"}
        << QStringList{} << QStringList{"Vérifier la non saturation des voies"} << 3;
    QTest::newRow("no active channel") << "54622D" << 1 << ":BLANK CHAN1;:BLANK CHAN2"
        << QStringList{":STATUS? CHAN2"} << QStringList{":DIG ", ":WAV:DATA?", ":RUN"}
        << QStringList{"Aucune voie active"} << 0;
    // Each message appears twice, once for each channel read, and :WAV:POINTS uses the 500 held,
    // never the 1000 asked.
    QTest::newRow("500 points held, 1000 asked") << "54622D" << 0 << "--record=500"
        << QStringList{":ACQ:POINTS?", ":WAV:POINTS 500", ":WAV:DATA?"} << QStringList{":WAV:POINTS 1000"}
        << QStringList{"Pas plus de 500 points", "Nombre de points = 500", "Pas plus de 500 points", "Nombre de points = 500"} << 3;
    // A record below the smallest count stops at :ACQ:POINTS?, with no data query and no channel
    // read.
    QTest::newRow("fewer than the smallest count") << "54622D" << 0 << "--record=100"
        << QStringList{":ACQ:POINTS?"} << QStringList{":WAV:DATA?"}
        << QStringList{"Acquisition de CH1 non effectuée par l'oscillo"} << 0;
    QTest::newRow("peak detect noted") << "54645A" << 0 << ":ACQ:TYPE PEAK"
        << QStringList{":ACQ:TYPE?", ":WAV:DATA?"} << QStringList{} << QStringList{} << 3;
}

void TestAcquisition::hpAgilentModes()
{
    QFETCH(QString, modele);
    QFETCH(int, option);
    QFETCH(QString, etat);
    QFETCH(QStringList, sequence);
    QFETCH(QStringList, absentes);
    QFETCH(QStringList, messages);
    QFETCH(int, voies);
    Banc b;
    QStringList args{"--model", modele, "--ch1", kCH1, "--ch2", kCH2};
    if (etat.startsWith("--"))
        args << etat;
    else
        args << "--init" << etat;
    QVERIFY(b.demarre(modele == "54622D" ? oAgilent : oHewlett, 0, args));
    if (modele == "54600A")
        b.acq->connect = cNone;   // what the detection gives for a 54600A
    // Set after demarre, so it applies to this read only.
    b.acq->OptionLecture = option;
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, messages);
    const QStringList cmd = b.commandes();
    QString manque;
    QVERIFY2(dansLOrdre(cmd, sequence, &manque), qPrintable(manque + " in " + cmd.join(" | ")));
    for (const QString &a : absentes)
        QVERIFY2(!cmd.contains(a), qPrintable(a));
    // Each channel's Activee must match its bit, and AcqAsauver is true only when at least one
    // channel was read.
    QCOMPARE(b.acq->Voie[1].Activee, bool(voies & 1));
    QCOMPARE(b.acq->Voie[2].Activee, bool(voies & 2));
    QCOMPARE(b.acq->AcqAsauver, voies != 0);
    // Every row ends with the rest buttons shown and Stop disabled.
    QVERIFY(b.vue.repos && !b.vue.stop);
    // The single-shot row must have set OptionLecture back to 0 and shown it through
    // optionLecture.
    if (etat == ":TRIG:MODE SING") {
        QCOMPARE(b.acq->OptionLecture, 0);
        QCOMPARE(b.vue.option, 0);
    }
    if (etat == ":ACQ:TYPE PEAK")
        QVERIFY(b.acq->modePeak);
    // Signals are compared only for the channels read; voies 3 or 2 means CH2 was read.
    if (voies & 1)
        QVERIFY(b.ecart(1, signal(kCH1)) <= 1.0);
    if (voies == 3 || voies == 2)
        QVERIFY(b.ecart(2, signal(kCH2)) <= 1.0);
}

void TestAcquisition::hpAgilentBlocs_data()
{
    // Only CH1 is read, with CH2 blanked; each row names a --fault the simulator applies to the
    // block, the messages expected, and whether CH1 is still kept.
    QTest::addColumn<QString>("modele");
    QTest::addColumn<QString>("defaut");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("lu");
    QTest::addColumn<int>("points");
    // The block must hold the count asked for (":WAV:POINTS"), and all of it.
    const QString refus = "Acquisition de CH1 refusée : ";
    QTest::newRow("noise before #") << "54622D" << "blocknoise=40" << QStringList{} << true << 1000;
    // 150 zeros out of 1000 flag CH1 while its data are still kept; 100 zeros pass without a
    // message.
    QTest::newRow("150 zeros of 1000") << "54645A" << "zeros=150" << QStringList{"CH1 saturée ou acquisition non complète"} << true << 1000;
    QTest::newRow("100 zeros of 1000 is fine") << "54645A" << "zeros=100" << QStringList{} << true << 1000;
    QTest::newRow("block cut short") << "54622D" << "truncate" << QStringList{"Acquisition de CH1 interrompue : 500 points reçus sur 1000 annoncés"} << false << 1000;
    QTest::newRow("#0") << "54645A" << "undef" << QStringList{refus + "bloc de longueur non définie (#0)"} << false << 1000;
    QTest::newRow("count digits not digits") << "54622D" << "baddigits" << QStringList{refus + "longueur de bloc illisible (« #4C »)"} << false << 1000;
    // badcount=50000 turns the 1000 asked into 51000 announced, while plain badcount announces
    // 990.
    QTest::newRow("count above what comes") << "54645A" << "badcount=50000" << QStringList{refus + "51000 points annoncés pour 1000 demandés"} << false << 1000;
    QTest::newRow("count below what comes") << "54645A" << "badcount" << QStringList{refus + "990 points annoncés pour 1000 demandés"} << false << 1000;
    // oversize sends that many samples when 1000 were asked, and the refusal quotes the count
    // announced.
    QTest::newRow("2000 samples when 1000 asked") << "54622D" << "oversize=2000" << QStringList{refus + "2000 points annoncés pour 1000 demandés"} << false << 1000;
    QTest::newRow("30000 samples when 1000 asked") << "54645A" << "oversize=30000" << QStringList{refus + "30000 points annoncés pour 1000 demandés"} << false << 1000;
}

void TestAcquisition::hpAgilentBlocs()
{
    QFETCH(QString, modele);
    QFETCH(QString, defaut);
    QFETCH(QStringList, messages);
    QFETCH(bool, lu);
    QFETCH(int, points);
    Banc b;
    QVERIFY(b.demarre(modele == "54622D" ? oAgilent : oHewlett, 0,
                      {"--model", modele, "--ch1", kCH1, "--init", ":BLANK CHAN2", "--fault", defaut}));
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, messages);
    QCOMPARE(b.acq->Voie[1].Activee, lu);
    QCOMPARE(b.acq->AcqAsauver, lu);
    if (lu) {
        QCOMPARE(b.acq->NbrePointsLu, points);
        // The zeros rows replace samples, so only the other rows are compared with the signal.
        if (points == 1000 && !defaut.startsWith("zeros"))
            QVERIFY(b.ecart(1, signal(kCH1)) <= 1.0);
    }
}

void TestAcquisition::hpStopPuisNouvelleLecture()
{
    Banc b;
    // --acq-ms 800 makes the digitize take 800 ms, long enough to press Stop in the middle of it
    // with OptionLecture 1.
    QVERIFY(b.demarre(oAgilent, 0, {"--model", "54622D", "--ch1", kCH1, "--acq-ms", "800"}));
    b.acq->OptionLecture = 1;
    // Stop is pressed while the instrument digitizes.
    b.vue.surStop = [&] {
        // Acts only when Stop is enabled while the last status is the wait for the end of
        // acquisition; 100 ms later the global stop flag is raised, inside a pump, since pompe
        // processes events.
        if (b.vue.statuts.value(b.vue.statuts.size() - 1) == "Attente de fin d'acquisition")
            QTimer::singleShot(100, [] { arretAcquisition = true; });
    };
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{"Arrêt de l'acquisition par l'utilisateur"});
    QVERIFY(!b.acq->AcqAsauver && !b.vue.acqFaite && b.vue.repos);
    // The stop came before any data query.
    QVERIFY(!b.commandes().contains(":WAV:DATA?"));
    // The next read starts afresh, once the late completion of the digitize has come.
    b.vue.surStop = {};
    b.vue.messages.clear();
    // One real second, past the 800 ms digitize, so its late completion has arrived before the
    // next read begins.
    QTest::qWait(1000);
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{});
    // CH2 is read too, though no --ch2 signal was given; only CH1 is compared.
    QVERIFY(b.acq->AcqAsauver && b.acq->Voie[1].Activee && b.acq->Voie[2].Activee);
    QVERIFY(b.ecart(1, signal(kCH1)) <= 1.0);
}

void TestAcquisition::ligneDebrancheeEnPleinBloc()
{
    Banc b;
    // The hangup fault drops the line in the middle of the block.
    QVERIFY(b.demarre(oHewlett, 0, {"--model", "54645A", "--ch1", kCH1, "--init", ":BLANK CHAN2", "--fault", "hangup"}));
    b.acq->Enregistre();
    // The read ends on the port's reason: nothing more can come on a line that went away.
    QCOMPARE(b.vue.messages.size(), 1);
    QVERIFY2(b.vue.messages[0].contains(QString::fromUtf8("est coupée")), qPrintable(b.vue.messages[0]));
    // The port is closed, and CH1 is not kept but reported as unread.
    QVERIFY(!b.acq->Voie[1].Activee && !b.acq->AcqAsauver && !b.port->Open());
    QCOMPARE(b.acq->voiesNonLues(), QStringList{"CH1"});
    // Another line, the same window: the read works.
    b.sim->waitForFinished(3000);
    // lanceSim writes a new echo log and points ONDIVAR_PORTS at the new line; the port is then
    // closed and opened again on the same number, and the same acquisition object and view read
    // again.
    QVERIFY(b.lanceSim({"--model", "54645A", "--ch1", kCH1}));
    b.port->setOpen(false);
    b.port->setOpen(true);
    b.vue.messages.clear();
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{});
    QVERIFY(b.acq->Voie[1].Activee && b.acq->Voie[2].Activee && b.acq->AcqAsauver);
    QVERIFY(b.ecart(1, signal(kCH1)) <= 1.0);
}

void TestAcquisition::autresMakers_data()
{
    // modele is the variant index passed as modeleGDS (0, 1, 2 for the GDS-820, GDS-1102 and
    // GDS-2062 rows), lus is the count NbrePointsLu must reach, and inverse2 says whether the init
    // inverts CH2.
    QTest::addColumn<Tconstructeur>("maker");
    QTest::addColumn<int>("modele");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("points");           // NbrePoints asked (0: the maker's default)
    QTest::addColumn<QStringList>("sequence");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("lus");
    QTest::addColumn<bool>("inverse2");         // CH2 inverted on the instrument
    QTest::newRow("sefram stopped display") << oSefram << 0 << QStringList{"--model", "5150", "--init", ":TIM:SWE 3;:CHAN1:SCAL 0.5;:TIM:DEL 1e-4"} << 0
        << QStringList{":TIM:SWE?", ":STOP", ":ACQ:MOD?", ":CHAN1:DISP?", ":CHAN2:DISP?", ":TIM:SCAL?", ":TIM:DEL?", ":CHAN1:SCAL?",
                       ":CHAN1:INV?", ":ACQ1:POIN", ":ACQ2:POIN", ":RUN"}
        << QStringList{} << 500 << false;
    QTest::newRow("sefram inverted channel, xy") << oSefram << 0 << QStringList{"--model", "5150", "--init", ":TIM:SWE 4;:CHAN2:INV ON"} << 0
        << QStringList{":TIM:SWE?", ":TIM:SWE 0", ":ACQ:MOD?", ":CHAN2:INV?", ":ACQ2:POIN", ":TIM:SWE 4"}
        << QStringList{} << 500 << true;
    // NbrePoints is set to 2500, and :ACQ:LENG 2500 is sent before each channel's memory query.
    QTest::newRow("gds800 record length first") << oGoodWill << 0 << QStringList{"--model", "GDS-820"} << 2500
        << QStringList{":TIM:SWE?", ":ACQ:MOD?", ":CHAN1:DISP?", ":TIM:SCAL?", ":TIM:DEL?", ":CHAN1:SCAL?", ":CHAN1:POS?", ":CHAN1:INV?",
                       ":ACQ:LENG 2500", ":ACQ1:MEM?", ":ACQ:LENG 2500", ":ACQ2:MEM?"}
        << QStringList{} << 2500 << false;
    // The GDS-1102 holds 5000, so the count falls to that and is reported once per channel.
    QTest::newRow("gds1000 holds fewer points") << oGoodWill << 1 << QStringList{"--model", "GDS-1102", "--record", "5000", "--init", ":CHAN2:INV ON"} << 0
        << QStringList{":TIM:SWE?", ":ACQ1:MEM?", ":ACQ2:MEM?"}
        << QStringList{"Nombre de points = 5000", "Nombre de points = 5000"} << 5000 << true;
    // XY is switched to MAIN for the read and restored at the end, after both memory queries.
    QTest::newRow("gds2000 in xy") << oGoodWill << 2 << QStringList{"--model", "GDS-2062", "--init", ":TIM:MOD XY;:TIM:POS 2e-4"} << 0
        << QStringList{":HEAD ON", ":TIM:MOD?", ":TIM:MOD MAIN", ":ACQ:MOD?", ":CHAN1:DISP?", ":CHAN2:DISP?", ":TIM:SCAL?", ":TIM:POS?",
                       ":CHAN1:SCAL?", ":CHAN1:POS?", ":CHAN1:INV?", ":ACQ1:MEM?", ":ACQ2:MEM?", ":TIM:MOD XY"}
        << QStringList{} << 5000 << false;
    QTest::newRow("fi stopped") << oFI << 0 << QStringList{"--model", "FI3104", "--init", ":TIM:SWE 3"} << 0
        << QStringList{":TIM:SWE?", ":STOP", ":ACQ:MOD?", ":CHAN1:DISP?", ":CHAN2:DISP?", ":CHAN1:SCAL?", ":ACQ1:MEM?", ":CHAN2:SCAL?", ":ACQ2:MEM?", ":RUN"}
        << QStringList{} << 2500 << false;
    // The LF of each CR LF comes a while after its CR: it is neither a reply nor the count's first byte.
    QTest::newRow("rigol, late LF") << oRigol << 0 << QStringList{"--model", "DS1102E", "--fault", "lflate=150", "--init", ":CHAN1:OFFS 0.5"} << 0
        << QStringList{":TIM:FORM?", ":TIM:MODE?", ":CHAN1:DISP?", ":CHAN2:DISP?", ":WAV:DATA? CHAN1", ":WAV:DATA? CHAN2", ":KEY:LOCK DIS"}
        << QStringList{} << 8192 << false;
    // XY on the Rigol: the time format goes to YT for the read and back to XY, with the saturation
    // warning, and the panel is unlocked last.
    QTest::newRow("rigol xy") << oRigol << 0 << QStringList{"--model", "DS1102E", "--init", ":TIM:FORM XY;:CHAN1:OFFS 0.5;:CHAN2:INV ON;:CHAN2:OFFS -0.2;:TIM:OFFS 1e-4"} << 0
        << QStringList{":TIM:FORM?", ":TIM:MODE?", ":TIM:FORM YT", ":CHAN1:DISP?", ":CHAN2:DISP?", ":TIM:SCAL?", ":TIM:OFFS?", ":CHAN1:SCAL?",
                       ":CHAN1:OFFS?", ":CHAN1:INV?", ":WAV:DATA? CHAN1", ":WAV:DATA? CHAN2", ":TIM:FORM XY", ":KEY:LOCK DIS"}
        << QStringList{"Vérifier la non saturation des voies"} << 8192 << true;
}

void TestAcquisition::autresMakers()
{
    QFETCH(Tconstructeur, maker);
    QFETCH(int, modele);
    QFETCH(QStringList, args);
    QFETCH(int, points);
    QFETCH(QStringList, sequence);
    QFETCH(QStringList, messages);
    QFETCH(int, lus);
    QFETCH(bool, inverse2);
    Banc b;
    // The signals are appended after the row's own arguments.
    QVERIFY(b.demarre(maker, modele, args + QStringList{"--ch1", kCH1, "--ch2", kCH2}));
    // A non-zero points replaces what choisitNombres chose; 0 keeps it.
    if (points)
        b.acq->NbrePoints = points;
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, messages);
    const QStringList cmd = b.commandes();
    QString manque;
    QVERIFY2(dansLOrdre(cmd, sequence, &manque), qPrintable(manque + " in " + cmd.join(" | ")));
    QCOMPARE(b.acq->NbrePointsLu, lus);
    QVERIFY(b.acq->AcqAsauver && b.vue.acqFaite);
    QVERIFY(b.acq->Voie[1].Activee);
    QVERIFY2(b.ecart(1, signal(kCH1)) <= 1.0, qPrintable(QString::number(b.ecart(1, signal(kCH1)))));
    if (b.acq->Voie[2].Activee) {
        // The FI reads no inversion: its record is the inverted trace as displayed.
        SimSignal s2 = signal(kCH2);
        QVERIFY2(b.ecart(2, s2) <= 1.0, qPrintable(QString::number(b.ecart(2, s2))));
        // Where CH2 is inverted, the raw step must be negative on every maker except the Rigol.
        if (inverse2 && maker != oRigol)
            QVERIFY(b.acq->Voie[2].increment < 0);
    }
    if (maker == oRigol) {
        // Rigol reads always end with the front panel unlocked.
        QCOMPARE(cmd.last(), QStringLiteral(":KEY:LOCK DIS"));
        // 1 V per division: raw 125 is the opposite of the offset, each raw step -0.04 V.
        TvoieOsc v = b.acq->Voie[1];
        v.Valeur[0] = 125;
        v.Valeur[1] = 126;
        QCOMPARE(v.valeurR(0), -0.5);
        QCOMPARE(v.valeurR(1) - v.valeurR(0), -0.04);
        // baseDeTemps, a global, must hold 5e-4 s after the read.
        QCOMPARE(baseDeTemps, 5e-4);
    }
}

void TestAcquisition::autresRefus_data()
{
    // message holds the expected messages in order, joined by '|', and the test splits them back.
    // Rows either refuse a mode before any record query, or refuse or cut CH1's block.
    QTest::addColumn<Tconstructeur>("maker");
    QTest::addColumn<int>("modele");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("sefram delayed") << oSefram << 0 << QStringList{"--model", "5150", "--init", ":TIM:SWE 1"} << "Acquisition impossible en mode Delayed";
    QTest::newRow("gds800 window") << oGoodWill << 0 << QStringList{"--model", "GDS-820", "--init", ":TIM:SWE 2"} << "Acquisition impossible en mode Windows";
    QTest::newRow("gds1000 peak") << oGoodWill << 1 << QStringList{"--model", "GDS-1102", "--init", ":ACQ:MOD 1"} << "Acquisition impossible en mode PEAK";
    QTest::newRow("gds2000 peak") << oGoodWill << 2 << QStringList{"--model", "GDS-2062", "--init", ":ACQ:MOD PDET"} << "Acquisition impossible en mode PEAK";
    // An unknown acquisition mode is refused with the same PEAK message.
    QTest::newRow("gds2000 unknown acquisition mode") << oGoodWill << 2 << QStringList{"--model", "GDS-2062", "--init", ":ACQ:MOD HIRES"} << "Acquisition impossible en mode PEAK";
    QTest::newRow("fi delayed") << oFI << 0 << QStringList{"--model", "FI3104", "--init", ":TIM:SWE 1"} << "Acquisition impossible en mode Delayed ou Windows";
    QTest::newRow("fi peak") << oFI << 0 << QStringList{"--model", "FI3104", "--init", ":ACQ:MOD 1"} << "Acquisition impossible en mode PEAK";
    QTest::newRow("rigol delayed") << oRigol << 0 << QStringList{"--model", "DS1102E", "--init", ":TIM:MODE DEL"} << "Acquisition impossible en mode delayed";
    // Blocks that do not hold what they announce, or announce more than the instrument holds.
    const QString refus = "Acquisition de CH1 refusée : ";
    QTest::newRow("sefram cut short") << oSefram << 0 << QStringList{"--model", "5150", "--init", ":CHAN2:DISP OFF", "--fault", "truncate"} << "Acquisition de CH1 interrompue : 250 points reçus sur 500 annoncés";
    QTest::newRow("gds2000 #0") << oGoodWill << 2 << QStringList{"--model", "GDS-2062", "--init", ":CHAN2:DISP OFF", "--fault", "undef"} << refus + "bloc de longueur non définie (#0)";
    QTest::newRow("gds2000 record of 50000") << oGoodWill << 2 << QStringList{"--model", "GDS-2062", "--record", "50000", "--init", ":CHAN2:DISP OFF"}
        << refus + "50000 points annoncés, plus que les 32768 que l'oscilloscope peut enregistrer";
    QTest::newRow("gds1000 oversize") << oGoodWill << 1 << QStringList{"--model", "GDS-1102", "--init", ":CHAN2:DISP OFF", "--fault", "oversize=30000"}
        << refus + "30000 points annoncés, plus que les 12500 que l'oscilloscope peut enregistrer";
    // Two messages here: the count is first adjusted, then the block is cut.
    QTest::newRow("gds1000 count above what comes") << oGoodWill << 1 << QStringList{"--model", "GDS-1102", "--record", "5000", "--init", ":CHAN2:DISP OFF", "--fault", "badcount=20"}
        << "Nombre de points = 5010|Acquisition de CH1 interrompue : 5001 points reçus sur 5010 annoncés";   // the line end read as one more
    QTest::newRow("gds1000 count beyond its memory") << oGoodWill << 1 << QStringList{"--model", "GDS-1102", "--init", ":CHAN2:DISP OFF", "--fault", "badcount=20"}
        << refus + "12510 points annoncés, plus que les 12500 que l'oscilloscope peut enregistrer";
    QTest::newRow("gds800 other length than asked") << oGoodWill << 0 << QStringList{"--model", "GDS-820", "--init", ":CHAN2:DISP OFF", "--fault", "badcount=-20"}
        << refus + "12490 points annoncés pour 12500 demandés";
    QTest::newRow("fi cut short") << oFI << 0 << QStringList{"--model", "FI3104", "--init", ":CHAN2:DISP OFF", "--fault", "truncate"} << "Acquisition de CH1 interrompue : 1250 points reçus sur 2500 annoncés";
    QTest::newRow("fi count below what comes") << oFI << 0 << QStringList{"--model", "FI3104", "--init", ":CHAN2:DISP OFF", "--fault", "badcount=-20"}
        << refus + "bloc plus long que les 2490 points annoncés";
    // truncate delivers half of the announced block: 4096 of 8192 here, 250 of 500 on the Sefram,
    // 1250 of 2500 on the FI.
    QTest::newRow("rigol cut short") << oRigol << 0 << QStringList{"--model", "DS1102E", "--init", ":CHAN2:DISP OFF", "--fault", "truncate"} << "Acquisition de CH1 interrompue : 4096 points reçus sur 8192 annoncés";
    QTest::newRow("rigol xy cut short") << oRigol << 0 << QStringList{"--model", "DS1102E", "--init", ":CHAN2:DISP OFF;:TIM:FORM XY", "--fault", "truncate"} << "Vérifier la non saturation des voies|Acquisition de CH1 interrompue : 4096 points reçus sur 8192 annoncés";
    QTest::newRow("rigol count below what comes") << oRigol << 0 << QStringList{"--model", "DS1102E", "--init", ":CHAN2:DISP OFF", "--fault", "badcount=-10"}
        << refus + "bloc plus long que les 8182 points annoncés";
    QTest::newRow("rigol count from stray bytes") << oRigol << 0 << QStringList{"--model", "DS1102E", "--init", ":CHAN2:DISP OFF", "--fault", "blocknoise=6"}
        << refus + "436350068 points annoncés, plus que les 16384 que l'oscilloscope peut enregistrer";
    QTest::newRow("sefram count not decimal") << oSefram << 0 << QStringList{"--model", "5150", "--init", ":CHAN2:DISP OFF", "--fault", "baddigits"} << refus + "en-tête de bloc illisible (« WV12A4CH1 WORD »)";
}

void TestAcquisition::autresRefus()
{
    QFETCH(Tconstructeur, maker);
    QFETCH(int, modele);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    Banc b;
    QVERIFY(b.demarre(maker, modele, args));
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, message.split('|'));
    // Every refusal leaves nothing to save, CH1 not kept and the rest buttons shown.
    QVERIFY(!b.acq->AcqAsauver && !b.vue.acqFaite && !b.acq->Voie[1].Activee && b.vue.repos);
    const QStringList cmd = b.commandes();
    // A mode refusal must come before any memory, point or data command; the joined string is
    // searched, so a match inside any command counts.
    if (!message.contains("Acquisition de CH1"))
        QVERIFY(!cmd.join(' ').contains("MEM?") && !cmd.join(' ').contains("POIN") && !cmd.join(' ').contains("DATA?"));
    // The Rigol panel is unlocked last, even after a refusal.
    if (maker == oRigol)
        QCOMPARE(cmd.last(), QStringLiteral(":KEY:LOCK DIS"));
}

void TestAcquisition::rigolFinDEnregistrement()
{
    // A read that must succeed: program time passes only as the program looks at the clock,
    // one millisecond a look, so a simulator slowed by a loaded machine cannot time it out.
    TickClock::setSource([t = qint64(0)]() mutable { return ++t; });
    Banc b;
    QVERIFY(b.demarre(oRigol, 0, {"--model", "DS1102E", "--ch1", kCH1, "--ch2", kCH2, "--fault", "tailzeros=20"}));
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{});
    // tailzeros=20 ends the record with 20 zero samples, which are not kept: 8192 - 20 = 8172
    // points.
    QCOMPARE(b.acq->NbrePointsLu, 8192 - 20);
    QVERIFY(b.acq->AcqAsauver && b.acq->Voie[1].Activee && b.acq->Voie[2].Activee);
    QVERIFY(b.ecart(1, signal(kCH1)) <= 1.0);
    // The sample period still uses the full 8192: 12 × 5e-4 / 8192 ≈ 7.32e-7 s.
    QCOMPARE(b.acq->Voie[0].increment, 12 * 5e-4 / 8192);
}

void TestAcquisition::seframStopNInterromptPas()
{
    Banc b;
    QVERIFY(b.demarre(oSefram, 0, {"--model", "5150", "--ch1", kCH1, "--ch2", kCH2, "--init", ":CHAN2:DISP OFF"}));
    // Tracing goes to files in the bench's directory, and logEntries gives back the port's log
    // lines.
    b.port->startTrace(b.dossier.filePath("t.trc"), b.dossier.filePath("t.log"));
    // The flag is raised at every pump while Stop is enabled, yet the Sefram read of CH1 still
    // completes without a message.
    b.vue.surPompe = [&] { if (b.vue.stop) arretAcquisition = true; };
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{});
    QVERIFY(b.acq->AcqAsauver && b.acq->Voie[1].Activee && !b.acq->Voie[2].Activee);
    QVERIFY(b.ecart(1, signal(kCH1)) <= 1.0);
    // The trace of the read, in the log of the port.
    const QStringList log = b.port->logEntries();
    QString manque;
    QVERIFY2(dansLOrdre(log, {"appel-enregistreSefram", "Voie1 active : Oui", "Voie2 active : Non", "Entrée litVoie1",
                              "Debut boucle d'attente"}, &manque), qPrintable(manque));
    // The wait loop's end line carries N=500 and a duration with two decimals, with either
    // separator, as it may follow the locale.
    QVERIFY(!log.filter(QRegularExpression("^Fin boucle d'attente N=500duree=\\d+[.,]\\d\\d$")).isEmpty());
    QVERIFY(dansLOrdre(log, {"Nbre=1014;voie=1", "Sortie litVoie1"}));   // 14 header bytes + 500 samples
}

void TestAcquisition::ligneCoupeeParLeTest()
{
    // 1000 Agilent samples are 2000 bytes: the line closes after 600 of them.
    Banc b;
    // Built by hand rather than with demarre: the port must open the relay's slave, so
    // ONDIVAR_PORTS is rewritten after lanceSim pointed it at the simulator's line, and
    // constructeur is set directly.
    QVERIFY(b.lanceSim({"--model", "54622D", "--ch1", kCH1, "--ch2", kCH2}));
    constructeur = oAgilent;
    Relais r;
    // The 600-byte budget counts from the first :WAV:DATA?, so it cuts inside CH1's block.
    QVERIFY(r.ouvre(b.ligneSim, 600));
    qputenv("ONDIVAR_PORTS", "1=" + r.esclave);
    b.port = std::make_unique<TPortSerie>();
    b.port->setComNumber(1);
    b.port->setOpen(true);
    b.echange = std::make_unique<TEchange>(*b.port);
    b.acq = std::make_unique<TAcquisitionOsc>(*b.echange, &b.vue);
    b.acq->choisitNombres();
    QCOMPARE(b.acq->NbrePoints, 1000);
    b.acq->Enregistre();
    // coupe is valid only if the relay did cut the line during the read.
    QVERIFY(r.coupe.isValid());
    qInfo("read ended %lld ms after the line closed", r.coupe.elapsed());
    // Not the time-out of a silent instrument: the port's own words, and the read ends there.
    QCOMPARE(b.vue.messages.size(), 1);
    QVERIFY2(b.vue.messages[0].startsWith(QString::fromUtf8("La liaison série COM1")) && b.vue.messages[0].contains(QString::fromUtf8("coupée")),
             qPrintable(b.vue.messages[0]));
    QVERIFY(!b.port->Open());
    QVERIFY(!b.acq->AcqAsauver && !b.acq->Voie[1].Activee && !b.acq->Voie[2].Activee && b.vue.repos);
    // Neither channel is kept after the cut, and both are reported as unread.
    QCOMPARE(b.acq->voiesNonLues(), (QStringList{"CH1", "CH2"}));
    // Only one data query reached the relay: CH2 was not asked after CH1's block was lost.
    QCOMPARE(r.commandes.count(":WAV:DATA?"), 1);
}

void TestAcquisition::lectureIncompleteGardeCH1()
{
    // CH1 complete, CH2's block cut short: CH1's record stays to be saved or sent (the last
    // channel's flag alone would throw it away), and the read says CH2 is missing.
    int rang = -1;
    {
        // A clean run in its own scope finds the rank of the second :WAV:DATA?, which is CH2's;
        // its simulator is killed and its directory removed at the closing brace.
        Banc propre;
        QVERIFY(propre.demarre(oAgilent, 0, {"--model", "54622D", "--ch1", kCH1, "--ch2", kCH2}));
        propre.acq->Enregistre();
        rang = rangDeRequete(propre.journal, ":WAV:DATA?", 2);
    }
    QVERIFY(rang > 0);
    Banc b;
    // --fault-after with that rank applies truncate from CH2's data query on, so CH1's block
    // arrives whole.
    QVERIFY(b.demarre(oAgilent, 0, {"--model", "54622D", "--ch1", kCH1, "--ch2", kCH2, "--fault", "truncate",
                                    "--fault-after", QString::number(rang)}));
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{"Acquisition de CH2 interrompue : 500 points reçus sur 1000 annoncés"});
    QVERIFY(b.acq->Voie[1].Activee && !b.acq->Voie[2].Activee);
    QVERIFY(b.acq->AcqFaite && b.acq->AcqAsauver && b.vue.acqFaite);
    // NbrePointsLu stays at CH1's 1000.
    QCOMPARE(b.acq->NbrePointsLu, 1000);
    QVERIFY(b.ecart(1, signal(kCH1)) <= 1.0);
    QCOMPARE(b.acq->voiesNonLues(), QStringList{"CH2"});
}

void TestAcquisition::rigolVoieNulle()
{
    // CH2 far off the screen: its serial record is nothing but raw zeros. Trimmed as a
    // record, it would leave no sample of CH1 either; it is no record, CH1 keeps its count.
    Banc b;
    QVERIFY(b.demarre(oRigol, 0, {"--model", "DS1102E", "--ch1", kCH1, "--ch2", "sine,0,1000,0,20"}));
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{});
    // CH1's full 8192 samples are kept, CH2 is not active and is listed as unread, and no message
    // is shown.
    QCOMPARE(b.acq->NbrePointsLu, 8192);
    QVERIFY(b.acq->Voie[1].Activee && !b.acq->Voie[2].Activee && b.acq->AcqAsauver && b.vue.acqFaite);
    QVERIFY(b.ecart(1, signal(kCH1)) <= 1.0);
    QCOMPARE(b.acq->voiesNonLues(), QStringList{"CH2"});
}

void TestAcquisition::fiOrigineDesTemps()
{
    // The FI block carries the sample period only: times count from the record's start,
    // whatever origin an earlier read (another instrument, another maker) left behind.
    Banc b;
    QVERIFY(b.demarre(oFI, 0, {"--model", "FI3104", "--ch1", kCH1, "--init", ":CHAN2:DISP OFF"}));
    // Values an earlier read might have left in the time channel; after this read the first
    // sample's time must still be 0.
    b.acq->Voie[0].origine = 2.5e-3;
    b.acq->Voie[0].reference = 40;
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{});
    QCOMPARE(b.acq->Voie[0].valeurR(0), 0.0);
    QVERIFY(b.ecart(1, signal(kCH1)) <= 1.0);
}

void TestAcquisition::defautsDeLigne_data()
{
    // From one query on, every reply comes after its time-out, or behind line noise: the
    // read ends there with the cause, before any data query, and keeps nothing.
    QTest::addColumn<Tconstructeur>("maker");
    QTest::addColumn<int>("modele");
    QTest::addColumn<QString>("sim");
    QTest::addColumn<QByteArray>("requete");
    QTest::addColumn<QString>("defaut");
    // Six benches, each with a query sent before the data, times two faults gives twelve rows,
    // named like "54622D late=700, :WAV:XINC?".
    const struct { Tconstructeur maker; int modele; const char *sim; const char *requete; } bancs[] = {
        {oAgilent, 0, "54622D", ":WAV:XINC?"},
        {oHewlett, 0, "54645A", ":ACQ:POINTS?"},
        {oSefram, 0, "5150", ":TIM:SCAL?"},
        {oGoodWill, 1, "GDS-1102", ":CHAN1:SCAL?"},
        {oFI, 0, "FI3104", ":CHAN1:SCAL?"},
        {oRigol, 0, "DS1102E", ":TIM:SCAL?"},
    };
    for (const auto &b : bancs)
        for (const char *defaut : {"late=700", "noise=5"})
            QTest::addRow("%s %s, %s", b.sim, defaut, b.requete)
                << b.maker << b.modele << QString(b.sim) << QByteArray(b.requete) << QString(defaut);
}

void TestAcquisition::defautsDeLigne()
{
    QFETCH(Tconstructeur, maker);
    QFETCH(int, modele);
    QFETCH(QString, sim);
    QFETCH(QByteArray, requete);
    QFETCH(QString, defaut);
    int rang = -1;
    {
        Banc propre;
        // A clean run first, in its own scope, shows that this state reads without faults and
        // gives the rank of the row's query at its first occurrence.
        QVERIFY(propre.demarre(maker, modele, {"--model", sim, "--init", ":CHAN2:DISP OFF"}));
        propre.acq->Enregistre();
        QVERIFY(propre.acq->AcqAsauver);
        rang = rangDeRequete(propre.journal, requete, 1);
    }
    QVERIFY(rang > 0);
    Banc b;
    // The program's clock runs four times faster: 700 ms of the line are 2.8 s for it.
    QVERIFY(b.demarre(maker, modele, {"--model", sim, "--init", ":CHAN2:DISP OFF", "--seed", "3", "--fault", defaut,
                                      "--fault-after", QString::number(rang)}));
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages.size(), 1);
    // late rows expect the no-reply message naming the query; noise rows expect the
    // unreadable-reply message, matched up to the opening « before the bytes received.
    const QString attendu = defaut.startsWith("late") ? "Pas de réponse à : " + QString::fromLatin1(requete)
                                                      : "Réponse illisible de l'oscilloscope à " + QString::fromLatin1(requete) + " : « ";
    QVERIFY2(b.vue.messages[0].startsWith(attendu), qPrintable(b.vue.messages[0]));
    QVERIFY(!b.acq->AcqAsauver && !b.vue.acqFaite && !b.acq->Voie[1].Activee && b.vue.repos);
    // No memory, data or point-count command may follow the failed query.
    for (const QString &c : b.commandes())
        QVERIFY2(!c.contains("MEM?") && !c.contains("DATA?") && !c.endsWith(":POIN"), qPrintable(c));
}

void TestAcquisition::blocPerduArreteLaLecture()
{
    // CH1's block refused while it is still coming: CH2 is not asked on that line, and the
    // front panel is given back once the rest of the block has passed, not in its middle.
    Banc b;
    QVERIFY(b.demarre(oRigol, 0, {"--model", "DS1102E", "--ch1", kCH1, "--ch2", kCH2, "--fault", "oversize=30000"}));
    b.acq->Enregistre();
    QCOMPARE(b.vue.messages, QStringList{"Acquisition de CH1 refusée : 30000 points annoncés, plus que les 16384 que l'oscilloscope peut enregistrer"});
    QVERIFY(!b.acq->AcqAsauver && !b.acq->Voie[1].Activee && !b.acq->Voie[2].Activee);
    QCOMPARE(b.acq->voiesNonLues(), (QStringList{"CH1", "CH2"}));
    // The unlock comes only after the rest of the refused block has passed, so the test polls the
    // echo log for up to 5 s instead of checking at once.
    QVERIFY(QTest::qWaitFor([&] { return b.commandes().contains(":KEY:LOCK DIS"); }, 5000));
    const QStringList cmd = b.commandes();
    // CH1's data was asked for, CH2's never.
    QVERIFY(cmd.contains(":WAV:DATA? CHAN1") && !cmd.contains(":WAV:DATA? CHAN2"));
    QCOMPARE(cmd.last(), QStringLiteral(":KEY:LOCK DIS"));
    // At the end the exchange must report horsPhase() false.
    QVERIFY(!b.echange->horsPhase());
}

// Runs with a QCoreApplication and no GUI, which is enough for the timers, socket notifiers and
// processEvents used here.
QTEST_GUILESS_MAIN(TestAcquisition)
#include "tst_acquisition.moc"
