/*
 * Exercises the multimeter cycle (LectureVoies, the timer, the buttons and the keys) against a
 * fake instrument that logs each call in order and answers from tables, and against a view that
 * keeps everything it is shown. init builds a fresh instrument, view and multimeter for each test
 * and resets the globals the cycle shares (constructeur, arretAcquisition), while the cycle itself
 * fills baseDeTemps, calibreVoie and frequenceCourante. Tests compare the exact query sequence for
 * each maker, check what a failed reading shows and leaves untouched, and check when the timer is
 * armed. The hooks surPompe and pendantRapide run user actions in the middle of a cycle or of a
 * command, so that stopping and re-entry can be tested. The last tests run over a pseudo-terminal
 * and over the simulator process.
 */
#include "multimeter/cycle.h"

#include "drivers/rigol.h"
#include "drivers/visa.h"
#include "link/echange.h"
#include "link/parsenumber.h"
#include "link/portserie.h"
#include "link/ticktimer.h"

#include "simrigol_client.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <fcntl.h>
#include <map>
#include <numbers>
#include <termios.h>
#include <unistd.h>

namespace {

// An instrument that notes every call and answers from a table (1 for what it does not know).
class TInstrumentFactice : public IInstrumentMesure {
public:
    // Only noted: serial makers log one "vide" before their queries, and apresVidage strips it
    // before comparing.
    void videEntree() override { journal << "vide"; }
    double GetFloat(const QByteArray &c) override { return reponse("GetFloat", c); }
    QByteArray GetString(const QByteArray &c) override
    {
        journal << "GetString " + c;
        // An unknown string query throws as a silent line would; the probe check relies on this
        // when CH2 gives no answer.
        if (!chaines.count(c))
            throw EserieError("Pas de réponse à : " + QString::fromLatin1(c));
        return chaines[c];
    }
    void EnvoieCommandeSimple(const QByteArray &c) override { journal << "Simple " + c; }
    void EnvoieCommandeRapide(const QByteArray &c) override
    {
        // The suffix marks a command sent while a test has set dansUneAttente, so a stop sent
        // inside a cycle's wait can be told apart from one sent after it.
        journal << "Rapide " + c + (dansUneAttente ? " (dans une attente)" : "");
        // What the user does while the command waits for its completion.
        if (pendantRapide)
            pendantRapide();
        // Simulates a time-out on a quick command; stopAction expects this text to reach the
        // view's message.
        if (rapideEchoue)
            throw EserieError("Pas de réponse à " + QString::fromLatin1(c) + " au bout de 2 secondes");
    }
    double QueryFloat(const QByteArray &c) override { return reponse("QueryFloat", c); }
    double QueryFloatSiglent(const QByteArray &c) override { return reponse("QueryFloatSiglent", c); }
    void Ecrit(const QByteArray &c) override { journal << "Ecrit " + c; }
    void QueryWave(int voie) override
    {
        journal << "QueryWave " + QByteArray::number(voie);
        // A non-empty erreurForme makes a waveform read fail like a link error, which stops the
        // cycle.
        if (!erreurForme.isEmpty())
            throw EserieError(erreurForme);
    }
    double phase() override
    {
        journal << "phase";
        return phaseFormes;
    }
    void unLock() override { journal << "unLock"; }
    void pause(int ms) override { journal << "pause " + QByteArray::number(ms); }

    // Logs "<kind> <command>" and answers from valeurs, or 1.0 for a command that is not there;
    // for example ":MEAS:SOUR CHAN1;VRMS?" is absent after init, so Ve reads 1 and its label is
    // "Ve=1 V".
    double reponse(const char *quoi, const QByteArray &c)
    {
        journal << QByteArray(quoi) + ' ' + c;
        auto it = valeurs.find(c);
        return it == valeurs.end() ? 1.0 : it->second;
    }

    // Every call in order, as "<kind> <command>"; tests compare it whole, count entries or look at
    // the last one.
    QList<QByteArray> journal;
    std::map<QByteArray, double> valeurs;
    std::map<QByteArray, QByteArray> chaines;
    // What phase() returns after the waveforms are read: 45, the same as the phase query in init,
    // so both paths give the same value.
    double phaseFormes = 45;
    QString erreurForme;
    bool rapideEchoue = false;
    // Set by a test while the cycle lets the interface handle its events.
    bool dansUneAttente = false;
    // Run inside EnvoieCommandeRapide before any failure is thrown, to act while the command
    // waits.
    std::function<void()> pendantRapide;
};

// Keeps the latest value of each view call, except minuteries, which holds every timer change (the
// period in ms, or 0 when stopped), and repeints and messages, which hold every call.
class TVueNotee : public IVueMultimetre {
public:
    void panneau(int n, const QString &t) override { panneaux[size_t(n)] = t; }
    void labelVoie(int i, const QString &t) override { labels[i] = t; }
    void hintVoie(int i, const QString &t) override { hints[i] = t; }
    void titreVoie(int i, const QString &t) override { titres[i] = t; }
    // The text is kept only while the error is shown, so hiding it leaves the last text in place.
    void erreurLecture(bool visible, const QString &t) override
    {
        erreurLectureVisible = visible;
        if (visible)
            erreurLectureTexte = t;
    }
    void erreurVisible(bool v) override { labelErreur = v; }
    void actions(const TEtatActions &e) override { etat = e; }
    void minuterie(bool actif, int ms) override { minuteries << (actif ? ms : 0); }
    void mesureCoche(bool c) override { coche = c; }
    void acqAutoCoche(bool c) override { acqAutoCB = c; }
    void acqAutoVisible() override { acqAuto = true; }
    void repeint(bool immediat) override { repeints << immediat; }
    void message(const QString &t) override { messages << t; }
    // The cycle calls this while it lets the interface handle events; surPompe is where a test
    // plays the user's click or key at that moment.
    void pompe() override
    {
        if (surPompe)
            surPompe();
    }

