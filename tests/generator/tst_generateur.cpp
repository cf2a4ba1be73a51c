// The generator driver against the simulated generator, in every dialect and on both
// transports, with its faults; the pure command and identification rules in tables.
#include "generator/generateur.h"
#include "link/echange.h"
#include "link/portserie.h"
#include "link/ticktimer.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>
#include <cmath>

// Registering the dialect enum as a metatype lets it serve as a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(TDialecteGenerateur)

namespace {

// ondivar-sim with a generator beside the oscilloscope.
class Banc {
public:
    // Starts the simulator and reads its standard output until a "GEN " line names the generator's
    // resource; a "PTY " line names the oscilloscope's pseudo-terminal. If the process does not
    // start, or nothing arrives within 5 s, generateur stays empty, which each test checks first.
    explicit Banc(const QStringList &args)
    {
        proc.start(ONDIVAR_SIM_EXE, args);
        if (!proc.waitForStarted(5000))
            return;
        // The outer loop stops as soon as generateur is set, so oscillo is filled only from lines
        // read no later than the chunk holding the "GEN " line.
        while (generateur.isEmpty() && proc.waitForReadyRead(5000)) {
            while (proc.canReadLine()) {
                const QByteArray l = proc.readLine().trimmed();
                // mid(4) drops the four-character prefix "PTY " or "GEN ", keeping the path or
                // resource that follows.
                if (l.startsWith("PTY "))
                    oscillo = QString::fromLocal8Bit(l.mid(4));
                else if (l.startsWith("GEN "))
                    generateur = QString::fromLocal8Bit(l.mid(4));
            }
        }
    }
    // Kills the simulator and waits up to 3 s, so each data row's process is gone before the next
    // row starts its own.
    ~Banc()
    {
        proc.kill();
        proc.waitForFinished(3000);
    }
    // The generator's resource: its socket, or COM7 mapped to its pseudo-terminal (the
    // oscilloscope on COM8).
    QString ressource(const QString &baud = QString())
    {
        // A socket resource is returned unchanged, and any baud given is ignored.
        if (generateur.startsWith(QLatin1String("TCPIP")))
            return generateur;
        // ONDIVAR_PORTS is process-wide. Setting it here maps COM7 and COM8 for every later port
        // opening, until a test overwrites it. For example, baud "57600" yields "COM7:57600".
        qputenv("ONDIVAR_PORTS", QStringLiteral("7=%1;8=%2").arg(generateur, oscillo).toLocal8Bit());
        return baud.isEmpty() ? QStringLiteral("COM7") : QStringLiteral("COM7:") + baud;
    }
    QProcess proc;
    QString oscillo, generateur;
};

// A clock that jumps at every reading: time-outs pass in a few real milliseconds while
// replies that are there still come first.
class HorlogeRapide {
public:
    HorlogeRapide()
    {
        // Each reading adds 25 ms from a start of 1000000, so a wait of one second ends after 40
        // readings, however little real time has passed.
        TickClock::setSource([this] { return t_ += 25; });
    }
    // An empty source restores the normal clock. The object must therefore live only as long as
    // the calls it should hurry, which is why the tests scope it in a block.
    ~HorlogeRapide() { TickClock::setSource({}); }

private:
    // The value is reached only through the lambda, which captures this. The clock must therefore
    // be destroyed before the object.
    qint64 t_ = 1000000;
};

// Builds the simulator's command line. Example: ("rigol", true, "silence") gives --model 54622D
// --autoset --generateur rigol --generateur-tcp 0 --generateur-defaut silence. An empty defaut
// adds no fault option.
QStringList argsBanc(const QString &dialecte, bool tcp, const QString &defaut = QString())
{
    QStringList a{"--model", "54622D", "--autoset", "--generateur", dialecte};
    if (tcp)
        a << "--generateur-tcp" << "0";
    if (!defaut.isEmpty())
        a << "--generateur-defaut" << defaut;
    return a;
}

} // namespace

