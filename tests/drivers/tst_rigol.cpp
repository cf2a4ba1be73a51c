// The Rigol command object: reply readers, opening rules, waveforms in both dialects and
// over both transports, the storage limit, bad blocks, and the phase between channels.
#include "drivers/blocrigol.h"
#include "drivers/pilotes.h"
#include "drivers/rigol.h"
#include "drivers/usbtmc.h"
#include "drivers/visa.h"
#include "link/echange.h"
#include "link/parsenumber.h"
#include "measure/unites.h"
#include "simengine.h"
#include "simrigol_client.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <numbers>

namespace {

// The command object with its raw state open to the tests.
class RigolOuvert : public TRigol {
public:
    using TRigol::TRigol;
    using TRigol::data;
    using TRigol::Factive;
    using TRigol::Fincrement;
    using TRigol::Forigine;
    using TRigol::Freference;
};

// The value a simulated channel shows at time t (inversion included).
double attendu(const QString &signal, bool inverse, double t)
{
    // The signal string uses the simulator's own format, the same one the tables pass with --ch1
    // and --ch2.
    SimSignal s;
    SimSignal::parse(signal, s);
    const double v = s.valueAt(t);
    return inverse ? -v : v;
}

// Runs f under the C locale and then under fr_FR, whose decimal comma would break a reader that
// depended on the default locale; afterwards C is restored whatever the locale was before.
void pourLesDeuxLocales(const std::function<void()> &f)
{
    for (const char *loc : {"C", "fr_FR"}) {
        QLocale::setDefault(QLocale(QString::fromLatin1(loc)));
        f();
    }
    QLocale::setDefault(QLocale::c());
}

} // namespace

// Each test gets a new temporary folder, a new VISA object, a command object built on it and, once
// branche runs, a simulator.
class TestRigol : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    // Destroyed after rigol in cleanup, the reverse of the order in which init builds them.
    std::unique_ptr<TRigolVisa> visa;
    std::unique_ptr<RigolOuvert> rigol;
    std::unique_ptr<SimRigol> sim;

    // The folder named in ONDIVAR_USBTMC_DIR, where a simulator started with it puts its USB
    // device.
    QString dossierUSB() const { return dir->path() + "/dev"; }

    // Starts a simulator on the transport asked for and opens the object on it: a Rigol
    // on USB through the USB transport, anything else through VISA (USB or socket).
    bool branche(const QStringList &args, bool usb)
    {
        // Only USB runs give the simulator the device folder; an empty path makes it serve on TCP.
        sim = std::make_unique<SimRigol>(args, usb ? dossierUSB() : QString());
        if (!sim->ok())
            return false;
        // A Rigol on USB must open through the USB transport, and returning false if open picked
        // VISA catches a wrong choice.
        if (usb && !args.join(' ').contains("SDS")) {
            rigol->setOpen(true);
            return rigol->open() && !rigol->isVisa;
        }
        // For VISA over USB, ONDIVAR_VISA stays unset (init removes it), so the resource is found
        // without it.
        if (!usb)
            qputenv("ONDIVAR_VISA", sim->ressource.toLatin1());
        visa->setOpen(true);
        // Set before open, which decides by it which transport to open.
        rigol->isVisa = true;
        return rigol->open();
    }