    std::array<QString, 5> panneaux;
    std::map<int, QString> labels, hints, titres;
    bool erreurLectureVisible = false;
    QString erreurLectureTexte;
    bool labelErreur = false;
    TEtatActions etat;
    QList<int> minuteries;
    bool coche = false;
    bool acqAutoCB = false;
    bool acqAuto = false;
    QList<bool> repeints;
    QStringList messages;
    std::function<void()> surPompe;
};

// Drops only the leading "vide" entries, so one sent later in the cycle would still fail the
// comparison.
QList<QByteArray> apresVidage(QList<QByteArray> j)
{
    while (!j.isEmpty() && j.first() == "vide")
        j.removeFirst();
    return j;
}

} // namespace

class TestCycle : public QObject {
    Q_OBJECT

    std::unique_ptr<TInstrumentFactice> inst;
    std::unique_ptr<TVueNotee> vue;
    std::unique_ptr<TMultimetre> mm;

private slots:
    void init()
    {
        // The globals are shared by every test and must start the same each time; the C locale
        // fixes how numbers are written in labels such as "f=1 kHz".
        constructeur = oAgilent;
        QLocale::setDefault(QLocale::c());
        arretAcquisition = false;
        inst = std::make_unique<TInstrumentFactice>();
        vue = std::make_unique<TVueNotee>();
        mm = std::make_unique<TMultimetre>(*inst, vue.get());
        // Frequency 1 kHz in range, 1 V readings in range, phase 45.
        inst->valeurs[":MEAS:SOUR CHAN1;FREQ?"] = 1000;
        inst->valeurs[":MEAS:SOUR CHAN1;PHAS?"] = 45;
    }
    void cleanup()
    {
        // The multimeter is built on the instrument and on the view, so it goes first.
        mm.reset();
        vue.reset();
        inst.reset();
        constructeur = oNone;
        arretAcquisition = false;
    }

    void litNombreMesure_data()
    {
        QTest::addColumn<QByteArray>("reponse");
        QTest::addColumn<double>("valeur");
        // LitNombreUnite accepts an SI prefix and a unit after the number; "9.9E+37", text, an
        // empty reply and two numbers all give NaN.
        QTest::newRow("bare") << QByteArray("1000") << 1000.0;
        QTest::newRow("scientific") << QByteArray("+1.000000E+03") << 1000.0;
        QTest::newRow("prefix and unit") << QByteArray("1.000kHz") << 1000.0;
        QTest::newRow("exponent and unit") << QByteArray("1.000E+03Hz") << 1000.0;
        QTest::newRow("prefix only") << QByteArray("1.000k") << 1000.0;
        QTest::newRow("millivolts") << QByteArray("20.0mV") << 0.02;
        QTest::newRow("micro as u") << QByteArray("2.5us") << 2.5e-6;
        QTest::newRow("space before unit") << QByteArray(" -45.0 ") << -45.0;
        QTest::newRow("percent") << QByteArray("50.0%") << 50.0;
        QTest::newRow("cannot measure") << QByteArray("9.9E+37") << NaN();
        QTest::newRow("text") << QByteArray("****") << NaN();
        QTest::newRow("empty") << QByteArray("") << NaN();
        QTest::newRow("two numbers") << QByteArray("1.5 2") << NaN();
    }
    void litNombreMesure()
    {
        QFETCH(QByteArray, reponse);
        QFETCH(double, valeur);
        const double v = LitNombreUnite(reponse);
        if (std::isnan(valeur))
            QVERIFY(std::isnan(v));
        else
            QCOMPARE(v, valeur);
    }