class TstGenerateur : public QObject {
    Q_OBJECT
private slots:
    void identite_data();
    void identite();
    void commandes_data();
    void commandes();
    void frequenceHorsPortee_data();
    void frequenceHorsPortee();
    void relecture_data();
    void relecture();
    void dialectes_data();
    void dialectes();
    void silencieux_data();
    void silencieux();
    void refus_data();
    void refus();
    void muetEnCours();
    void ressourcesIncorrectes_data();
    void ressourcesIncorrectes();
};

void TstGenerateur::identite_data()
{
    QTest::addColumn<QByteArray>("idn");
    QTest::addColumn<TDialecteGenerateur>("attendu");
    QTest::newRow("rigol DG") << QByteArray("Rigol Technologies,DG1022Z,DG1ZA1,00.01") << TDialecteGenerateur::RigolDG;
    // A Rigol oscilloscope identity maps to plain Scpi, so DG detection depends on the model field
    // and not on the maker alone.
    QTest::newRow("rigol scope is not DG") << QByteArray("RIGOL TECHNOLOGIES,DS1102E,X,1") << TDialecteGenerateur::Scpi;
    QTest::newRow("siglent SDG") << QByteArray("Siglent Technologies,SDG2042X,S,2") << TDialecteGenerateur::SiglentSDG;
    QTest::newRow("agilent 33220A") << QByteArray("Agilent Technologies,33220A,MY1,2.02") << TDialecteGenerateur::Keysight33;
    QTest::newRow("keysight 33511B") << QByteArray("Keysight Technologies,33511B,MY2,4.03") << TDialecteGenerateur::Keysight33;
    // A FeelTech reply has no commas and carries its own line end, yet is still recognised from
    // the model.
    QTest::newRow("feeltech model") << QByteArray("FY6900-60M\n") << TDialecteGenerateur::FeelTech;
    QTest::newRow("other maker") << QByteArray("TEKTRONIX,AFG1022,C1,V1.2") << TDialecteGenerateur::Scpi;
    // Blank text leaves the dialect at Auto, meaning it was not identified.
    QTest::newRow("nothing") << QByteArray("  \r\n") << TDialecteGenerateur::Auto;
}

void TstGenerateur::identite()
{
    QFETCH(QByteArray, idn);
    QFETCH(TDialecteGenerateur, attendu);
    QCOMPARE(DialecteIdentite(idn), attendu);
}

void TstGenerateur::commandes_data()
{
    QTest::addColumn<TDialecteGenerateur>("d");
    QTest::addColumn<double>("f");
    QTest::addColumn<QByteArray>("attendu");
    QTest::newRow("scpi") << TDialecteGenerateur::Scpi << 1000.0 << QByteArray("FREQ 1000");
    QTest::newRow("scpi decimals") << TDialecteGenerateur::Scpi << 1234.5678 << QByteArray("FREQ 1234.5678");
    // Frequencies keep at most six decimals: 1.4 µHz becomes "0.000001". Likewise, 158.489319246
    // in the keysight row becomes 158.489319.
    QTest::newRow("scpi microhertz") << TDialecteGenerateur::Keysight33 << 0.0000014 << QByteArray("FREQ 0.000001");
    QTest::newRow("rigol") << TDialecteGenerateur::RigolDG << 12589.254118 << QByteArray(":SOUR1:FREQ 12589.254118");
    QTest::newRow("siglent") << TDialecteGenerateur::SiglentSDG << 2e6 << QByteArray("C1:BSWV FRQ,2000000");
    QTest::newRow("keysight") << TDialecteGenerateur::Keysight33 << 158.489319246 << QByteArray("FREQ 158.489319");
    // FeelTech sends microhertz in 14 digits: 1000 Hz is 1000000000 µHz, padded to
    // "00001000000000". 0.5 Hz gives 500000, and 60 MHz gives 60000000000000.
    QTest::newRow("feeltech 1 kHz") << TDialecteGenerateur::FeelTech << 1000.0 << QByteArray("WMF00001000000000");
    QTest::newRow("feeltech 0.5 Hz") << TDialecteGenerateur::FeelTech << 0.5 << QByteArray("WMF00000000500000");
    QTest::newRow("feeltech 60 MHz") << TDialecteGenerateur::FeelTech << 60e6 << QByteArray("WMF60000000000000");
}