private slots:
    void init()
    {
        // The variables are set before the objects are built, and ONDIVAR_VISA is removed so a
        // previous test's resource cannot be found.
        dir = std::make_unique<QTemporaryDir>();
        qputenv("ONDIVAR_USBTMC_DIR", dossierUSB().toLocal8Bit());
        qputenv("ONDIVAR_CONFIG", (dir->path() + "/Ondivar.ini").toLocal8Bit());
        qunsetenv("ONDIVAR_VISA");
        // The 2 s USB time-out is the default; mauvaisBlocs, repliqueTardive and liaisonPerdue
        // lower it to shorten waits.
        setDelaiUSB(2000);
        visa = std::make_unique<TRigolVisa>();
        rigol = std::make_unique<RigolOuvert>(*visa);
    }
    // The command object goes first, its VISA object next, then the simulator and the USB layer,
    // and the locale ends at C even if a test failed inside pourLesDeuxLocales.
    void cleanup()
    {
        rigol.reset();
        visa.reset();
        sim.reset();
        FermeUSB();
        QLocale::setDefault(QLocale::c());
    }

    void nombres_data()
    {
        QTest::addColumn<bool>("siglent");
        QTest::addColumn<QByteArray>("reponse");
        QTest::addColumn<double>("valeur");
        QTest::newRow("rigol exponent") << false << QByteArray("1.000e-03") << 1e-3;
        QTest::newRow("rigol comma") << false << QByteArray("2,5") << 2.5;
        QTest::newRow("rigol spaces") << false << QByteArray(" -1.5 e+00 ") << -1.5;
        // 9.9e37 is read as "no value", not as a number.
        QTest::newRow("rigol invalid 9.9e37") << false << QByteArray("9.9e37") << NaN();
        QTest::newRow("rigol text") << false << QByteArray("CHAN1") << NaN();
        QTest::newRow("rigol empty") << false << QByteArray() << NaN();
        QTest::newRow("volts") << true << QByteArray("5.00E-01V") << 0.5;
        QTest::newRow("GSa/s") << true << QByteArray("1.00GSa/s") << 1e9;
        // "M" just before "Sa/s" is mega, but alone before "S" it is milli: "2.00MS" gives 0.002
        // s.
        QTest::newRow("MSa/s is mega") << true << QByteArray("50.0MSa/s") << 5e7;
        QTest::newRow("kSa/s") << true << QByteArray("500kSa/s") << 5e5;
        QTest::newRow("MS is milli") << true << QByteArray("2.00MS") << 0.002;
        QTest::newRow("micro") << true << QByteArray("20.0US") << 2e-5;
        QTest::newRow("seconds") << true << QByteArray("-1.00E-03S") << -1e-3;
        // The Siglent reader expects its header already removed by SansEnTeteSiglent, so a reply
        // that still has one gives NaN.
        QTest::newRow("header first") << true << QByteArray("C1:VDIV 5.00E-01V") << NaN();
        QTest::newRow("no value") << true << QByteArray("****") << NaN();
        // A mantissa with an empty exponent is refused rather than read as 5.
        QTest::newRow("bare exponent") << true << QByteArray("5EV") << NaN();
    }
    void nombres()
    {
        QFETCH(bool, siglent);
        QFETCH(QByteArray, reponse);
        QFETCH(double, valeur);
        pourLesDeuxLocales([&] {
            // The tolerance is relative: 1e-12 of the expected value, which allows only rounding.
            const double v = siglent ? TRigol::LitNombreSiglent(reponse) : TRigol::LitNombreRigol(reponse);
            if (std::isnan(valeur))
                QVERIFY2(std::isnan(v), qPrintable(QLocale().name()));
            else
                QVERIFY2(std::fabs(v - valeur) <= 1e-12 * std::fabs(valeur), qPrintable(QLocale().name()));
        });
    }

    // Siglent replies past their header, in both header forms and without one.
    void enTetesSiglent_data()
    {
        QTest::addColumn<QByteArray>("commande");
        QTest::addColumn<QByteArray>("reponse");
        QTest::addColumn<QByteArray>("valeur");
        QTest::newRow("short") << QByteArray("C1:VDIV?") << QByteArray("C1:VDIV 5.00E-01V") << QByteArray("5.00E-01V");
        QTest::newRow("long") << QByteArray("C1:VDIV?") << QByteArray("C1:VOLT_DIV 5.00E-01V") << QByteArray("5.00E-01V");
        QTest::newRow("off") << QByteArray("C1:VDIV?") << QByteArray("5.00E-01V") << QByteArray("5.00E-01V");
        QTest::newRow("channel 1 off") << QByteArray("C1:TRA?") << QByteArray("C1:TRA OFF") << QByteArray("OFF");
        // For a parameter query both the header and the parameter name before the comma are
        // dropped.
        QTest::newRow("parameter") << QByteArray("C2:PAVA? RMS") << QByteArray("C2:PAVA RMS,7.07E-01V") << QByteArray("7.07E-01V");
        QTest::newRow("parameter, header off") << QByteArray("C2:PAVA? RMS") << QByteArray("7.07E-01V") << QByteArray("7.07E-01V");
        QTest::newRow("sample rate") << QByteArray("SARA?") << QByteArray("SARA 1.00GSa/s") << QByteArray("1.00GSa/s");
        // A common command keeps its whole reply, commas included.
        QTest::newRow("common command") << QByteArray("*IDN?") << QByteArray("Siglent Technologies,SDS1202X-E")
                                        << QByteArray("Siglent Technologies,SDS1202X-E");
        QTest::newRow("empty") << QByteArray("TDIV?") << QByteArray() << QByteArray();
    }
    void enTetesSiglent()
    {
        QFETCH(QByteArray, commande);
        QFETCH(QByteArray, reponse);
        QFETCH(QByteArray, valeur);
        // The command is passed so the reader knows which header to look for; replies without one
        // come back whole.
        QCOMPARE(TRigol::SansEnTeteSiglent(commande, reponse), valeur);
    }

    void identification_data()
    {
        QTest::addColumn<QByteArray>("idn");
        QTest::addColumn<QByteArray>("garde");
        // The text is cut at the first comma past its first 19 characters: "RIGOL TECHNOLOGIES"
        // fills 18, so its comma is skipped and the cut falls after "DS1102E".
        QTest::newRow("18-char maker") << QByteArray("RIGOL TECHNOLOGIES,DS1102E,DS1EB1047,00.04.01")
                                       << QByteArray("RIGOL TECHNOLOGIES,DS1102E");
        // Here the first comma past 19 is the one after the serial number, so the serial is kept.
        QTest::newRow("other length") << QByteArray("RIGOL,DS1102E,DS1EB1047,00.04.01,X") << QByteArray("RIGOL,DS1102E,DS1EB1047");
        QTest::newRow("no comma after 19") << QByteArray("RIGOL TECHNOLOGIES,DS1102E") << QByteArray("RIGOL TECHNOLOGIES,DS1102E");
        QTest::newRow("short") << QByteArray("RIGOL") << QByteArray("RIGOL");
    }
    void identification()
    {
        QFETCH(QByteArray, idn);
        QFETCH(QByteArray, garde);
        QCOMPARE(TRigol::RaccourcitIdent(idn), garde);
    }

    // Opening on USB: nothing without a device, nothing for another maker's instrument;
    // with a Rigol the identification is kept short, transfers are numbered from 0 and
    // closing gives the front panel back.
    void ouvertureUSB()
    {
        // With no device in the folder, opening fails and no USB device is counted.
        rigol->setOpen(true);
        QVERIFY(!rigol->open());
        QCOMPARE(rigol->nombreUSB(), 0);
        {
            // The Siglent exists only inside this block, so its device is gone before the Rigol is
            // started.
            SimRigol siglent({"--model", "SDS1000X-E"}, dossierUSB());
            QVERIFY(siglent.ok());
            rigol->setOpen(true);
            QVERIFY(!rigol->open());
        }
        QVERIFY(branche({"--model", "DS1000E"}, true));
        QCOMPARE(rigol->ident(), QByteArray("RIGOL TECHNOLOGIES,DS1102E"));
        QCOMPARE(rigol->sequence(), 2);   // the command, then the read request
        // While the object is open the front panel keys are reported locked.
        QCOMPARE(rigol->Query(":KEY:LOCK?"), QByteArray("ENABLE"));
        rigol->setOpen(false);
        QCOMPARE(rigol->Query(":KEY:LOCK?"), QByteArray("DISABLE"));
        // The count is 2 from the opening, 2 per query and 1 from closing.
        QCOMPARE(rigol->sequence(), 2 + 2 + 1 + 2);
        QVERIFY(rigol->open());   // the device count is left as it was
    }

    // Both readers and the boolean rule, over each transport and under both locales.
    void questions_data()
    {
        QTest::addColumn<QString>("modele");
        QTest::addColumn<bool>("usb");
        QTest::newRow("DS1000E usb") << "DS1000E" << true;
        QTest::newRow("DS1000Z tcp") << "DS1000Z" << false;
        QTest::newRow("SDS tcp") << "SDS1000X-E" << false;
        QTest::newRow("SDS usb") << "SDS1000X-E" << true;
    }
    void questions()
    {
        QFETCH(QString, modele);
        QFETCH(bool, usb);
        // Only CH2 is inverted, so the two inversion queries must disagree.
        QVERIFY(branche({"--model", modele, "--set2", "inv=1"}, usb));
        pourLesDeuxLocales([&] {
            if (rigol->dialecteSiglent()) {
                // These are the simulator's defaults: 1 ms per division, 100 kSa/s, 0.5 V per
                // division.
                QCOMPARE(rigol->QueryFloatSiglent("TDIV?"), 1e-3);
                QCOMPARE(rigol->QueryFloatSiglent("SARA?"), 1e5);
                QCOMPARE(rigol->QueryFloatSiglent("C1:VDIV?"), 0.5);
                QVERIFY(rigol->QueryBool("C1:TRA?"));
                QVERIFY(!rigol->QueryBool("C1:INVS?"));   // "C1:INVS OFF": read past the header
                QVERIFY(rigol->QueryBool("C2:INVS?"));
                // CH1 is a 1 V peak sine, so its RMS is √0.5 ≈ 0.707 V.
                QVERIFY(std::fabs(rigol->QueryFloatSiglent("C1:PAVA? RMS") - std::sqrt(0.5)) < 0.01);
                QByteArray chdr;
                // This reads through the VISA object directly, past the command object's header
                // handling.
                visa->getString("CHDR?", chdr);
                QCOMPARE(chdr, QByteArray("CHDR SHORT"));   // the user's setting, untouched
            } else {
                QCOMPARE(rigol->QueryFloat(":TIM:SCAL?"), 1e-3);
                QCOMPARE(rigol->QueryFloat(":CHAN1:SCAL?"), 0.5);
                QVERIFY(rigol->QueryBool(":CHAN1:DISP?"));
                QVERIFY(!rigol->QueryBool(":CHAN1:INV?"));
                QVERIFY(rigol->QueryBool(":CHAN2:INV?"));
                QCOMPARE(rigol->QueryFloat(":MEAS:FREQ? CHAN1"), 1000.0);
            }
        });
    }

    // Raw bytes to volts and seconds in both dialects, with offsets and inversion.
    void ondes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("points");
        QTest::addColumn<double>("pas");
        QTest::addColumn<double>("debut");
        const QString s1 = "sine,1,1000,0,0", s2 = "square,0.8,500,0,0.2";
        const QStringList base = {"--ch1", s1, "--ch2", s2};
        // For example, 600 samples 20 µs apart span 12 ms, and the first sits 6 ms before the
        // trigger.
        QTest::newRow("DS1000E usb raw 600") << (QStringList{"--model", "DS1000E"} + base) << true << 600 << 20e-6 << -6e-3;
        // --toff 1e-3 moves the first sample from -6 ms to -5 ms.
        QTest::newRow("DS1000E tcp header") << (QStringList{"--model", "DS1000E", "--header", "--toff", "1e-3"} + base)
                                            << false << 600 << 20e-6 << -5e-3;
        QTest::newRow("DS1000Z tcp offsets inv")
            << (QStringList{"--model", "DS1000Z", "--set1", "scale=0.5,offset=0.3,inv=1", "--set2", "scale=1,offset=-1"} + base)
            << false << 1200 << 10e-6 << -6e-3;
        // At 2 ms per division, 1200 samples take 20 µs each, and the start moves to -12 ms.
        QTest::newRow("DS1000Z usb") << (QStringList{"--model", "DS1000Z", "--tdiv", "2e-3"} + base) << true << 1200 << 20e-6 << -12e-3;
        QTest::newRow("SDS tcp offsets inv")
            << (QStringList{"--model", "SDS1000X-E", "--set1", "offset=0.4,inv=1", "--set2", "scale=0.2,offset=-0.2", "--trdl", "1e-3"} + base)
            << false << 1400 << 10e-6 << 1e-3;
    }
    void ondes()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, usb);
        QFETCH(int, points);
        QFETCH(double, pas);
        QFETCH(double, debut);
        QVERIFY(branche(args, usb));
        // The Rigol dialect needs the time base read before the waveform; for the Siglent no call
        // is made here.
        if (!rigol->dialecteSiglent())
            rigol->getBaseDeTemps();
        for (int n = 1; n <= 2; ++n) {
            rigol->QueryWave(n);
            QVERIFY(rigol->getActive(n));
            QCOMPARE(rigol->NbrePointsRigol, points);
        }
        QVERIFY(std::fabs(rigol->getIncrement(0) - pas) < 1e-12);
        QVERIFY(std::fabs(rigol->getValeur(0, 0) - debut) < 1e-12);
        const QString sig[2] = {args[args.indexOf("--ch1") + 1], args[args.indexOf("--ch2") + 1]};
        const qsizetype s1 = args.indexOf("--set1");
        const bool inv1 = s1 >= 0 && args[s1 + 1].contains("inv=1");
        for (int n = 1; n <= 2; ++n) {
            // Index 0 holds the time axis, and channels 1 and 2 their volts per raw unit; half a
            // unit is the rounding to one byte.
            const double pasV = std::fabs(rigol->getIncrement(n));   // volts per raw unit
            for (int j = 0; j < points; j += 7) {
                const double t = rigol->getValeur(0, j);
                const double v = rigol->getValeur(n, j);
                // Only CH1 can be inverted in these tables.
                const double e = attendu(sig[n - 1], n == 1 && inv1, t);
                // Square edges fall between samples; elsewhere within half a raw unit.
                if (!sig[n - 1].startsWith("square") || std::fabs(std::sin(2 * std::numbers::pi * 500 * t)) > 0.05)
                    QVERIFY2(std::fabs(v - e) <= 0.5 * pasV + 1e-9,
                             qPrintable(QString("voie %1 j %2: %3 au lieu de %4").arg(n).arg(j).arg(v).arg(e)));
            }
        }
        // The time of sample 1 is formatted with FormatNumber, for example -6e-3 + 20e-6 =
        // -5.98e-3.
        QCOMPARE(rigol->getValeurStr(0, 1), FormatNumber(debut + pas));
    }

    // Whatever the instrument sends, at most 32 768 bytes are stored, the time step still
    // spans the whole record, and the link stays in step. (A record without header has one
    // of the DS1000E's lengths: here its 512k long memory.)
    void limite_data()
    {
        QTest::addColumn<QString>("modele");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<int>("points");
        QTest::newRow("DS1000Z tcp header") << "DS1000Z" << false << 40000;
        QTest::newRow("DS1000E usb raw") << "DS1000E" << true << 524288;
        QTest::newRow("DS1000E tcp raw") << "DS1000E" << false << 524288;
        QTest::newRow("SDS tcp") << "SDS1000X-E" << false << 40000;
    }
    void limite()
    {
        QFETCH(QString, modele);
        QFETCH(bool, usb);
        QFETCH(int, points);
        // --points makes the instrument send more than the storage limit.
        QVERIFY(branche({"--model", modele, "--points", QString::number(points)}, usb));
        if (!rigol->dialecteSiglent())
            rigol->getBaseDeTemps();
        rigol->QueryWave(1);
        // The stored count is NbreMaxOctets whatever was announced.
        QCOMPARE(rigol->NbrePointsRigol, TRigol::NbreMaxOctets);
        if (!rigol->dialecteSiglent())
            QVERIFY(std::fabs(rigol->getIncrement(0) - 12e-3 / points) < 1e-15);
        // The samples kept sit at their own times: a step from the count stored (32 768 over
        // 12 divisions) would put the last one 2.2 ms late, 61 degrees off the signal.
        const double pasV = std::fabs(rigol->getIncrement(1));
        // (The Siglent gives its time step itself, from a sample rate rounded to three digits.)
        for (int j : {0, 1000, 20000, TRigol::NbreMaxOctets - 1}) {
            // The Siglent samples are not checked against times here.
            if (rigol->dialecteSiglent())
                break;
            const double e = attendu("sine,1,1000,0,0", false, rigol->getValeur(0, j));
            QVERIFY2(std::fabs(rigol->getValeur(1, j) - e) <= 0.5 * pasV + 1e-9,
                     qPrintable(QString("%1: %2 au lieu de %3").arg(j).arg(rigol->getValeur(1, j)).arg(e)));
        }
        // Had the bytes past the 32 768 stored ones stayed in the link, this query would receive
        // them instead of "1".
        QCOMPARE(rigol->Query("*OPC?"), QByteArray("1"));
    }

    // Bad blocks reach the caller as an EserieError, never hang past the time-out and
    // keep what did arrive.
    void mauvaisBlocs_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<QString>("debutMessage");
        QTest::addColumn<int>("gardes");
        QTest::newRow("Z tcp truncated") << QStringList{"--model", "DS1000Z", "--fault", "truncate"} << false
                                         << "Bloc de données incomplet" << 600;
        QTest::newRow("Z usb truncated") << QStringList{"--model", "DS1000Z", "--fault", "truncate"} << true
                                         << "Bloc de données incomplet" << 600;
        QTest::newRow("SDS tcp truncated") << QStringList{"--model", "SDS1000X-E", "--fault", "truncate"} << false
                                           << "Bloc de données incomplet" << 700;
        // "Z count beyond buffer" announces 101 200 bytes, 100 000 more than the 1200 sent.
        QTest::newRow("Z count beyond buffer") << QStringList{"--model", "DS1000Z", "--fault", "badcount=100000"} << false
                                               << "Bloc de données incomplet" << 1201;
        QTest::newRow("SDS count beyond buffer") << QStringList{"--model", "SDS1000X-E", "--fault", "badcount=100000"} << true
                                                 << "Bloc de données incomplet" << 1402;
        QTest::newRow("SDS count digits") << QStringList{"--model", "SDS1000X-E", "--fault", "baddigits"} << false
                                          << "En-tête du bloc" << 0;
        // An announced count of 1200 - 1200 = 0 gives "Aucune donnée".
        QTest::newRow("Z empty block") << QStringList{"--model", "DS1000Z", "--fault", "badcount=-1200"} << false
                                       << "Aucune donnée" << 0;
        QTest::newRow("Z tcp dropped") << QStringList{"--model", "DS1000Z", "--fault", "drop"} << false
                                       << "Bloc de données incomplet" << 600;
        QTest::newRow("E usb dropped") << QStringList{"--model", "DS1000E", "--header", "--points", "4000", "--fault", "drop"}
                                       << true << "Bloc de données incomplet" << 1014;
        QTest::newRow("E usb dropped at once") << QStringList{"--model", "DS1000E", "--fault", "drop"} << true
                                               << "Aucune donnée" << 0;
        // A record without header cut short is no record of another length.
        QTest::newRow("E tcp raw truncated") << QStringList{"--model", "DS1000E", "--fault", "truncate"} << false
                                             << "Bloc de données incomplet sur la voie CH1 : 300 octets reçus sans en-tête, 600 attendus" << 300;
        QTest::newRow("E usb raw truncated") << QStringList{"--model", "DS1000E", "--fault", "truncate"} << true
                                             << "Bloc de données incomplet sur la voie CH1 : 300 octets reçus sans en-tête, 600 attendus" << 300;
        // Count digits that are letters: the header is unreadable, its bytes are no samples.
        QTest::newRow("Z tcp count digits") << QStringList{"--model", "DS1000Z", "--fault", "baddigits"} << false
                                            << "En-tête du bloc de données illisible sur la voie CH1 : « #9A »" << 0;
        QTest::newRow("E usb count digits") << QStringList{"--model", "DS1000E", "--header", "--fault", "baddigits"} << true
                                            << "En-tête du bloc de données illisible sur la voie CH1 : « #8A »" << 0;
        // Fewer bytes announced than sent: the bytes after the block are no line end.
        QTest::newRow("Z tcp count short") << QStringList{"--model", "DS1000Z", "--fault", "badcount=-10"} << false
                                           << "Bloc de données plus long qu'annoncé sur la voie CH1 : 1190 octets annoncés" << 1190;
        QTest::newRow("Z usb count short") << QStringList{"--model", "DS1000Z", "--fault", "badcount=-10"} << true
                                           << "Bloc de données plus long qu'annoncé sur la voie CH1 : 1190 octets annoncés" << 1190;
        QTest::newRow("SDS tcp count short") << QStringList{"--model", "SDS1000X-E", "--fault", "badcount=-10"} << false
                                             << "Bloc de données plus long qu'annoncé sur la voie CH1 : 1390 octets annoncés" << 1390;
        // More than the instrument's memory: refused at once, without waiting for it.
        QTest::newRow("Z tcp count beyond memory") << QStringList{"--model", "DS1000Z", "--fault", "badcount=30000000"} << false
                                                   << "Bloc de données refusé sur la voie CH1 : 30001200 octets annoncés" << 0;
        QTest::newRow("SDS usb count beyond memory") << QStringList{"--model", "SDS1000X-E", "--fault", "badcount=20000000"} << true
                                                     << "Bloc de données refusé sur la voie CH1 : 20001400 octets annoncés" << 0;
        // A silent instrument is named with the query it did not answer.
        QTest::newRow("Z tcp silent") << QStringList{"--model", "DS1000Z", "--fault", "silence", "--fault-after", "2"} << false
                                      << "Pas de réponse de l'oscilloscope à « :CHAN1:DISP? » en 800 ms" << 0;
        QTest::newRow("E usb silent") << QStringList{"--model", "DS1000E", "--fault", "silence", "--fault-after", "2"} << true
                                      << "Pas de réponse de l'oscilloscope à « :CHAN1:DISP? » en 800 ms" << 0;
        QTest::newRow("SDS tcp silent") << QStringList{"--model", "SDS1000X-E", "--fault", "silence", "--fault-after", "2"} << false
                                        << "Pas de réponse de l'oscilloscope à « C1:TRA? » en 800 ms" << 0;
    }
    void mauvaisBlocs()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, usb);
        QFETCH(QString, debutMessage);
        QFETCH(int, gardes);
        // The 800 ms time-out on both transports bounds every wait here and is the figure that
        // appears in the silence messages.
        visa->setDelai(800);
        setDelaiUSB(800);
        QVERIFY(branche(args, usb));
        QString message;
        try {
            rigol->QueryWave(1);
            // A block that is accepted gives a message starting with "accepté", which matches no
            // expected start, so the failure shows the count.
            message = QStringLiteral("accepté : %1 octets").arg(rigol->NbrePointsRigol);
        } catch (const EserieError &e) {
            message = e.message();
        }
        QVERIFY2(message.startsWith(debutMessage), qPrintable(message));
        // Every message except the silence ones names the channel exactly once.
        QCOMPARE(message.count(QStringLiteral("voie CH1")), debutMessage.startsWith("Pas de réponse") ? 0 : 1);
        QVERIFY(rigol->NbrePointsRigol <= gardes);
        QVERIFY(rigol->NbrePointsRigol >= gardes - 16);   // a dropped link may lose its last chunk
        // Whatever is left of the bad reply does not answer the next query.
        if (!args.contains("drop") && !args.contains("silence"))
            QCOMPARE(rigol->Query("*OPC?"), QByteArray("1"));
    }

    // A reply that comes after its time-out (held back until the next query) is not taken
    // for the reply to that query: the socket reconnects, the USB device is cleared.
    void repliqueTardive_data()
    {
        QTest::addColumn<QString>("modele");
        QTest::addColumn<bool>("usb");
        QTest::newRow("DS1000Z tcp") << "DS1000Z" << false;
        QTest::newRow("SDS tcp") << "SDS1000X-E" << false;
        QTest::newRow("DS1000E usb") << "DS1000E" << true;
        QTest::newRow("SDS visa usb") << "SDS1000X-E" << true;
    }
    void repliqueTardive()
    {
        QFETCH(QString, modele);
        QFETCH(bool, usb);
        visa->setDelai(500);
        setDelaiUSB(500);
        // The third reply is held back until the next query arrives.
        QVERIFY(branche({"--model", modele, "--fault", "held", "--fault-after", "2"}, usb));
        // Nothing comes within the 500 ms, so the reply is empty.
        QCOMPARE(rigol->Query("*OPC?"), QByteArray());   // late
        const QByteArray idn = rigol->Query("*IDN?");
        // If the held "1" had been taken, this would not hold the maker's name.
        QVERIFY2(idn.toUpper().contains(modele == "SDS1000X-E" ? "SIGLENT" : "RIGOL"), idn.constData());
        QCOMPARE(rigol->Query("*OPC?"), QByteArray("1"));
        // The waveform read after it is the fault-free one.
        if (!rigol->dialecteSiglent())
            rigol->litBaseDeTemps();
        rigol->QueryWave(1);
        QVERIFY(rigol->NbrePointsRigol > 0);
    }


    // An inactive channel is only marked so; its old bytes stay.
    void voieEteinte()
    {
        QVERIFY(branche({"--model", "DS1000Z"}, false));
        rigol->QueryWave(2);
        // The first read stores CH2 bytes while the channel is shown.
        QVERIFY(rigol->getActive(2));
        const quint8 avant = rigol->donnees(2)[5];
        // The write through the command object returns a positive value.
        QVERIFY(rigol->Ecrit(":CHAN2:DISP OFF") > 0);
        rigol->QueryWave(2);
        QVERIFY(!rigol->getActive(2));
        // The second read marks the channel off and leaves byte 5 as the first read left it.
        QCOMPARE(rigol->donnees(2)[5], avant);
        // Index 0 stays active when a channel goes off.
        QVERIFY(rigol->getActive(0));
    }

    // Samples in units from chosen raw bytes.
    void valeursBrutes()
    {
        // The settings are 0.02 V per raw unit, origin 0.1 V, reference 125.
        rigol->Fincrement[1] = 0.02;
        rigol->Forigine[1] = 0.1;
        rigol->Freference[1] = 125;
        rigol->data[1][0] = 125;
        rigol->data[1][1] = 0x80;
        rigol->data[1][2] = 0xFF;
        QCOMPARE(rigol->getValeur(1, 0), 0.1);   // the reference gives the origin
        // Both flags are set: the later reads then follow the Siglent rule.
        visa->isSIGLENT = true;
        rigol->isVisa = true;
        // 0x80 is read as -128, with no reference subtracted: -128 × 0.02 + 0.1 = -2.46 V.
        QVERIFY(std::fabs(rigol->getValeur(1, 1) - (-128 * 0.02 + 0.1)) < 1e-12);   // two's complement
        QVERIFY(std::fabs(rigol->getValeur(1, 2) - (-0.02 + 0.1)) < 1e-12);
        // A negative index, one past the store, or channel 3 all give NaN.
        QVERIFY(std::isnan(rigol->getValeur(1, -1)));
        QVERIFY(std::isnan(rigol->getValeur(1, TRigol::NbreMaxOctets + 1)));
        QVERIFY(std::isnan(rigol->getValeur(3, 0)));
        QCOMPARE(rigol->getReference(0), 0);
    }

    // The period search on chosen bytes. A first sample right at the mid-level takes the side
    // of the next one (taken as "below", the search would stop half-way: 50 samples for a
    // period of 100). Siglent bytes are signed codes: read as unsigned, an offset signal that
    // crosses code 0 gives the mid-level and the products nonsense (106 degrees for 30).
    void rechercheDePeriode_data()
    {
        QTest::addColumn<bool>("siglent");
        QTest::addColumn<double>("off1");   // raw units
        QTest::addColumn<double>("amp2");
        QTest::addColumn<double>("off2");
        QTest::addColumn<double>("retard2");   // degrees
        QTest::addColumn<double>("phase");
        // CH1 starts at sin(0), which is exactly the mid-level, and CH2 is delayed by a quarter
        // period.
        QTest::newRow("rigol, mid-level at 0") << false << 0.0 << 25.0 << 0.0 << 90.0 << 90.0;
        // CH1 spans -10 to 70 and CH2 spans -50 to 10, so both cross code 0.
        QTest::newRow("siglent, offsets across 0") << true << 30.0 << 30.0 << -20.0 << 30.0 << 30.0;
        QTest::newRow("siglent, centred") << true << 0.0 << 20.0 << 0.0 << -60.0 << -60.0;
    }
    void rechercheDePeriode()
    {
        QFETCH(bool, siglent);
        QFETCH(double, off1);
        QFETCH(double, amp2);
        QFETCH(double, off2);
        QFETCH(double, retard2);
        QFETCH(double, phase);
        visa->isSIGLENT = siglent;
        rigol->isVisa = siglent;
        const int N = 700, periode = 100;
        // Siglent values are stored as signed codes clamped to -128…127; Rigol values are centred
        // on 125 and clamped to 0…255.
        auto octet = [siglent](double v) {
            return siglent ? quint8(qint8(std::clamp(std::round(v), -128.0, 127.0)))
                           : quint8(std::clamp(std::round(125 + v), 0.0, 255.0));
        };
        // CH1 has an amplitude of 40 raw units and a period of 100 samples; CH2 has the same
        // period, delayed by retard2 degrees.
        for (int i = 0; i < N; ++i) {
            const double w = 2 * std::numbers::pi * i / periode;
            rigol->data[1][size_t(i)] = octet(40 * std::sin(w) + off1);
            rigol->data[2][size_t(i)] = octet(amp2 * std::sin(w - retard2 * std::numbers::pi / 180) + off2);
        }
        // 700 samples hold exactly 7 periods.
        rigol->NbrePointsRigol = N;
        rigol->Factive[1] = rigol->Factive[2] = true;
        // chercheZeros must run before periodique, indexZero1, indexZero2 and phase, which read
        // what it found.
        rigol->chercheZeros();
        QVERIFY(rigol->periodique());
        QCOMPARE(rigol->indexZero2() - rigol->indexZero1(), periode);
        QVERIFY2(std::fabs(rigol->phase() - phase) <= 1.0, qPrintable(QString::number(rigol->phase())));
    }

    void phase_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("usb");
        QTest::addColumn<double>("phase");   // NaN: no phase
        // The measured phase is CH1's field minus CH2's: a CH2 field of -90 gives +90, and 180
        // against 150 gives 30.
        QTest::newRow("E usb 90") << QStringList{"--model", "DS1000E", "--ch2", "sine,0.5,1000,-90,0"} << true << 90.0;
        // The 0.1 offset on CH2 must not shift the phase.
        QTest::newRow("Z tcp 30") << QStringList{"--model", "DS1000Z", "--ch2", "sine,0.7,1000,-30,0.1"} << false << 30.0;
        QTest::newRow("Z tcp -120") << QStringList{"--model", "DS1000Z", "--ch2", "sine,1,1000,120,0"} << false << -120.0;
        QTest::newRow("SDS tcp 90") << QStringList{"--model", "SDS1000X-E", "--ch2", "sine,0.5,1000,-90,0"} << false << 90.0;
        QTest::newRow("SDS tcp 30") << QStringList{"--model", "SDS1000X-E", "--ch2", "sine,0.7,1000,-30,0"} << false << 30.0;
        QTest::newRow("SDS usb -60") << QStringList{"--model", "SDS1000X-E", "--ch2", "sine,1,1000,60,0"} << true << -60.0;
        QTest::newRow("Z falling start 30") << QStringList{"--model", "DS1000Z", "--ch1", "sine,1,1000,180,0", "--ch2", "sine,1,1000,150,0"}
                                            << false << 30.0;
        // A channel that is off gives NaN.
        QTest::newRow("CH2 off") << QStringList{"--model", "DS1000Z", "--set2", "disp=0"} << false << NaN();
        // At 20 Hz the 12 ms record holds 0.24 of a period, so there is no phase.
        QTest::newRow("no full period") << QStringList{"--model", "DS1000E", "--ch1", "sine,1,20,0,0", "--ch2", "sine,1,20,-90,0"}
                                        << true << NaN();
        // A CH2 of zero amplitude gives NaN.
        QTest::newRow("CH2 flat") << QStringList{"--model", "DS1000Z", "--ch2", "sine,0,1000,0,0"} << false << NaN();
    }
    void phase()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, usb);
        QFETCH(double, phase);
        QVERIFY(branche(args, usb));
        if (!rigol->dialecteSiglent())
            rigol->getBaseDeTemps();
        rigol->QueryWave(1);
        rigol->QueryWave(2);
        // phase needs both channels read first.
        const double p = rigol->phase();
        if (std::isnan(phase))
            QVERIFY2(std::isnan(p), qPrintable(QString::number(p)));
        else
            QVERIFY2(std::fabs(p - phase) <= 2.0, qPrintable(QString::number(p)));
    }

    // An instrument that goes away is reported, its session closed, and the next opening
    // finds it again once it is back (same address, same device name).
    void liaisonPerdue_data()
    {
        QTest::addColumn<QString>("modele");
        QTest::addColumn<bool>("usb");
        QTest::newRow("DS1000Z tcp") << "DS1000Z" << false;
        QTest::newRow("SDS tcp") << "SDS1000X-E" << false;
        QTest::newRow("DS1000Z visa usb") << "DS1000Z" << true;
        QTest::newRow("DS1000E usb") << "DS1000E" << true;
    }
    void liaisonPerdue()
    {
        QFETCH(QString, modele);
        QFETCH(bool, usb);
        visa->setDelai(800);
        setDelaiUSB(800);
        // Only the DS1000E on USB goes through the USB transport; a DS1000Z on USB goes through
        // VISA, unlike in branche.
        const bool parVisa = !(usb && modele == "DS1000E");
        auto ouvre = [&](const QStringList &args) {
            sim = std::make_unique<SimRigol>(args, usb ? dossierUSB() : QString());
            if (!sim->ok())
                return false;
            if (!parVisa) {
                rigol->setOpen(true);
                return rigol->open();
            }
            if (!usb)
                qputenv("ONDIVAR_VISA", sim->ressource.toLatin1());
            visa->setOpen(true);
            rigol->isVisa = true;
            return rigol->open();
        };
        QVERIFY(ouvre({"--model", modele}));
        QStringList args = {"--model", modele};
        if (!usb)
            args << "--port" << sim->ressource.section("::", 2, 2);
        rigol->QueryWave(1);
        QVERIFY(rigol->getActive(1));

        // Destroying the simulator closes its link, and the next read must find that out.
        sim.reset();   // the instrument goes away
        // The first attempt reports the loss; the second reports "Aucune liaison" on the USB
        // transport, while VISA reports the loss again.
        for (int essai = 0; essai < 2; ++essai) {
            QString message;
            try {
                rigol->QueryWave(1);
            } catch (const EserieError &e) {
                message = e.message();
            }
            // Said when it is found; later reads say there is no link until the next detection.
            QVERIFY2(message.startsWith(essai == 0 || parVisa ? "Liaison perdue avec l'oscilloscope" : "Aucune liaison"),
                     qPrintable(message));
            QVERIFY(message.contains("« Test »"));
            // Opening fails while the instrument is away.
            QVERIFY(!rigol->open());
        }
        if (parVisa) {
            // VISA keeps the flag and names the resource in its message.
            QVERIFY(visa->liaisonPerdue());
            QVERIFY(visa->messageLiaisonPerdue().contains(visa->ressourceOuverte()));
        }

        QVERIFY(ouvre(args));   // back: the next detection finds it
        // Opening again clears the flag.
        QVERIFY(!visa->liaisonPerdue());
        if (!rigol->dialecteSiglent())
            rigol->getBaseDeTemps();
        rigol->QueryWave(1);
        QVERIFY(rigol->getActive(1));
        QVERIFY(rigol->NbrePointsRigol > 0);
    }

    // The reply reader on chosen bytes: what it keeps, and when it refuses.
    void collecteur_data()
    {
        QTest::addColumn<bool>("siglent");
        QTest::addColumn<QByteArray>("octets");
        QTest::addColumn<int>("stockes");
        QTest::addColumn<bool>("complet");
        QTest::addColumn<bool>("refuse");
        QTest::addColumn<int>("surplus");
        // "#1" then "3" announce 3 bytes: "abc" is stored, and the LF ends the block.
        QTest::newRow("Rigol block and its LF") << false << QByteArray("#13abc\n") << 3 << true << false << 0;
        // "de" is counted as surplus; the LF is not.
        QTest::newRow("Rigol block, bytes after it") << false << QByteArray("#13abcde\n") << 3 << true << false << 2;
        QTest::newRow("Rigol raw record") << false << QByteArray("xyz") << 3 << false << false << 0;
        // '#' not followed by a count digit opens a raw record, and all four bytes are samples.
        QTest::newRow("Rigol raw record opening on the code of #") << false << QByteArray("#xyz") << 4 << false << false << 0;
        QTest::newRow("Rigol raw record of a lone #") << false << QByteArray("#") << 1 << false << false << 0;
        QTest::newRow("Rigol count digits of letters") << false << QByteArray("#2AB12") << 0 << false << true << 0;
        QTest::newRow("Rigol indefinite length") << false << QByteArray("#0abc") << 0 << false << true << 0;
        // 999 999 999 bytes announced is far above the 1000 given at construction, so the block is
        // refused.
        QTest::newRow("Rigol count beyond memory") << false << QByteArray("#9999999999abc") << 0 << false << true << 0;
        // The "C1:WF DAT2," prefix is skipped, "ab" is stored, and both LF are neither samples nor
        // surplus.
        QTest::newRow("Siglent header skipped, two LF") << true << QByteArray("C1:WF DAT2,#12ab\n\n") << 2 << true << false << 0;
        QTest::newRow("Siglent without block") << true << QByteArray(100, 'z') << 0 << false << true << 0;
        QTest::newRow("Siglent count digits of letters") << true << QByteArray("C1:WF DAT2,#9ABCDEFGHI") << 0 << false << true << 0;
    }
    void collecteur()
    {
        QFETCH(bool, siglent);
        QFETCH(QByteArray, octets);
        // 16 bytes are enough for every row; the zero fill makes the two buffers comparable.
        std::array<quint8, 16> tampon{};
        TCollecteur c(siglent ? TCollecteur::Dialecte::Siglent : TCollecteur::Dialecte::Rigol, tampon.data(),
                      int(tampon.size()), 1000);
        // Fed one byte at a time and whole: the same outcome.
        for (const char b : octets)
            c.ajoute(&b, 1);
        c.termine();
        QTEST(c.stockes(), "stockes");
        QTEST(c.complet(), "complet");
        QTEST(c.refuse(), "refuse");
        QTEST(int(c.surplus()), "surplus");
        std::array<quint8, 16> tampon2{};
        TCollecteur d(siglent ? TCollecteur::Dialecte::Siglent : TCollecteur::Dialecte::Rigol, tampon2.data(),
                      int(tampon2.size()), 1000);
        d.ajoute(octets.constData(), octets.size());
        d.termine();
        QCOMPARE(d.stockes(), c.stockes());
        // The buffers match byte for byte, not only in count.
        QVERIFY(tampon == tampon2);
    }

    // The families driven over USB and VISA, from the maker and model fields.
    void familles_data()
    {
        QTest::addColumn<QByteArray>("idn");
        QTest::addColumn<int>("famille");
        const int e = int(TFamillePilotee::RigolDS1000E), z = int(TFamillePilotee::RigolDS1000Z),
                  x = int(TFamillePilotee::SiglentSDS1000XE), aucune = int(TFamillePilotee::Aucune);
        QTest::newRow("DS1102E") << QByteArray("RIGOL TECHNOLOGIES,DS1102E,DS1EB104702974,00.04.01.00.02") << e;
        // The DS1052D belongs to the DS1000E family.
        QTest::newRow("DS1052D") << QByteArray("RIGOL TECHNOLOGIES,DS1052D,DS1ED0000001,00.04.02") << e;
        QTest::newRow("DS1104Z Plus") << QByteArray("RIGOL TECHNOLOGIES,DS1104Z Plus,DS1ZC000000001,00.04.04.SP4") << z;
        QTest::newRow("MSO1104Z-S") << QByteArray("RIGOL TECHNOLOGIES,MSO1104Z-S,DS1ZD0000001,00.04.04") << z;
        QTest::newRow("DS1202Z-E") << QByteArray("RIGOL TECHNOLOGIES,DS1202Z-E,DS1ZE0000001,00.06.01") << z;
        QTest::newRow("SDS1202X-E") << QByteArray("Siglent Technologies,SDS1202X-E,SDSMMEBD2R1234,8.2.6.1.37R4") << x;
        // The short maker "SIGLENT" is accepted, and so is a trailing LF.
        QTest::newRow("SDS1104X-E short maker") << QByteArray("SIGLENT,SDS1104X-E,SDSMMFCX1234,8.2.6.1.37R9\n") << x;
        QTest::newRow("Keysight") << QByteArray("KEYSIGHT TECHNOLOGIES,DSO-X 1204G,CN12345678,02.50.2019") << aucune;
        QTest::newRow("Rigol of another family") << QByteArray("RIGOL TECHNOLOGIES,DS2072A,DS2D0000001,00.03.06") << aucune;
        QTest::newRow("Siglent of another family") << QByteArray("Siglent Technologies,SDS2104X Plus,SDS2X001,1.3.9") << aucune;
        // A known model is not enough: the maker must match too.
        QTest::newRow("Rigol model under another maker") << QByteArray("ACME,DS1102E,1,1") << aucune;
        QTest::newRow("maker alone") << QByteArray("RIGOL TECHNOLOGIES") << aucune;
        QTest::newRow("empty") << QByteArray() << aucune;
    }
    void familles()
    {
        QFETCH(QByteArray, idn);
        QTEST(int(FamilleIdentite(idn)), "famille");
    }

    // The two searches of the instrument detection, on the program's objects.
    void recherches()
    {
        CreePilotesRigol();
        QString ident;
        bool siglent = true;
        // With no device folder and ONDIVAR_VISA unset, both searches fail.
        QVERIFY(!RechercheRigolUSB(ident));
        QVERIFY(!RechercheRigolVisa(ident, siglent));
        {
            SimRigol s({"--model", "SDS1000X-E"});
            QVERIFY(s.ok());
            qputenv("ONDIVAR_VISA", s.ressource.toLatin1());
            QVERIFY(RechercheRigolVisa(ident, siglent));
            QVERIFY(siglent);
            QVERIFY(ident.startsWith("Siglent Technologies,SDS1202X-E"));
            // The global Rigol object is left on VISA, with the Siglent dialect.
            QVERIFY(Rigol->isVisa && Rigol->dialecteSiglent());
            // With no USB instrument the USB search fails, whatever the VISA session's state.
            QVERIFY(!RechercheRigolUSB(ident));
        }
        SimRigol z({"--model", "DS1000Z"}, dossierUSB());
        QVERIFY(z.ok());
        QVERIFY(RechercheRigolUSB(ident));
        // The identity is shortened to maker and model.
        QCOMPARE(ident, QString("RIGOL TECHNOLOGIES,DS1104Z"));
        QVERIFY(!Rigol->isVisa);
        // This is the same reply as after setOpen(false) in ouvertureUSB.
        QCOMPARE(Rigol->Query(":KEY:LOCK?"), QByteArray("DISABLE"));
        LiberePilotesRigol();
        // Freeing resets both global pointers.
        QVERIFY(!Rigol && !RigolVisa);
    }
};

// QTEST_MAIN rather than the GUI-less one, so an application object exists for the objects under
// test.
QTEST_MAIN(TestRigol)
#include "tst_rigol.moc"