    // Default channels: f on CH1, Ve on CH1, Vs on CH2, phase on CH1.
    void commandesParConstructeur_data()
    {
        QTest::addColumn<int>("maker");
        QTest::addColumn<QList<QByteArray>>("commandes");
        // Expected order: the time base, the CH1 and CH2 ranges, then one query for each active
        // channel (f, Ve, Vs, phase).
        QTest::newRow("Agilent") << int(oAgilent)
                                 << QList<QByteArray>{"GetFloat :TIM:RANG?", "GetFloat :CHAN1:RANG?",
                                                      "GetFloat :CHAN2:RANG?", "GetFloat :MEAS:SOUR CHAN1;FREQ?",
                                                      "GetFloat :MEAS:SOUR CHAN1;VRMS?",
                                                      "GetFloat :MEAS:SOUR CHAN2;VRMS?",
                                                      "GetFloat :MEAS:SOUR CHAN1;PHAS?"};
        QTest::newRow("Francaise d'Instrumentation")
            << int(oFI)
            << QList<QByteArray>{"GetFloat :TIM:RANG?", "GetFloat :CHAN1:RANG?", "GetFloat :CHAN2:RANG?",
                                 "GetFloat :MEAS:SOUR CHAN1;FREQ?", "GetFloat :MEAS:SOUR CHAN1;VRMS?",
                                 "GetFloat :MEAS:SOUR CHAN2;VRMS?", "GetFloat :MEAS:SOUR CHAN1;PHAS?"};
        // The serial maker asks no phase and ends the cycle by unlocking the front panel.
        QTest::newRow("Rigol serial") << int(oRigol)
                                      << QList<QByteArray>{"GetFloat :TIM:SCAL?", "GetFloat :CHAN1:SCAL?",
                                                           "GetFloat :CHAN2:SCAL?", "GetFloat :MEAS:FREQ? CHAN1",
                                                           "GetFloat :MEAS:VRMS? CHAN1", "GetFloat :MEAS:VRMS? CHAN2",
                                                           "Simple :KEY:LOCK DIS"};
        // The waveform makers read both waveforms with a 100 ms pause between them, compute the
        // phase from them and unlock the panel.
        const QList<QByteArray> formes{"QueryWave 1", "pause 100", "QueryWave 2", "phase", "unLock"};
        QTest::newRow("Rigol USB") << int(oRigolUSB)
                                   << QList<QByteArray>{"QueryFloat :TIM:SCAL?", "QueryFloat :CHAN1:SCAL?",
                                                        "QueryFloat :CHAN2:SCAL?", "QueryFloat :MEAS:FREQ? CHAN1",
                                                        "QueryFloat :MEAS:VRMS? CHAN1",
                                                        "QueryFloat :MEAS:VRMS? CHAN2"} + formes;
        QTest::newRow("Rigol VISA") << int(oRigolVisa)
                                    << QList<QByteArray>{"QueryFloat :TIM:SCAL?", "QueryFloat :CHAN1:SCAL?",
                                                         "QueryFloat :CHAN2:SCAL?", "QueryFloat :MEAS:FREQ? CHAN1",
                                                         "QueryFloat :MEAS:VRMS? CHAN1",
                                                         "QueryFloat :MEAS:VRMS? CHAN2"} + formes;
        QTest::newRow("Siglent") << int(oSiglent)
                                 << QList<QByteArray>{"QueryFloatSiglent TDIV?", "QueryFloatSiglent C1:VDIV?",
                                                      "QueryFloatSiglent C2:VDIV?", "QueryFloatSiglent C1:PAVA? FREQ",
                                                      "QueryFloatSiglent C1:PAVA? RMS",
                                                      "QueryFloatSiglent C2:PAVA? RMS"} + formes;
        // This maker selects a source before each measurement; the phase needs SOURce2 CH2 and
        // SOURce1 CH1 before ":MEAS:PHAS?".
        QTest::newRow("GoodWill") << int(oGoodWill)
                                  << QList<QByteArray>{"GetFloat :TIM:RANG?", "GetFloat :CHAN1:RANG?",
                                                       "GetFloat :CHAN2:RANG?", "GetString :MEAS:SOURce1 CH1",
                                                       "GetFloat :MEAS:FREQ?", "GetString :MEAS:SOURce1 CH1",
                                                       "GetFloat :MEAS:RMS?", "GetString :MEAS:SOURce1 CH2",
                                                       "GetFloat :MEAS:RMS?", "GetString :MEAS:SOURce2 CH2",
                                                       "GetString :MEAS:SOURce1 CH1", "GetFloat :MEAS:PHAS?"};
    }
    void commandesParConstructeur()
    {
        QFETCH(int, maker);
        QFETCH(QList<QByteArray>, commandes);
        constructeur = Tconstructeur(maker);
        // A GoodWill answers the source it takes.
        for (const char *c : {"CH1", "CH2"}) {
            // Each source selection answers with the source asked, which the cycle reads back
            // through GetString.
            inst->chaines[":MEAS:SOURce1 " + QByteArray(c)] = c;
            inst->chaines[":MEAS:SOURce2 " + QByteArray(c)] = c;
        }
        mm->LectureVoies();
        const bool serie = estSerie(constructeur);
        // Only serial makers empty the input, and exactly once per cycle.
        QCOMPARE(inst->journal.count("vide"), serie ? 1 : 0);
        QCOMPARE(apresVidage(inst->journal), commandes);
        QCOMPARE(vue->labels[1], QString("Ve=1 V"));
        if (constructeur == oRigol) {
            // A Rigol on the serial link measures no phase: the reading fails with its reason,
            // never with a made-up value, and no point is recorded.
            QVERIFY(mm->Graphe.ErreurLectureGlb);
            QCOMPARE(vue->labels[3], mm->Graphe.voie[3].Nom + "=???");
            QCOMPARE(vue->panneaux[0], "Phase non mesurable avec un RIGOL sur la voie série : désactiver la voie "
                                           + mm->Graphe.voie[3].Nom);
            QCOMPARE(vue->hints[3], vue->panneaux[0]);
            QCOMPARE(mm->Graphe.NbrePoints, 0);
        } else {
            QVERIFY(!mm->Graphe.ErreurLectureGlb);
            // ":MEAS:PHAS?" is not in the table, so that maker reads the default 1.0; the others
            // get 45 from the table or from phaseFormes.
            QCOMPARE(mm->Graphe.voie[3].valeurCourante, maker == oGoodWill ? 1.0 : 45.0);
        }
    }

    void lectureEchouee_data()
    {
        QTest::addColumn<QByteArray>("commande");
        QTest::addColumn<int>("voie");
        QTest::addColumn<int>("panneau");
        QTest::addColumn<QString>("texte");
        QTest::newRow("frequency") << QByteArray(":MEAS:SOUR CHAN1;FREQ?") << 0 << 0 << "Moins de deux périodes ?";
        QTest::newRow("voltage on CH2") << QByteArray(":MEAS:SOUR CHAN2;VRMS?") << 2 << 2 << "CH2 saturée ?";
        QTest::newRow("phase") << QByteArray(":MEAS:SOUR CHAN1;PHAS?") << 3 << 0 << "Moins de deux périodes ?";
    }
    // A NaN reply on one channel: frequency and phase errors are shown in panel 0, a CH2 voltage
    // error in panel 2, always with the same text as the channel's hint.
    void lectureEchouee()
    {
        QFETCH(QByteArray, commande);
        QFETCH(int, voie);
        QFETCH(int, panneau);
        QFETCH(QString, texte);
        // Makes channel 3 the last one the cycle reads, which the later-channels loop below also
        // assumes.
        mm->Graphe.DerniereVoie = 3;
        // With MesureCB unchecked each good cycle records its point, giving one point to compare
        // against.
        mm->LectureVoies();   // a first good cycle: the point is recorded (MesureCB unchecked)
        QCOMPARE(mm->Graphe.NbrePoints, 1);
        const double avant = mm->Graphe.voie[size_t(voie)].valeurCourante;
        vue->labels.clear();
        inst->journal.clear();
        inst->valeurs[commande] = NaN();

        mm->LectureVoies();
        const Tvoie &v = mm->Graphe.voie[size_t(voie)];
        QCOMPARE(vue->labels[voie], v.Nom + "=???");
        QCOMPARE(vue->panneaux[size_t(panneau)], texte);
        QCOMPARE(vue->hints[voie], texte);
        QCOMPARE(vue->panneaux[4], QString("Erreur sur une mesure => point non acquis"));
        QVERIFY(vue->labelErreur);
        QVERIFY(vue->etat.stop);
        QVERIFY(v.erreurLecture);
        // A failed channel keeps its previous value and the cycle records no point.
        QCOMPARE(v.valeurCourante, avant);   // the previous reading again
        QCOMPARE(mm->Graphe.NbrePoints, 1);  // no point
        // Reading stops at the failed channel: no later label is set and the failing query is the
        // last entry in the journal.
        for (int j = voie + 1; j <= 3; ++j)
            QVERIFY(!vue->labels.count(j));   // later channels untouched, not read
        QCOMPARE(inst->journal.last(), QByteArray("GetFloat ") + commande);
    }