void TstGenerateur::commandes()
{
    QFETCH(TDialecteGenerateur, d);
    QFETCH(double, f);
    QFETCH(QByteArray, attendu);
    QCOMPARE(CommandeFrequence(d, f), attendu);
}

void TstGenerateur::frequenceHorsPortee_data()
{
    QTest::addColumn<double>("f");
    QTest::newRow("1 THz") << 1e12;
    QTest::newRow("1e40 Hz") << 1e40;
    QTest::newRow("infinite") << double(INFINITY);
}

// A frequency whose microhertz do not fit the count has no text, and the generator is
// never sent a command without its number.
void TstGenerateur::frequenceHorsPortee()
{
    QFETCH(double, f);
    QVERIFY(TexteFrequence(f).isEmpty());
    // The largest double below FrequenceMaxTexte still has text, which pins the limit to that
    // constant.
    QVERIFY(!TexteFrequence(std::nextafter(FrequenceMaxTexte, 0.0)).isEmpty());

    // A SCPI generator that reads its frequency back.
    class Script : public ITransportGenerateur {
    public:
        // Every written line is recorded, so the test can count what regleFrequence sends.
        bool ecrit(const QByteArray &ligne) override
        {
            ecrites << ligne;
            return true;
        }
        bool litLigne(int, QByteArray &ligne) override
        {
            // The identity answers only "*IDN?"; every other read returns "1000". The maker is
            // unknown, so the generator is treated as SCPI.
            ligne = ecrites.constLast() == "*IDN?" ? QByteArray("ACME,GEN1,0,1.0") : QByteArray("1000");
            return true;
        }
        bool perdu() const override { return false; }
        QList<QByteArray> ecrites;
    };
    auto t = std::make_unique<Script>();
    Script *script = t.get();
    TGenerateur g;
    TReglageGenerateur r;
    r.sinus = r.sortie = false;
    QString erreur;
    QVERIFY2(g.ouvre(std::move(t), QStringLiteral("COM1"), r, erreur), qPrintable(erreur));
    // The count is taken after ouvre, so only the lines sent by the refused regleFrequence are
    // compared.
    const qsizetype avant = script->ecrites.size();
    QVERIFY(!g.regleFrequence(f, erreur));
    QVERIFY2(erreur.startsWith(QStringLiteral("Fréquence incorrecte")), qPrintable(erreur));
    QCOMPARE(script->ecrites.size(), avant);
    // A frequency with no text is refused without closing the generator, unlike a generator that
    // stops answering.
    QVERIFY(g.estOuvert());
}

void TstGenerateur::relecture_data()
{
    QTest::addColumn<TDialecteGenerateur>("d");
    QTest::addColumn<QByteArray>("reponse");
    QTest::addColumn<double>("attendu");
    QTest::newRow("keysight") << TDialecteGenerateur::Keysight33 << QByteArray("+1.0000000000000E+03") << 1000.0;
    // Six significant digits are read back, so 1.258925E+04 gives 12589.25 and not the
    // 12589.254118 that was sent.
    QTest::newRow("rigol") << TDialecteGenerateur::RigolDG << QByteArray("1.258925E+04") << 12589.25;
    // The Siglent reply is a list of fields; only the value after FRQ is taken, and its HZ unit is
    // dropped.
    QTest::newRow("siglent") << TDialecteGenerateur::SiglentSDG
                             << QByteArray("C1:BSWV WVTP,SINE,FRQ,2500HZ,PERI,0.0004S,AMP,2V") << 2500.0;
    QTest::newRow("siglent without FRQ") << TDialecteGenerateur::SiglentSDG << QByteArray("C1:BSWV WVTP,NOISE") << qQNaN();
    QTest::newRow("garbage") << TDialecteGenerateur::Scpi << QByteArray("ERR") << qQNaN();
}

