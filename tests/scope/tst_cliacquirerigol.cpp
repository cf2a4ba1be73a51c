// "ondivar-cli acquire" for the instruments behind the Rigol driver: the simulated Rigol
// and Siglent instruments on loopback TCP and the USBTMC stand-in, the Korvalis stand-in.
#include "bancosc.h"
#include "scope/cliacquire.h"
#include "simengine.h"
#include "simrigol_client.h"

#include <QDir>
#include <cmath>

namespace {

// Same as in the Agilent tests: both streams of one run and its exit code, with -1 until
// cliAcquire returns.
struct Sortie {
    QString out, err;
    int rc = -1;
};

// The output and error streams are flushed before returning, so the strings hold everything
// written before they are copied out.
Sortie acquire(const QStringList &args)
{
    Sortie s;
    QTextStream out(&s.out), err(&s.err);
    s.rc = cliAcquire(args, out, err);
    out.flush();
    err.flush();
    return s;
}

// CH2 is a sine here, so ecart can compare both channels with SimSignal values.
const char *kCH1 = "sine,1.5,1000,0,0.25";
const char *kCH2 = "sine,0.8,2000,30,-0.1";

// The rows of numbers of a written or sent text (lines ending in LF or CR LF): each line whose fields (split on sep) are
// all numbers; the header lines and the line styles ("2" alone) are left out.
QList<QList<double>> rangees(const QString &texte, QChar sep)
{
    // Lines are split on LF and trimmed, which also drops the CR of CR LF endings; SkipEmptyParts
    // lets runs of separators count as one.
    QList<QList<double>> r;
    for (const QString &ligne : texte.split(QLatin1Char('\n'))) {
        const QStringList champs = ligne.trimmed().split(sep, Qt::SkipEmptyParts);
        // Single fields, such as the line style "2", are skipped here; an empty line is skipped
        // the same way.
        if (champs.size() < 2)
            continue;
        QList<double> v;
        for (const QString &c : champs) {
            bool ok = false;
            v << c.trimmed().toDouble(&ok);
            // One field that is not a number discards the whole line: "t\tVA\tVB" is left out,
            // while "0.001\t1.2\t-0.3" gives {0.001, 1.2, -0.3}.
            if (!ok) {
                v.clear();
                break;
            }
        }
        if (!v.isEmpty())
            r << v;
    }
    return r;
}

// Largest gap between the rows and the simulated signals (time in column 0).
double ecart(const QList<QList<double>> &rangs, int voies)
{
    // The two simulated signals are rebuilt from the same strings the instrument was given.
    SimSignal s[2];
    SimSignal::parse(QString::fromLatin1(kCH1), s[0]);
    SimSignal::parse(QString::fromLatin1(kCH2), s[1]);
    double pire = 0;
    for (const QList<double> &r : rangs) {
        // A row with the wrong number of columns returns INFINITY, so any tolerance check fails
        // instead of comparing misaligned values.
        if (r.size() != 1 + voies)
            return INFINITY;
        // Only the first voies channels are compared; with voies = 1, CH2's signal is never read.
        for (int v = 0; v < voies; ++v)
            pire = std::max(pire, std::fabs(r[1 + v] - s[v].valueAt(r[0])));
    }
    return pire;
}

} // namespace