    void elargissement_data()
    {
        QTest::addColumn<int>("voie");
        QTest::addColumn<double>("maxi");
        QTest::addColumn<double>("lecture");
        QTest::addColumn<double>("mini2");
        QTest::addColumn<double>("maxi2");
        QTest::addColumn<QString>("titre");
        // A reading outside [mini, maxi] widens the scale to round bounds and retitles the
        // channel: 12300 Hz over a 10 kHz maximum gives 100 Hz..20 kHz, and 37 Hz gives a 30 Hz
        // minimum.
        QTest::newRow("12.3 kHz") << 0 << 10000.0 << 12300.0 << 100.0 << 20000.0 << "CH1 100 Hz..20 kHz";
        QTest::newRow("37 Hz") << 0 << 10000.0 << 37.0 << 30.0 << 10000.0 << "CH1 30 Hz..10 kHz";
        QTest::newRow("0.3 Hz") << 0 << 10000.0 << 0.3 << 0.3 << 10000.0 << "CH1 300 mHz..10 kHz";
        // 3.7 V over a 2 V maximum gives 0..4 V; a phase of 120 over 90 gives ±200.
        QTest::newRow("3.7 V") << 1 << 2.0 << 3.7 << 0.0 << 4.0 << "CH1 efficace +4 V";
        QTest::newRow("phase 120") << 3 << 90.0 << 120.0 << -180.0 << 200.0 << "CH1 phase(1,2) \u00B1200.0 \u00B0";
        // In range: no new title and no repaint; each widening repaints exactly once.
        QTest::newRow("in range") << 1 << 5.0 << 3.7 << 0.0 << 5.0 << "";
    }
    void elargissement()
    {
        QFETCH(int, voie);
        QFETCH(double, maxi);
        QFETCH(double, lecture);
        QFETCH(double, mini2);
        QFETCH(double, maxi2);
        QFETCH(QString, titre);
        Tvoie &v = mm->Graphe.voie[size_t(voie)];
        v.maxi = maxi;
        // The empty entry for channel 2 is never used, since no row widens it.
        const QByteArray commandes[] = {":MEAS:SOUR CHAN1;FREQ?", ":MEAS:SOUR CHAN1;VRMS?", "", ":MEAS:SOUR CHAN1;PHAS?"};
        inst->valeurs[commandes[voie]] = lecture;
        mm->LectureVoies();
        QCOMPARE(v.mini, mini2);
        QCOMPARE(v.maxi, maxi2);
        QCOMPARE(vue->titres.count(voie) ? vue->titres[voie] : QString(), titre);
        QCOMPARE(vue->repeints.size(), titre.isEmpty() ? 0 : 1);
    }

    void incertitudes()
    {
        inst->valeurs[":TIM:RANG?"] = 0.01;
        inst->valeurs[":CHAN2:RANG?"] = 8;
        mm->LectureVoies();
        QCOMPARE(baseDeTemps, 0.01);
        QCOMPARE(calibreVoie[2], 8.0);
        QCOMPARE(frequenceCourante, 1000.0);
        // With a 0.01 time base the frequency uncertainty is 0.1 + 1e6 × 0.01 / 2048 ≈ 4.98 Hz.
        QCOMPARE(mm->Graphe.voie[0].incertitudeCourante, 0.1 + 1e6 * 0.01 / 2048);
        // An 8 V range on CH2 gives 0.0078125 V, which is 8 / 1024.
        QCOMPARE(mm->Graphe.voie[2].incertitudeCourante, 0.0078125);
        QVERIFY(mm->Graphe.voie[5].valeurCourante >= 0);
    }

    void stopPendantLesCalibres()
    {
        constructeur = oRigol;
        // Stop comes with the first event pump, after the three ranges: no channel is read and no
        // point kept, yet the serial maker still unlocks its panel.
        vue->surPompe = [] { arretAcquisition = true; };
        mm->LectureVoies();
        QCOMPARE(apresVidage(inst->journal),
                 (QList<QByteArray>{"GetFloat :TIM:SCAL?", "GetFloat :CHAN1:SCAL?", "GetFloat :CHAN2:SCAL?",
                                    "Simple :KEY:LOCK DIS"}));
        QVERIFY(vue->labels.empty());
        QCOMPARE(mm->Graphe.NbrePoints, 0);
    }

    void stopApresUneVoie()
    {
        int pompes = 0;
        // Stop comes with the second pump: the frequency is read and labelled, then the cycle ends
        // before Ve.
        vue->surPompe = [&] { arretAcquisition = ++pompes == 2; };
        mm->LectureVoies();
        QCOMPARE(vue->labels.size(), size_t(1));
        QCOMPARE(inst->journal.last(), QByteArray("GetFloat :MEAS:SOUR CHAN1;FREQ?"));
        QCOMPARE(mm->Graphe.NbrePoints, 0);
    }

    void pasDeCycleDansUnCycle()
    {
        // The user unchecks MesureCB and types a space while the cycle handles its events.
        mm->setMesureCB(true);
        int pompes = 0;
        // Unchecking and a space bar during the first pump: the space bar asks for a point, which
        // runs no cycle inside the running one (":TIM:RANG?" once) and sets arretAcquisition
        // instead.
        vue->surPompe = [&] {
            if (++pompes == 1) {
                mm->setMesureCB(false);
                QVERIFY(mm->ToucheEspace());
            }
        };
        mm->LectureVoies();
        QCOMPARE(inst->journal.count("GetFloat :TIM:RANG?"), 1);
        QVERIFY(arretAcquisition);   // the click ended the running cycle
        vue->surPompe = {};
        // After that the next cycle runs as usual.
        mm->LectureVoies();
        QCOMPARE(inst->journal.count("GetFloat :TIM:RANG?"), 2);
    }