void TstGenerateur::relecture()
{
    QFETCH(TDialecteGenerateur, d);
    QFETCH(QByteArray, reponse);
    QFETCH(double, attendu);
    const double v = LitFrequence(d, reponse);
    // NaN never compares equal to itself, so QCOMPARE cannot be used for the failing rows.
    if (std::isnan(attendu))
        QVERIFY(std::isnan(v));
    else
        QCOMPARE(v, attendu);
}

// Each dialect, identified by "*IDN?" (or the FeelTech probe) or given, sets the frequency,
// and the oscilloscope of the same simulator then measures that frequency on CH1.
void TstGenerateur::dialectes_data()
{
    QTest::addColumn<QString>("sim");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<TDialecteGenerateur>("reglage");
    QTest::addColumn<TDialecteGenerateur>("attendu");
    using D = TDialecteGenerateur;
    QTest::newRow("scpi socket") << "scpi" << true << "" << D::Auto << D::Scpi;
    QTest::newRow("rigol socket") << "rigol" << true << "" << D::Auto << D::RigolDG;
    QTest::newRow("siglent socket") << "siglent" << true << "" << D::Auto << D::SiglentSDG;
    QTest::newRow("keysight socket") << "keysight" << true << "" << D::Auto << D::Keysight33;
    // The only serial row with a speed, which gives the resource "COM7:57600".
    QTest::newRow("keysight serial") << "keysight" << false << "57600" << D::Auto << D::Keysight33;
    QTest::newRow("rigol given") << "rigol" << true << "" << D::RigolDG << D::RigolDG;
    QTest::newRow("feeltech found") << "feeltech" << false << "" << D::Auto << D::FeelTech;
    QTest::newRow("feeltech given") << "feeltech" << false << "" << D::FeelTech << D::FeelTech;
    QTest::newRow("feeltech found at its named speed") << "feeltech" << false << "115200" << D::Auto << D::FeelTech;
}

void TstGenerateur::dialectes()
{
    QFETCH(QString, sim);
    QFETCH(bool, tcp);
    QFETCH(QString, baud);
    QFETCH(TDialecteGenerateur, reglage);
    QFETCH(TDialecteGenerateur, attendu);
    // Each row starts its own simulator, so no state carries over between dialects.
    Banc banc(argsBanc(sim, tcp));
    QVERIFY(!banc.generateur.isEmpty());
    const QString res = banc.ressource(baud);

    TGenerateur g;
    TReglageGenerateur r;
    r.dialecte = reglage;
    r.amplitude = 1.0;
    QString erreur;
    {
        // Only the FeelTech probe waits for a silence (its "*IDN?" is not answered).
        std::unique_ptr<HorlogeRapide> h;
        // The clock is sped up only inside this block; regleFrequence below runs on real time.
        if (attendu == TDialecteGenerateur::FeelTech && reglage == TDialecteGenerateur::Auto)
            h = std::make_unique<HorlogeRapide>();
        QVERIFY2(g.ouvre(res, r, erreur), qPrintable(erreur));
    }
    QCOMPARE(g.dialecte(), attendu);
    QVERIFY(!g.identite().isEmpty());
    // The resource is kept exactly as given, including any ":baud" suffix.
    QCOMPARE(g.ressource(), res);
    QVERIFY2(g.regleFrequence(2500.0, erreur), qPrintable(erreur));
    // frequence() must return exactly 2500.0, so the round trip keeps the value without rounding
    // error.
    QCOMPARE(g.frequence(), 2500.0);
    QVERIFY2(g.regleFrequence(316.227766, erreur), qPrintable(erreur));

    // The oscilloscope of the same bench sees the new frequency.
    qputenv("ONDIVAR_PORTS", QStringLiteral("8=%1").arg(banc.oscillo).toLocal8Bit());
    TPortSerie port;
    port.setComNumber(8);
    port.setBaud(19200);
    port.setOpen(true);
    TEchange echange(port);
    const double f = echange.GetFloat(":MEAS:FREQ?");
    // The measurement allows 0.01 Hz of error, where the generator was set with six decimals.
    QVERIFY2(std::fabs(f - 316.227766) < 0.01, qPrintable(QString::number(f)));
}