// One simulated instrument for a test: ports kept off the serial line, the USB folder and
// the VISA resource set for it alone.
class TBancRigol : public TBancOsc {
public:
    bool demarre(const QStringList &args, bool usb)
    {
        // Serial ports 1 to 50 are each mapped to a path that does not exist in the bench folder,
        // e.g. "1=<folder>/absent;2=<folder>/absent;".
        QString ports;
        for (int n = 1; n <= 50; ++n)
            ports += QStringLiteral("%1=%2;").arg(n).arg(chemin(QStringLiteral("absent")));
        qputenv("ONDIVAR_PORTS", ports.toLocal8Bit());
        // The USB folder is created and exported before the instrument starts; SimRigol only gets
        // it when the run is over USBTMC.
        const QString dossierUsb = chemin(QStringLiteral("usb"));
        QDir().mkpath(dossierUsb);
        qputenv("ONDIVAR_USBTMC_DIR", dossierUsb.toLocal8Bit());
        instrument = std::make_unique<SimRigol>(args + QStringList{"--ch1", kCH1, "--ch2", kCH2},
                                                usb ? dossierUsb : QString());
        // On a failed start no VISA variable is touched, and the caller's QVERIFY stops the test.
        if (!instrument->ok())
            return false;
        // Over USB the VISA resource is removed, so the instrument can only be reached through the
        // USB folder; over TCP it names the simulator's resource.
        if (usb)
            qunsetenv("ONDIVAR_VISA");
        else
            qputenv("ONDIVAR_VISA", instrument->ressource.toLatin1());
        return true;
    }
    // Removes the VISA resource so no later test reaches an instrument that has been destroyed;
    // the other two variables are rewritten by the next demarre.
    ~TBancRigol() { qunsetenv("ONDIVAR_VISA"); }
    // The simulated instrument lives as long as the bench; its arguments always end with both
    // channels' signals.
    std::unique_ptr<SimRigol> instrument;
};

class TestCliAcquireRigol : public QObject {
    Q_OBJECT
    TDialogueNote note;

private slots:
    void init() { setDialogue(&note); }
    void cleanup() { setDialogue(nullptr); }