    void acquisitionAutomatique()
    {
        // Checking automatic acquisition forces MesureCB on and shows Start but not Stop.
        mm->setAcqAutoCB(true);
        QVERIFY(mm->MesureCB);   // forced checked
        QVERIFY(vue->coche);
        QVERIFY(vue->etat.startVisible && !vue->etat.stopVisible);
        mm->StartBtnClick();
        QVERIFY(mm->Graphe.acqAutoEnCours);
        QVERIFY(!vue->etat.startVisible && vue->etat.stopVisible);
        // 255 points: the first tick records the 256th point even with no earlier value, then
        // recording is disabled and the second tick adds nothing.
        mm->Graphe.NbrePoints = 255;
        mm->TimerTimer();   // first reading: no old value, recorded all the same
        QCOMPARE(mm->Graphe.NbrePoints, 256);
        QVERIFY(!vue->etat.enregistre);
        mm->TimerTimer();
        QCOMPARE(mm->Graphe.NbrePoints, 256);
        // The readings go on being refreshed.
        QCOMPARE(vue->minuteries.last(), 1000);
        mm->StopBtnClick();
        QVERIFY(!mm->Graphe.acqAutoEnCours);
        mm->setAcqAutoCB(false);
        QVERIFY(!vue->etat.startVisible && !vue->etat.stopVisible);
    }

    void chaineDuTimer()
    {
        mm->setMesureCB(true);
        // Checking MesureCB sets arretAcquisition.
        QVERIFY(arretAcquisition);
        vue->minuteries.clear();
        mm->TimerTimer();
        // Off at the start of the cycle, on again only at its end.
        QCOMPARE(vue->minuteries.first(), 0);
        QCOMPARE(vue->minuteries.last(), 1000);
        QVERIFY(!vue->minuteries.mid(0, vue->minuteries.size() - 2).contains(1000));
        // Continuous update records nothing by itself: the space bar does.
        QCOMPARE(mm->Graphe.NbrePoints, 0);
        // Two equal readings count as stable, so the space bar records a point.
        mm->TimerTimer();   // a second reading, equal: stable
        QVERIFY(mm->ToucheEspace());
        QCOMPARE(mm->Graphe.NbrePoints, 1);

        mm->setMesureCB(false);
        vue->minuteries.clear();
        // Unchecked, the cycle records its own point and leaves the timer off.
        mm->LectureVoies();
        QCOMPARE(vue->minuteries.last(), 0);
        QCOMPARE(mm->Graphe.NbrePoints, 2);   // unchecked: the cycle records its point
    }

    void premiereLectureInstable()
    {
        mm->setMesureCB(true);
        mm->TimerTimer();
        // After the first reading there is no earlier value (NaN), so the space bar records
        // nothing and shows the instability text.
        QVERIFY(mm->ToucheEspace());   // oldValeur is NaN after the first reading
        QCOMPARE(mm->Graphe.NbrePoints, 0);
        QVERIFY(vue->erreurLectureVisible);
        QCOMPARE(vue->erreurLectureTexte, QString("Données instables (cf Avg)"));
        mm->TimerTimer();   // the next cycle hides it
        QVERIFY(!vue->erreurLectureVisible);
    }

    void majActions_data()
    {
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("enregistre");
        QTest::addColumn<bool>("undo");
        QTest::addColumn<bool>("korvalis");
        // Recording is allowed below 256 points, undo and reset from 3, the export from 4; the
        // timer runs only below 256, and the space bar is accepted when recording is.
        QTest::newRow("0") << 0 << true << false << false;
        QTest::newRow("3") << 3 << true << true << false;
        QTest::newRow("4") << 4 << true << true << true;
        QTest::newRow("256") << 256 << false << true << true;
    }
    void majActions()
    {
        QFETCH(int, points);
        QFETCH(bool, enregistre);
        QFETCH(bool, undo);
        QFETCH(bool, korvalis);
        mm->Graphe.NbrePoints = points;
        mm->MesureCB = true;
        mm->MajActions();
        QCOMPARE(vue->etat.enregistre, enregistre);
        QCOMPARE(vue->etat.undo, undo);
        QCOMPARE(vue->etat.reset, undo);
        QCOMPARE(vue->etat.korvalis, korvalis);
        QCOMPARE(vue->minuteries.last(), points < 256 ? 1000 : 0);
        QCOMPARE(mm->ToucheEspace(), enregistre);
    }

    void touches()
    {
        // F8 is handled and shows automatic acquisition; F7 is not handled.
        QVERIFY(mm->FormShortCut(Qt::Key_F8));
        QVERIFY(vue->acqAuto);
        QVERIFY(!mm->FormShortCut(Qt::Key_F7));
    }

    void erreurDeLiaison()
    {
        constructeur = oRigolUSB;
        // A waveform read failure stops everything: the panel shows the error after the fixed
        // prefix, MesureCB is unchecked, the view repaints once at once, the panel is unlocked
        // last and the timer is off.
        inst->erreurForme = "Pas de données de CH1";
        mm->setMesureCB(true);
        mm->TimerTimer();
        QCOMPARE(vue->panneaux[4], QString("Arrêt après attente d'une seconde : Pas de données de CH1"));
        QVERIFY(!mm->MesureCB);
        QVERIFY(!vue->coche);
        QVERIFY(vue->labelErreur);
        QVERIFY(vue->etat.stop);
        QVERIFY(mm->Graphe.ErreurLectureGlb);
        QCOMPARE(vue->repeints, QList<bool>{true});
        QCOMPARE(inst->journal.last(), QByteArray("unLock"));
        QCOMPARE(vue->minuteries.last(), 0);
    }

    void stopAction()
    {
        mm->setMesureCB(true);
        // *RST times out: its text is passed to the view's message, yet the multimeter still ends
        // stopped with Stop disabled.
        inst->rapideEchoue = true;
        mm->StopActionExec();
        QVERIFY(arretAcquisition);
        QVERIFY(!mm->MesureCB);
        QVERIFY(!vue->etat.stop);
        QCOMPARE(inst->journal.last(), QByteArray("Rapide *RST"));
        QCOMPARE(vue->messages, QStringList{"Pas de réponse à *RST au bout de 2 secondes"});
    }