void TstGenerateur::silencieux_data()
{
    QTest::addColumn<QString>("sim");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<TDialecteGenerateur>("reglage");
    QTest::addColumn<QString>("commande");
    QTest::newRow("socket, identified") << "rigol" << true << TDialecteGenerateur::Auto << "*IDN?";
    // Even with the dialect given, a socket generator is asked "*IDN?", and its silence is
    // reported there.
    QTest::newRow("socket, given") << "siglent" << true << TDialecteGenerateur::SiglentSDG << "*IDN?";
    // Over a serial line an unanswered SCPI probe is followed by the FeelTech probe, so the
    // message names "UMO".
    QTest::newRow("serial, both probes") << "scpi" << false << TDialecteGenerateur::Auto << "UMO";
    QTest::newRow("serial, feeltech") << "feeltech" << false << TDialecteGenerateur::FeelTech << "UMO";
}

// Nothing answers: a French message naming the resource and what went unanswered; the
// generator stays closed.
void TstGenerateur::silencieux()
{
    QFETCH(QString, sim);
    QFETCH(bool, tcp);
    QFETCH(TDialecteGenerateur, reglage);
    QFETCH(QString, commande);
    // The "silence" fault makes the simulated generator answer nothing from the start.
    Banc banc(argsBanc(sim, tcp, "silence"));
    QVERIFY(!banc.generateur.isEmpty());
    const QString res = banc.ressource();
    TGenerateur g;
    TReglageGenerateur r;
    r.dialecte = reglage;
    QString erreur;
    {
        // Each unanswered wait runs on the fast clock, so every probe times out within
        // milliseconds.
        HorlogeRapide h;
        QVERIFY(!g.ouvre(res, r, erreur));
    }
    QVERIFY(!g.estOuvert());
    QVERIFY2(erreur.contains(res), qPrintable(erreur));
    QVERIFY2(erreur.contains(QStringLiteral("ne répond")), qPrintable(erreur));
    QVERIFY2(erreur.contains(commande), qPrintable(erreur));
    // A generator that failed to open refuses any frequency.
    QVERIFY(!g.regleFrequence(1000, erreur));
}

void TstGenerateur::refus_data()
{
    QTest::addColumn<QString>("sim");
    QTest::addColumn<bool>("tcp");
    QTest::addColumn<QString>("commande");
    QTest::newRow("rigol") << "rigol" << true << ":SOUR1:FREQ 2000";
    QTest::newRow("siglent") << "siglent" << true << "C1:BSWV FRQ,2000";
    QTest::newRow("scpi") << "scpi" << true << "FREQ 2000";
    QTest::newRow("feeltech") << "feeltech" << false << "WMF00002000000000";
}