    // The file written holds the samples of the simulated signals, reduced to the count
    // asked for the Korvalis file, every sample for the tables.
    void fichier_data()
    {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("voies");
        QTest::addColumn<int>("rangs");
        QTest::addColumn<double>("tolerance");
        // One code of the 8-bit samples is a 25th of a division (0.5 V): 0.02 V.
        QTest::newRow("DS1000E TCP, 600 by default")
            << QStringList{"--model", "DS1000E"} << false << QStringList{} << "page.kvx" << 2 << 600 << 0.025;
        // rangs is the number of rows expected in the file and the count after "&" in a Korvalis
        // file: 1200 read, and 1024 asked still gives 1200 rows.
        QTest::newRow("DS1000Z TCP, 1200 read for 1024 asked")
            << QStringList{"--model", "DS1000Z"} << false << QStringList{"--points", "1024"} << "page.kvx" << 2 << 1200
            << 0.025;
        // 4096 samples read and the default 600 asked; a step of 6 keeps indices 0, 6, ..., 4092,
        // which is 683 rows. The upper-case extension is still taken as Korvalis.
        QTest::newRow("DS1000Z TCP, 4096 read for 600 asked: step 6")
            << QStringList{"--model", "DS1000Z", "--points", "4096"} << false << QStringList{} << "page.KVX" << 2 << 683
            << 0.025;
        // disp=0 switches CH2 off on the simulator, so only CH1 is read and only one channel is
        // checked.
        QTest::newRow("DS1000Z TCP, CH2 off")
            << QStringList{"--model", "DS1000Z", "--set2", "disp=0"} << false << QStringList{} << "page.kvx" << 1 << 600
            << 0.025;
        // The Siglent gives 1400 samples; a step of 2 keeps 700.
        QTest::newRow("Siglent TCP, 1400 read, step 2")
            << QStringList{"--model", "SDS1000X-E"} << false << QStringList{} << "page.kvx" << 2 << 700 << 0.025;
        QTest::newRow("DS1000Z USBTMC")
            << QStringList{"--model", "DS1000Z"} << true << QStringList{"--points", "8192"} << "page.kvx" << 2 << 1200
            << 0.025;
        // A CSV table keeps every sample read, 600 here, with no reduction.
        QTest::newRow("DS1000E USBTMC, CSV table, every sample")
            << QStringList{"--model", "DS1000E"} << true << QStringList{} << "table.csv" << 2 << 600 << 0.025;
        // Even with --points 600, an ASCII table keeps all 1200 samples.
        QTest::newRow("DS1000Z TCP, ASCII table, every sample")
            << QStringList{"--model", "DS1000Z"} << false << QStringList{"--points", "600"} << "table.txt" << 2 << 1200
            << 0.025;
        // A name with no extension is written as a Korvalis file; 2048 asked still gives all 1400
        // samples.
        QTest::newRow("Siglent TCP, no extension: Korvalis file")
            << QStringList{"--model", "SDS1000X-E"} << false << QStringList{"--points", "2048"} << "sans" << 2 << 1400
            << 0.025;
    }
    void fichier()
    {
        QFETCH(QStringList, sim);
        QFETCH(bool, usb);
        QFETCH(QStringList, options);
        QFETCH(QString, nom);
        QFETCH(int, voies);
        TBancRigol banc;
        QVERIFY(banc.demarre(sim, usb));
        const Sortie s = acquire(QStringList{"-o", banc.chemin(nom), "--nom1", "Ue", "--nom2", "Us"} + options);
        QVERIFY2(s.rc == 0, qPrintable(s.err));
        // The test expects the program to append ".KVX" to a name with no suffix: "sans" is looked
        // for as "sans.KVX".
        const QString ecrit = QFileInfo(nom).suffix().isEmpty() ? nom + QStringLiteral(".KVX") : nom;
        QFile f(banc.chemin(ecrit));
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(s.err));
        const QString texte = QString::fromLatin1(f.readAll());
        // The suffix is lower-cased, so "page.KVX" also takes the Korvalis branch below.
        const QString ext = QFileInfo(ecrit).suffix().toLower();
        QChar sep = QLatin1Char(' ');
        if (ext == QLatin1String("kvx")) {
            QVERIFY(texte.startsWith(QStringLiteral("QUINTARE KORVALIS WINDOWS 1.0\r\n")));
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("\r\n&(\\d+) VALEUR VAR\r\n")).match(texte);
            QVERIFY(m.hasMatch());
            // The announced row count must equal rangs, the same number the numeric rows are
            // checked against below.
            QTEST(m.captured(1).toInt(), "rangs");
        } else {
            // A CSV table puts the title between quotes: the identification holds commas.
            QVERIFY(texte.startsWith(ext == QLatin1String("csv") ? QStringLiteral("\"Acquisition par ")
                                                                 : QStringLiteral("Acquisition par ")));
            // Korvalis rows are separated by spaces, CSV rows by commas and ASCII rows by tabs.
            sep = ext == QLatin1String("csv") ? QLatin1Char(',') : QLatin1Char('\t');
        }
        QVERIFY(texte.contains(QStringLiteral("Ue")));
        // The second name appears only when CH2 was read.
        QCOMPARE(texte.contains(QStringLiteral("Us")), voies == 2);
        const QList<QList<double>> r = rangees(texte, sep);
        QTEST(int(r.size()), "rangs");
        QFETCH(double, tolerance);
        const double pire = ecart(r, voies);
        QVERIFY2(pire < tolerance, qPrintable(QString::number(pire)));
    }

    // The transfer text reaches Korvalis: a new file carries the line styles, an added
    // page none.
    void envoiKorvalis_data()
    {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("ordre");
        QTest::addColumn<QByteArray>("macro");
        QTest::addColumn<int>("rangs");
        QTest::newRow("DS1000Z TCP, new file") << QStringList{"--model", "DS1000Z"} << false << "load"
                                              << QByteArray("CLIP|LOAD") << 600;
        QTest::newRow("Siglent TCP, new page") << QStringList{"--model", "SDS1000X-E"} << false << "add"
                                              << QByteArray("CLIP|ADD") << 700;
        QTest::newRow("DS1000E USBTMC, new file") << QStringList{"--model", "DS1000E"} << true << "load"
                                                 << QByteArray("CLIP|LOAD") << 600;
    }
    void envoiKorvalis()
    {
        QFETCH(QStringList, sim);
        QFETCH(bool, usb);
        QFETCH(QString, ordre);
        TBancRigol banc;
        QVERIFY(banc.demarre(sim, usb));
        QVERIFY(banc.demarreStub());
        const Sortie s = acquire({"--korvalis", ordre});
        QVERIFY2(s.rc == 0, qPrintable(s.err));
        QTEST(banc.enregistre(QStringLiteral("macro-001.txt")), "macro");
        const QString texte = QString::fromUtf8(banc.enregistre(QStringLiteral("presse-papiers-001.txt")));
        QVERIFY(texte.contains(QStringLiteral("t\tVA\tVB\r\n")));
        // The line-style block "&2 LIGNE" followed by two lines "2" is sent exactly when the order
        // is load, and never with add.
        QCOMPARE(texte.contains(QStringLiteral("&2 LIGNE\r\n2\r\n2\r\n")), ordre == QLatin1String("load"));
        // The sent text is tab-separated; both channels must match the signals within the 8-bit
        // tolerance.
        const QList<QList<double>> r = rangees(texte, QLatin1Char('\t'));
        QTEST(int(r.size()), "rangs");
        QVERIFY2(ecart(r, 2) < 0.025, qPrintable(QString::number(ecart(r, 2))));
    }

    // CH2's waveform cut short: the page holds CH1 whole, and the exit code says the read
    // was incomplete. CH1 cut short: nothing is written.
    void lectureIncomplete_data()
    {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("message");
        // With --fault-after 2 the cut falls on CH2: exit code 3. With no --fault-after the cut
        // hits CH1: exit code 1, and nothing is written.
        QTest::newRow("DS1000Z, CH2 cut") << QStringList{"--model", "DS1000Z", "--fault", "truncate", "--fault-after", "2"}
                                          << 3 << "Lecture incomplète : CH2 affichée par l'oscilloscope n'a pas pu être lue";
        QTest::newRow("Siglent, CH2 cut") << QStringList{"--model", "SDS1000X-E", "--fault", "truncate", "--fault-after", "2"}
                                          << 3 << "Lecture incomplète : CH2 affichée par l'oscilloscope n'a pas pu être lue";
        QTest::newRow("DS1000Z, CH1 cut") << QStringList{"--model", "DS1000Z", "--fault", "truncate"} << 1
                                          << "Aucun enregistrement lu : rien n'est écrit ni envoyé.";
    }
    void lectureIncomplete()
    {
        QFETCH(QStringList, sim);
        QFETCH(int, rc);
        QFETCH(QString, message);
        TBancRigol banc;
        QVERIFY(banc.demarre(sim, false));
        const QString nom = banc.chemin(QStringLiteral("page.kvx"));
        const Sortie s = acquire({"-o", nom});
        QCOMPARE(s.rc, rc);
        QVERIFY2(s.err.contains(message), qPrintable(s.err));
        QFile f(nom);
        // The file exists only for an incomplete read; if CH1 itself fails there is no file.
        QCOMPARE(f.exists(), rc == 3);
        if (rc == 3) {
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QString texte = QString::fromLatin1(f.readAll());
            // No VB line means CH2 was left out of the page; at least the 600 CH1 rows remain and
            // match the signal.
            QVERIFY(!texte.contains(QStringLiteral("\r\nVB\r\n")));
            const QList<QList<double>> r = rangees(texte, QLatin1Char(' '));
            QVERIFY(r.size() >= 600);
            QVERIFY2(ecart(r, 1) < 0.025, qPrintable(QString::number(ecart(r, 1))));
        }
    }

    // Every fault of the line, once per transport: the run gives exactly the file of the run
    // without the fault, or fails with the French message naming what went wrong, leaving
    // the earlier file as it was.
    void defautsDeLigne_data()
    {
        QTest::addColumn<QStringList>("sim");
        QTest::addColumn<QString>("message");
        // Short names for the three simulated families used in the rows below.
        const QStringList z = {"--model", "DS1000Z"}, e = {"--model", "DS1000E"}, x = {"--model", "SDS1000X-E"};
        const struct {
            const char *nom;
            QStringList sim;
            const char *message;
        } lignes[] = {
            {"Z cut", z + QStringList{"--fault", "truncate"}, "Bloc de données incomplet sur la voie CH1 : 600 octets reçus sur 1200 annoncés"},
            {"E raw cut", e + QStringList{"--fault", "truncate"}, "Bloc de données incomplet sur la voie CH1 : 300 octets reçus sans en-tête, 600 attendus"},
            {"Z count digits", z + QStringList{"--fault", "baddigits"}, "En-tête du bloc de données illisible sur la voie CH1 : « #9A »"},
            {"Siglent count digits", x + QStringList{"--fault", "baddigits"}, "En-tête du bloc de données illisible sur la voie CH1 : « #9A »"},
            {"Z count short", z + QStringList{"--fault", "badcount=-20"}, "Bloc de données plus long qu'annoncé sur la voie CH1 : 1180 octets annoncés"},
            {"Siglent count long", x + QStringList{"--fault", "badcount=20"}, "Bloc de données incomplet sur la voie CH1 : "},
            {"Z count beyond memory", z + QStringList{"--fault", "badcount=99999999"}, "Bloc de données refusé sur la voie CH1 : 100001199 octets annoncés"},
            {"Z silent", z + QStringList{"--fault", "silence", "--fault-after", "2"}, "Pas de réponse de l'oscilloscope à « :TIM:MODE? »"},
            {"Siglent silent", x + QStringList{"--fault", "silence", "--fault-after", "2"}, "Pas de réponse de l'oscilloscope à « C1:TRA? »"},
            {"Z late time base", z + QStringList{"--fault", "held", "--fault-after", "4"}, "Pas de réponse de l'oscilloscope à « :TIM:SCAL? »"},
            {"Siglent late scale", x + QStringList{"--fault", "held", "--fault-after", "3"}, "Pas de réponse de l'oscilloscope à « C1:VDIV? »"},
            {"Z lost link", z + QStringList{"--fault", "drop"}, "Liaison perdue avec l'oscilloscope"},
        };
        // Each fault gives two rows, tagged " TCP" and " USBTMC"; the tag is the only thing that
        // carries the transport to defautsDeLigne.
        for (const auto &l : lignes) {
            for (const bool usb : {false, true}) {
                // A Rigol whose USB link is lost goes with its stand-in: its message is the USB transport's.
                QTest::newRow(qPrintable(QString::fromLatin1(l.nom) + (usb ? " USBTMC" : " TCP"))) << l.sim << QString::fromUtf8(l.message);
            }
        }
    }
    void defautsDeLigne()
    {
        QFETCH(QStringList, sim);
        QFETCH(QString, message);
        // The transport is read back from the row's tag, since it is not a data column.
        const bool usb = QString::fromLatin1(QTest::currentDataTag()).endsWith("USBTMC");
        const qsizetype f = sim.indexOf("--fault");
        // The simulator arguments before "--fault" describe the same instrument without the fault.
        const QStringList sain = sim.mid(0, f);
        QByteArray attendu;
        {
            // The fault-free reference run has its own bench in an inner scope, so its instrument
            // and environment are gone before the faulty bench starts.
            TBancRigol banc;
            QVERIFY(banc.demarre(sain, usb));
            const Sortie s = acquire({"-o", banc.chemin(QStringLiteral("sain.kvx"))});
            QVERIFY2(s.rc == 0, qPrintable(s.err));
            QFile a(banc.chemin(QStringLiteral("sain.kvx")));
            QVERIFY(a.open(QIODevice::ReadOnly));
            attendu = a.readAll();
        }
        TBancRigol banc;
        QVERIFY(banc.demarre(sim, usb));
        const QString nom = banc.chemin(QStringLiteral("page.kvx"));
        {
            // "avant" is written first so a failed run can be shown to leave the earlier file
            // untouched.
            QFile avant(nom);
            QVERIFY(avant.open(QIODevice::WriteOnly));
            avant.write("avant");
        }
        const Sortie s = acquire({"-o", nom});
        QFile apres(nom);
        QVERIFY(apres.open(QIODevice::ReadOnly));
        const QByteArray ecrit = apres.readAll();
        // A faulty run may still succeed, through a retry for instance; it must then give exactly
        // the bytes of the fault-free run.
        if (s.rc == 0) {
            QVERIFY2(ecrit == attendu, "a run that succeeds gives the fault-free file");
            return;
        }
        QCOMPARE(ecrit, QByteArray("avant"));
        // The message may go to the error stream or to the dialogue note, so both are searched;
        // count 1 checks that it is not repeated.
        const QString tout = s.err + note.messages.join(QLatin1Char('\n'));
        QVERIFY2(tout.contains(message), qPrintable(tout));
        QCOMPARE(tout.count(message), 1);
    }

    // An instrument of no family the program drives is not spoken to in a Rigol dialect:
    // "non reconnu" with its identification, said once, nothing written.
    void instrumentInconnu_data()
    {
        QTest::addColumn<bool>("usb");
        QTest::newRow("TCP") << false;
        QTest::newRow("USBTMC") << true;
    }
    void instrumentInconnu()
    {
        QFETCH(bool, usb);
        // --idn makes the simulator answer with another maker's identification, and the echo log
        // records every command it receives.
        const QString idn = QStringLiteral("KEYSIGHT TECHNOLOGIES,DSO-X 1204G,CN12345678,02.50.2019");
        TBancRigol banc;
        const QString journal = banc.chemin(QStringLiteral("commandes.log"));
        QVERIFY(banc.demarre({"--model", "DS1000Z", "--idn", idn, "--echo-log", journal}, usb));
        const QString nom = banc.chemin(QStringLiteral("page.kvx"));
        const Sortie s = acquire({"-o", nom});
        QVERIFY(s.rc != 0);
        // The unknown instrument leaves no file behind.
        QVERIFY(!QFile::exists(nom));
        const QString tout = s.err + note.messages.join(QLatin1Char('\n'));
        const QString attendu = QStringLiteral("Oscillo non reconnu : « ") + idn + QStringLiteral(" »");
        QVERIFY2(tout.count(attendu) == 1, qPrintable(tout));
        QFile f(journal);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Every logged line must be empty or *IDN?: nothing beyond the identification query was
        // sent. Empty lines come from the split on the final newline.
        for (const QByteArray &ligne : f.readAll().split('\n'))
            QVERIFY2(ligne.isEmpty() || ligne == "*IDN?", ligne.constData());
    }

    // The options that mean nothing for these instruments, and the counts they do not offer.
    void refus_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // The counts offered for these instruments are 600, 1024, 2048, 4096 and 8192, so 1000 is
        // refused with the list.
        QTest::newRow("points") << QStringList{"--points", "1000"}
                                << "Nombre de points refusé : 1000. Pour Rigol Visa, choisir parmi : 600, 1024, 2048, 4096, 8192.";
        QTest::newRow("lecture figer") << QStringList{"--lecture", "figer"} << "L'option --lecture figer est refusée pour Rigol Visa : ";
        QTest::newRow("periode") << QStringList{"--enregistrement", "periode"}
                                 << "L'option --enregistrement periode est refusée pour Rigol Visa";
        // The option is given with its accent, and the message is expected to name it without one.
        QTest::newRow("demi-periode") << QStringList{"--enregistrement", "demi-période"}
                                      << "L'option --enregistrement demi-periode est refusée pour Rigol Visa";
        QTest::newRow("commentaire") << QStringList{"--commentaire", "Essai"} << "L'option --commentaire est refusée pour Rigol Visa : la page de cet oscilloscope n'a pas de commentaire général.";
        QTest::newRow("parametre") << QStringList{"--parametre", "R:Ω:1000"} << "L'option --parametre est refusée pour Rigol Visa";
    }
    void refus()
    {
        QFETCH(QStringList, args);
        TBancRigol banc;
        // Every refusal is tried on the same DS1000Z over TCP; exit code 2 is expected, and x.kvx
        // must not be created.
        QVERIFY(banc.demarre({"--model", "DS1000Z"}, false));
        const Sortie s = acquire(QStringList{"-o", banc.chemin(QStringLiteral("x.kvx"))} + args);
        QCOMPARE(s.rc, 2);
        QFETCH(QString, message);
        QVERIFY2(s.err.contains(message), qPrintable(s.err));
        QVERIFY(!QFile::exists(banc.chemin(QStringLiteral("x.kvx"))));
    }

    // The options kept by these instruments are accepted as the default they are.
    void optionsParDefaut()
    {
        TBancRigol banc;
        QVERIFY(banc.demarre({"--model", "DS1000E"}, false));
        const QString nom = banc.chemin(QStringLiteral("p.kvx"));
        // "directe" and "totalite" are the only values these instruments keep, so giving them
        // explicitly must not be refused.
        const Sortie s = acquire({"-o", nom, "--lecture", "directe", "--enregistrement", "totalite"});
        QVERIFY2(s.rc == 0, qPrintable(s.err));
        QVERIFY(QFile::exists(nom));
    }
};

// QTEST_MAIN builds the application object and runs every private slot of the class as a test.
QTEST_MAIN(TestCliAcquireRigol)
#include "tst_cliacquirerigol.moc"