    // Stop ends the continuous update and the automatic acquisition: no timer stays armed
    // and nothing checks "active" again.
    void stopSansMinuterie_data()
    {
        QTest::addColumn<bool>("automatique");
        QTest::newRow("continuous update after a failed reading") << false;
        QTest::newRow("automatic acquisition (F8)") << true;
    }
    void stopSansMinuterie()
    {
        QFETCH(bool, automatique);
        if (automatique) {
            mm->setAcqAutoCB(true);
            vue->acqAutoCB = true;
            mm->StartBtnClick();
        } else {
            mm->setMesureCB(true);
        }
        // A failed CH2 reading still arms the timer at the end of its cycle; Stop must then disarm
        // it, uncheck both boxes, hide Start and Stop, and a later MajActions must not arm it
        // again.
        inst->valeurs[":MEAS:SOUR CHAN2;VRMS?"] = NaN();
        mm->TimerTimer();
        QVERIFY(vue->etat.stop);
        QCOMPARE(vue->minuteries.last(), 1000);   // armed at the end of the failed cycle
        mm->StopActionExec();
        QCOMPARE(vue->minuteries.last(), 0);
        QVERIFY(!mm->MesureCB && !vue->coche);
        QVERIFY(!mm->Graphe.acqAutoEnCours);
        QVERIFY(!mm->AcqAutoCB && !vue->acqAutoCB);
        QVERIFY(!vue->etat.startVisible && !vue->etat.stopVisible);
        // Any later handler leaves it so.
        mm->MajActions();
        QCOMPARE(vue->minuteries.last(), 0);
        QVERIFY(!mm->MesureCB);
        // Only one *RST is sent.
        QCOMPARE(inst->journal.count("Rapide *RST"), 1);
    }

    // Stop pressed while a cycle waits: "*RST" follows the cycle's exchanges, never inside
    // them; and while "*RST" waits, no cycle starts.
    void stopPendantUnCycle()
    {
        constructeur = oRigol;
        mm->setMesureCB(true);
        int pompes = 0;
        // On the second pump, after the frequency channel, Stop is pressed while dansUneAttente is
        // set, so a *RST sent right then would carry the suffix.
        vue->surPompe = [&] {
            if (++pompes == 2) {   // after the first channel
                inst->dansUneAttente = true;
                mm->StopActionExec();
                inst->dansUneAttente = false;
            }
        };
        // During *RST the user checks again and the timer fires; neither may start a cycle.
        inst->pendantRapide = [&] {
            // The user checks "active" again and the timer fires during the wait.
            mm->setMesureCB(true);
            mm->TimerTimer();
        };
        mm->TimerTimer();
        const QList<QByteArray> fin = inst->journal.mid(inst->journal.size() - 2);
        // *RST arrives without the suffix, after the cycle's exchanges, followed by the panel
        // unlock.
        QCOMPARE(fin, (QList<QByteArray>{"Rapide *RST", "Simple :KEY:LOCK DIS"}));
        // One ":TIM:SCAL?" shows the timer during *RST started no cycle; Ve was never read.
        QCOMPARE(inst->journal.count("GetFloat :TIM:SCAL?"), 1);
        QCOMPARE(inst->journal.count("GetFloat :MEAS:VRMS? CHAN1"), 0);
        // The check made during the wait starts the continuous update after it.
        QVERIFY(mm->MesureCB);
        QCOMPARE(vue->minuteries.last(), 1000);
        // Pressed between two cycles, "*RST" goes at once.
        inst->pendantRapide = {};
        vue->surPompe = {};
        mm->StopActionExec();
        QCOMPARE(inst->journal.last(), QByteArray("Rapide *RST"));
        QCOMPARE(vue->minuteries.last(), 0);
    }

    // The serial Rigol measures no phase: its phase channel is left out, with its message,
    // unless that would leave no ordinate or drop recorded points.
    void voiesNonMesurables_data()
    {
        QTest::addColumn<int>("maker");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("phaseSeule");
        QTest::addColumn<bool>("ecartee");
        // The phase channel is set aside only for the serial maker, with no recorded points and
        // another ordinate still active; the channel count and the recorded points never change.
        QTest::newRow("Rigol serial") << int(oRigol) << 0 << false << true;
        QTest::newRow("Rigol USB measures it") << int(oRigolUSB) << 0 << false << false;
        QTest::newRow("Agilent measures it") << int(oAgilent) << 0 << false << false;
        QTest::newRow("points recorded") << int(oRigol) << 3 << false << false;
        QTest::newRow("phase alone") << int(oRigol) << 0 << true << false;
    }
    void voiesNonMesurables()
    {
        QFETCH(int, maker);
        QFETCH(int, points);
        QFETCH(bool, phaseSeule);
        QFETCH(bool, ecartee);
        constructeur = Tconstructeur(maker);
        mm->Graphe.NbrePoints = points;
        if (phaseSeule) {
            mm->Graphe.voie[1].Active = mm->Graphe.voie[2].Active = false;
        }
        const QString phase = mm->Graphe.voie[3].Nom;
        QCOMPARE(mm->EcarteVoiesNonMesurables(), ecartee);
        QCOMPARE(mm->Graphe.voie[3].Active, !ecartee);
        QCOMPARE(mm->Graphe.NbrePoints, points);
        if (ecartee) {
            // Set aside: the last channel becomes 2, the message names it, and the next cycle
            // succeeds and records its point.
            QCOMPARE(mm->Graphe.DerniereVoie, 2);
            QCOMPARE(vue->messages,
                     QStringList{"Phase non mesurable avec un RIGOL sur la voie série : voie " + phase + " désactivée"});
            mm->LectureVoies();
            QVERIFY(!mm->Graphe.ErreurLectureGlb);
            QCOMPARE(mm->Graphe.NbrePoints, 1);
        } else {
            QVERIFY(vue->messages.isEmpty());
        }
    }