// The second frequency is refused: the message names the command, the generator stays
// usable and keeps its last good frequency.
void TstGenerateur::refus()
{
    QFETCH(QString, sim);
    QFETCH(bool, tcp);
    QFETCH(QString, commande);
    Banc banc(argsBanc(sim, tcp, "refus-apres=2"));
    TGenerateur g;
    TReglageGenerateur r;
    // FeelTech is given here because its automatic probe waits for a silence, and this test
    // installs no fast clock.
    r.dialecte = sim == "feeltech" ? TDialecteGenerateur::FeelTech : TDialecteGenerateur::Auto;
    QString erreur;
    QVERIFY2(g.ouvre(banc.ressource(), r, erreur), qPrintable(erreur));
    QVERIFY2(g.regleFrequence(1000, erreur), qPrintable(erreur));
    QVERIFY(!g.regleFrequence(2000, erreur));
    // The message quotes the exact command, e.g. "WMF00002000000000" for FeelTech, in French
    // quotation marks.
    QVERIFY2(erreur.contains(QStringLiteral("a refusé la commande « %1 »").arg(commande)), qPrintable(erreur));
    QVERIFY(erreur.contains(banc.ressource()));
    QVERIFY(g.estOuvert());
    // The frequency still reports 1000.0, the last one accepted.
    QCOMPARE(g.frequence(), 1000.0);
}

// A generator that stops answering during use is closed with its message.
void TstGenerateur::muetEnCours()
{
    // A default TReglageGenerateur leaves the dialect at Auto, so the Keysight simulator is
    // identified over its socket.
    Banc banc(argsBanc("keysight", true, "silence-apres=2"));
    TGenerateur g;
    QString erreur;
    QVERIFY2(g.ouvre(banc.ressource(), TReglageGenerateur(), erreur), qPrintable(erreur));
    QVERIFY2(g.regleFrequence(1000, erreur), qPrintable(erreur));
    {
        HorlogeRapide h;
        QVERIFY(!g.regleFrequence(2000, erreur));
    }
    // The silence comes at "FREQ?", the read-back after the new frequency, and this time the
    // generator is closed.
    QVERIFY2(erreur.contains(QStringLiteral("ne répond pas à « FREQ? »")), qPrintable(erreur));
    QVERIFY(!g.estOuvert());
}

void TstGenerateur::ressourcesIncorrectes_data()
{
    QTest::addColumn<QString>("ressource");
    QTest::addColumn<QString>("attendu");
    QTest::newRow("word") << "generateur" << "Ressource du générateur incorrecte";
    // COM0 and COM51 are rejected as malformed, while COM33 below passes that check and fails only
    // at opening.
    QTest::newRow("COM0") << "COM0" << "Ressource du générateur incorrecte";
    QTest::newRow("COM51") << "COM51" << "Ressource du générateur incorrecte";
    QTest::newRow("socket without port") << "TCPIP0::127.0.0.1::SOCKET" << "Ressource du générateur incorrecte";
    // Port 1 on the local host has nobody listening, so the connection itself fails.
    QTest::newRow("nobody listening") << "TCPIP0::127.0.0.1::1::SOCKET" << "Impossible de joindre le générateur";
    QTest::newRow("unmapped port") << "COM33" << "Impossible d'ouvrir le générateur sur COM33";
    QTest::newRow("no such USB") << "USB0::0x1AB1::0x0642::NONE::INSTR" << "absent";
}

void TstGenerateur::ressourcesIncorrectes()
{
    QFETCH(QString, ressource);
    QFETCH(QString, attendu);
    // COM33 is mapped to a path that does not exist. The USB lookup directory is also made one
    // that does not exist, so that USB row reports "absent".
    qputenv("ONDIVAR_PORTS", "33=/nonexistent/tty");
    qputenv("ONDIVAR_USBTMC_DIR", QDir::tempPath().toLocal8Bit() + "/ondivar-no-usbtmc");
    TGenerateur g;
    QString erreur;
    QVERIFY(!g.ouvre(ressource, TReglageGenerateur(), erreur));
    QVERIFY2(erreur.contains(attendu), qPrintable(erreur));
    // Every failed opening leaves the generator closed.
    QVERIFY(!g.estOuvert());
}

QTEST_GUILESS_MAIN(TstGenerateur)
#include "tst_generateur.moc"