    void sondes_data()
    {
        QTest::addColumn<int>("maker");
        QTest::addColumn<QStringList>("messages");
        // Two makers read the probe factors as numbers and one as strings; with CH1 at 1 and CH2
        // at 10 the first row expects a warning on voie2.
        QTest::newRow("Agilent") << int(oAgilent) << QStringList{"Vérifier coeff. de sonde (PROB) sur voie2"};
        QTest::newRow("Hewlett-Packard") << int(oHewlett)
                                         << QStringList{"Vérifier coeff. de sonde (PROB) X10 sur voie1"};
        QTest::newRow("Rigol: no check") << int(oRigol) << QStringList();
    }
    void sondes()
    {
        QFETCH(int, maker);
        QFETCH(QStringList, messages);
        constructeur = Tconstructeur(maker);
        inst->valeurs[":CHAN1:PROB?"] = 1.0;
        inst->valeurs[":CHAN2:PROB?"] = 10.0;
        inst->chaines[":CHAN1:PROB?"] = "X10";   // CH2 does not answer: the check ends silently
        mm->VerifieSondes();
        QCOMPARE(vue->messages, messages);
    }

    // A Siglent measures what each channel asks for ("C1:PAVA? FREQ" for a frequency), read
    // from the simulated SDS1000X-E (CH1 a 1 kHz sine of 1 V peak); the uncertainty rules
    // then work on that value and on the frequency read.
    void siglentSimule_data()
    {
        QTest::addColumn<int>("ligne");   // of the table of measurements
        QTest::addColumn<double>("valeur");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("frequency") << 0 << 1000.0 << 1.0;
        // For a 1 V peak sine at 1 kHz: RMS √0.5 ≈ 0.707 V, amplitude and peak to peak 2 V, period
        // 1 ms, mean 0.
        QTest::newRow("rms") << 1 << std::sqrt(0.5) << 0.01;
        QTest::newRow("amplitude") << 4 << 2.0 << 0.05;
        QTest::newRow("period") << 6 << 1e-3 << 1e-6;
        // Rise time from -0.8 to +0.8 V, the 10 % and 90 % levels of a 2 V swing:
        // 2·asin(0.8)/(2π·1000) ≈ 0.295 ms.
        QTest::newRow("rise time") << 7 << std::asin(0.8) / (std::numbers::pi * 1000) << 2e-5;
        QTest::newRow("duty cycle") << 8 << 50.0 << 1.0;
        QTest::newRow("mean") << 9 << 0.0 << 0.01;
        QTest::newRow("peak to peak") << 10 << 2.0 << 0.05;
    }
    void siglentSimule()
    {
        QFETCH(int, ligne);
        QFETCH(double, valeur);
        QFETCH(double, tolerance);
        QTemporaryDir dossier;
        // The configuration goes to a temporary folder for the length of the test.
        qputenv("ONDIVAR_CONFIG", (dossier.path() + "/Ondivar.ini").toLocal8Bit());
        SimRigol sim({"--model", "SDS1000X-E"});
        QVERIFY(sim.ok());
        qputenv("ONDIVAR_VISA", sim.ressource.toLatin1());
        TRigolVisa visa;
        visa.setOpen(true);
        TRigol rigol(visa);
        rigol.isVisa = true;
        QVERIFY(rigol.open() && rigol.dialecteSiglent());
        constructeur = oSiglent;
        TInstrumentMesure instrument(nullptr, &rigol);
        TMultimetre m(instrument, vue.get());
        // The frequency on the abscissa, the measurement of the row on the first ordinate.
        if (ligne != 0) {
            // Channel 1 takes the row's measurement on input 1, with a maximum of 1e6 so that no
            // reading widens its scale.
            m.Graphe.voie[1].AppliqueMesure(TableMesures[size_t(ligne)]);
            m.Graphe.voie[1].NumVoie = 1;
            m.Graphe.voie[1].maxi = 1e6;
        }
        // Only f and the first ordinate are read.
        m.Graphe.DerniereVoie = 1;
        m.LectureVoies();
        // Unset before any check, so a failing check cannot leave it set for later tests.
        qunsetenv("ONDIVAR_VISA");
        QVERIFY2(!m.Graphe.ErreurLectureGlb, qPrintable(vue->panneaux[0] + vue->panneaux[1]));
        const Tvoie &v = m.Graphe.voie[ligne == 0 ? 0 : 1];
        QVERIFY2(std::fabs(v.valeurCourante - valeur) <= tolerance, qPrintable(QString::number(v.valeurCourante)));
        QVERIFY2(std::fabs(frequenceCourante - 1000) <= 1, qPrintable(QString::number(frequenceCourante)));
        QCOMPARE(baseDeTemps, 1e-3);
        QCOMPARE(calibreVoie[1], 0.5);
        // The uncertainty rules must give a finite value from the reading and the frequency, and a
        // non-zero one for f.
        QVERIFY(std::isfinite(v.incertitudeCourante) && v.incertitudeCourante >= 0);
        QVERIFY(std::isfinite(m.Graphe.voie[0].incertitudeCourante) && m.Graphe.voie[0].incertitudeCourante > 0);
    }

    void parametreSiglent()
    {
        // Every measurement of the table but the phase (read from the waveforms) has its parameter.
        for (const TvoieRecord &r : TableMesures)
            QCOMPARE(ParametreSiglent(r.Command.toByteArray()).isEmpty(), r.Command == "PHAS");
        QVERIFY(ParametreSiglent("XYZ").isEmpty());
    }

    // Through the program's exchange on a pseudo-terminal: replies with their unit.
    void parLaLiaisonSerie()
    {
        // Pseudo-terminal master: raw mode so bytes pass unchanged, non-blocking so the read loop
        // stops when nothing is left; ONDIVAR_PORTS maps port 1 to its slave side.
        const int maitre = posix_openpt(O_RDWR | O_NOCTTY);
        QVERIFY(maitre >= 0);
        grantpt(maitre);
        unlockpt(maitre);
        termios t;
        tcgetattr(maitre, &t);
        cfmakeraw(&t);
        tcsetattr(maitre, TCSANOW, &t);
        fcntl(maitre, F_SETFL, O_NONBLOCK);
        qputenv("ONDIVAR_PORTS", QByteArray("1=") + ptsname(maitre));
        // Replies with units go through the program's parsing: "707.1mV" gives 0.7071, "+3.54E-01"
        // gives 0.354, "4.000V" gives a 4 V range.
        const std::map<QByteArray, QByteArray> reponses{
            {":TIM:RANG?", "1.000E-02"}, {":CHAN1:RANG?", "4.000V"}, {":CHAN2:RANG?", "8.000V"},
            {":MEAS:SOUR CHAN1;FREQ?", "1.000kHz"}, {":MEAS:SOUR CHAN1;VRMS?", "707.1mV"},
            {":MEAS:SOUR CHAN2;VRMS?", "+3.54E-01"}, {":MEAS:SOUR CHAN1;PHAS?", "-45.0"}};
        QByteArray recu;
        QList<QByteArray> entendues;
        QSocketNotifier notif(maitre, QSocketNotifier::Read);
        // Reads all waiting bytes, splits them on '\n', logs each query and answers known ones
        // with CRLF; unknown queries get no reply.
        connect(&notif, &QSocketNotifier::activated, [&] {
            char buf[256];
            ssize_t n;
            while ((n = ::read(maitre, buf, sizeof buf)) > 0)
                recu.append(buf, n);
            qsizetype fin;
            while ((fin = recu.indexOf('\n')) >= 0) {
                const QByteArray ligne = recu.left(fin);
                recu.remove(0, fin + 1);
                entendues << ligne;
                auto it = reponses.find(ligne);
                if (it != reponses.end()) {
                    const QByteArray r = it->second + "\r\n";
                    QVERIFY(::write(maitre, r.constData(), size_t(r.size())) == r.size());
                }
            }
        });
        {
            // The block closes the port before the queries are counted and the master is closed.
            TPortSerie port;
            port.setComNumber(1);
            port.setOpen(true);
            TEchange echange(port);
            TInstrumentMesure instrument(&echange, nullptr);
            TMultimetre m(instrument, vue.get());
            m.LectureVoies();
            QVERIFY(!m.Graphe.ErreurLectureGlb);
            QCOMPARE(m.Graphe.voie[0].valeurCourante, 1000.0);
            QCOMPARE(m.Graphe.voie[1].valeurCourante, 0.7071);
            QCOMPARE(m.Graphe.voie[2].valeurCourante, 0.354);
            QCOMPARE(m.Graphe.voie[3].valeurCourante, -45.0);
            QCOMPARE(calibreVoie[1], 4.0);
            QCOMPARE(vue->labels[0], QString("f=1 kHz"));
            QCOMPARE(m.Graphe.NbrePoints, 1);
        }
        // Seven queries: the time base, two ranges and four channels.
        QCOMPARE(entendues.size(), 7);
        ::close(maitre);
    }

    // Through the simulated instrument, every reply from the first measurement on comes
    // after its time-out or behind line noise: the cycle stops with that cause and keeps no
    // point, instead of taking one reply for the next query's.
    void defautsDeLigne_data()
    {
        QTest::addColumn<int>("maker");
        QTest::addColumn<QString>("sim");
        QTest::addColumn<QString>("defaut");
        QTest::addColumn<QString>("panneau");
        const QString arret = QString::fromUtf8("Arrêt après attente d'une seconde : ");
        // Faults start at the fourth query, the frequency: a late reply must show the time-out
        // text for that query; a noisy one shows the unreadable-reply text, whose quoted bytes
        // vary, so only the start is compared.
        QTest::newRow("54622D late") << int(oAgilent) << "54622D" << "late=700" << arret + "Pas de réponse à : :MEAS:SOUR CHAN1;FREQ?";
        QTest::newRow("54622D noise") << int(oAgilent) << "54622D" << "noise=5"
                                      << arret + QString::fromUtf8("Réponse illisible de l'oscilloscope à :MEAS:SOUR CHAN1;FREQ? : « ");
        QTest::newRow("GDS-1102 late") << int(oGoodWill) << "GDS-1102" << "late=700" << arret + "Pas de réponse à : :MEAS:FREQ?";
        QTest::newRow("GDS-1102 noise") << int(oGoodWill) << "GDS-1102" << "noise=5"
                                        << arret + QString::fromUtf8("Réponse illisible de l'oscilloscope à :MEAS:FREQ? : « ");
    }
    void defautsDeLigne()
    {
        QFETCH(int, maker);
        QFETCH(QString, sim);
        QFETCH(QString, defaut);
        QFETCH(QString, panneau);
        constructeur = Tconstructeur(maker);
        // The program's clock runs four times faster: 700 ms of the line are 2.8 s for it.
        QElapsedTimer horloge;
        horloge.start();
        // The program's clock runs four times faster: 700 ms late on the line are 2.8 s for it.
        TickClock::setSource([&horloge] { return horloge.elapsed() * 4; });
        QProcess p;
        // Queries 1 to 3 are the time base and the two ranges.
        p.start(ONDIVAR_SIM_EXE, {"--baud", "230400", "--model", sim, "--seed", "3", "--fault", defaut, "--fault-after", "4"});
        QVERIFY(p.waitForStarted(5000) && p.waitForReadyRead(5000));
        // The simulator's first line is "PTY " followed by the path to open.
        const QByteArray pty = p.readLine().trimmed();
        QVERIFY(pty.startsWith("PTY "));
        qputenv("ONDIVAR_PORTS", "1=" + pty.mid(4));
        {
            TPortSerie port;
            port.setComNumber(1);
            port.setOpen(true);
            TEchange echange(port);
            TInstrumentMesure instrument(&echange, nullptr);
            TMultimetre m(instrument, vue.get());
            m.LectureVoies();
            QVERIFY(m.Graphe.ErreurLectureGlb);
            QVERIFY2(vue->panneaux[4].startsWith(panneau), qPrintable(vue->panneaux[4]));
            QCOMPARE(m.Graphe.NbrePoints, 0);
        }
        // The normal clock source is restored before the simulator is stopped, so later tests keep
        // real time.
        TickClock::setSource({});
        p.kill();
        p.waitForFinished(3000);
    }
};

QTEST_MAIN(TestCycle)
#include "tst_cycle.moc"
