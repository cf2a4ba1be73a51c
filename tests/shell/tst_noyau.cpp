// Detection, modes, settings and the close sequence of the main window, without widgets.
#include "instrument.h"
#include "link/dossiers.h"
#include "link/registre.h"
#include "link/ticktimer.h"
#include "measure/unites.h"
#include "shell/noyau.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <sys/file.h>

// Each enum is declared to the meta-type system so it can serve as a column type in the QTest data
// tables below and be fetched back with QFETCH or compared with QTEST.
Q_DECLARE_METATYPE(Tconstructeur)
Q_DECLARE_METATYPE(Tconnect)
Q_DECLARE_METATYPE(Tmode)
Q_DECLARE_METATYPE(TFenetre)

struct DialogueEnregistre : IDialogue {
    // Every text passed to confirm or inform, in call order; tests check its size to prove that
    // one detection showed exactly one message.
    QStringList messages;
    // Always answering no sends any question the code asks down its refusing branch, while the
    // text is still recorded.
    bool confirm(const QString &m) override { messages << m; return false; }
    void inform(const QString &m) override { messages << m; }
};

// Keeps what the core last told the main window, so tests read the window state without widgets;
// every help text is kept in order because tests look at the first and the last one.
struct VueEnregistree : IVuePrincipale {
    QStringList aides;
    QString titre;
    // These starting values are what a test reads for any setter the code never called; detection
    // stays true unless the code turns it off.
    bool com = true, osc = false, mult = false, detection = true;
    void setAide(const QString &t) override { aides << t; }
    void setTitre(const QString &t) override { titre = t; }
    void setComVisible(bool v) override { com = v; }
    void setOscVisible(bool v) override { osc = v; }
    void setMultVisible(bool v) override { mult = v; }
    void setDetectionPossible(bool v) override { detection = v; }
};

// Records each search in appels in call order, so tests can check which search ran first and
// whether unLock ran; usb, visa and siglent decide what each search reports.
struct RigolFactice : IRechercheRigol {
    QStringList appels;
    bool usb = false, visa = false, siglent = false;
    // ident is written only when usb is true, so a failed search leaves the caller's string as it
    // was.
    bool ouvreUSB(QString &ident) override
    {
        appels << QStringLiteral("USB");
        if (usb)
            ident = QStringLiteral("Rigol Technologies,DS1104Z");
        return usb;
    }
    // s is set on every call, even when the VISA search fails.
    bool ouvreVisa(QString &ident, bool &s) override
    {
        appels << QStringLiteral("VISA");
        if (visa)
            ident = QStringLiteral("Siglent Technologies,SDS1202X-E");
        s = siglent;
        return visa;
    }
    void unLock() override { appels << QStringLiteral("unLock"); }
};

// Four comma-separated identification fields; the second string is the one the decision table
// expects cut to its first two fields.
static const QByteArray idnAgilent = "AGILENT TECHNOLOGIES,54622D,MY40000123,A.02.30";
static const QByteArray idnRigol = "RIGOL TECHNOLOGIES,DS1102E,DS1EB104702974,00.02.05.02.00";

// init gives each test no settings file, no maker, family 0 and no messages; cleanup takes the
// driven clock away again, so no test inherits another's state.
class TestNoyau : public QObject {
    Q_OBJECT
    QTemporaryDir dossier;
    DialogueEnregistre dialogue;
    // The time the driven clock reports; it is kept across tests and only grows, and the code
    // under test only sees how far it moves between readings.
    qint64 fakeMs = 0;
    // Counts settings writes so that each write gets a different modification time.
    int ecritures = 0;

    // initTestCase points ONDIVAR_CONFIG at this path, so every settings read and write lands in
    // the temporary folder.
    QString ini() const { return dossier.filePath(QStringLiteral("Ondivar.ini")); }
    // QSettings keeps what it read while the file keeps its size and modification time, and two
    // writes within one tick of the file system's clock share that time: each write gets its own.
    void ecritIni(const QByteArray &texte)
    {
        QFile f(ini());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(texte);
        // The data is flushed before the time is set; if the buffer were written later, that write
        // would change the modification time again.
        f.flush();
        // The time is a fixed base plus the write count: the first write gets base + 1 and the
        // second base + 2, even when both happen within the same second.
        QVERIFY(f.setFileTime(QDateTime::fromSecsSinceEpoch(1'000'000'000 + ++ecritures), QFileDevice::FileModificationTime));
    }
    QByteArray litIni()
    {
        QFile f(ini());
        // A missing file reads as an empty array, just like an empty file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Time-outs run on a clock the test drives: each reading moves it on by pas ms.
    void horlogeRapide(int pas = 400) { TickClock::setSource([this, pas] { return fakeMs += pas; }); }

private slots:
    void initTestCase()
    {
        // Set before any core object is built, so no test ever reads or writes the user's real
        // settings.
        qputenv("ONDIVAR_CONFIG", ini().toLocal8Bit());
        // fermetureMessageTrace builds its expected text from this folder, with the separator
        // added.
        DossierDonnees = AvecSeparateur(dossier.path());
        // Routes every message into the recorder instead of a real box; cleanupTestCase removes it
        // again.
        setDialogue(&dialogue);
    }
    void cleanupTestCase() { setDialogue(nullptr); }
    void init()
    {
        dialogue.messages.clear();
        // Without the file, each test starts from the defaults unless it writes its own settings
        // first.
        QFile::remove(ini());
        // constructeur and modeleGDS are globals that detection writes, so they are reset before
        // every test.
        constructeur = oNone;
        modeleGDS = 0;
    }
    // Drops the driven clock so that a later test waits on the real clock unless it sets its own.
    void cleanup() { TickClock::setSource({}); }

    void decision_data()
    {
        // Columns are the identification in, the maker, the GDS family number, the identity kept,
        // and the connection kind.
        QTest::addColumn<QString>("idn");
        QTest::addColumn<Tconstructeur>("maker");
        QTest::addColumn<int>("gds");
        QTest::addColumn<QString>("garde");
        QTest::addColumn<Tconnect>("cnx");
        QTest::newRow("Agilent 54622D") << QString::fromLatin1(idnAgilent) << oAgilent << 0
                                        << QString::fromLatin1(idnAgilent) << cVect;
        // The two HEWLETT-PACKARD rows differ only in their model, yet one gives cNone and the
        // other cConn.
        QTest::newRow("HP 54600A") << "HEWLETT-PACKARD,54600A,0,A.01.20" << oHewlett << 0
                                   << "HEWLETT-PACKARD,54600A,0,A.01.20" << cNone;
        QTest::newRow("HP 54645A") << "HEWLETT-PACKARD,54645A,0,A.01.50" << oHewlett << 0
                                   << "HEWLETT-PACKARD,54645A,0,A.01.50" << cConn;
        QTest::newRow("Sefram") << "SEFRAM,5250,0,1.2" << oSefram << 0 << "SEFRAM,5250,0,1.2" << cConn;
        QTest::newRow("GDS-820") << "GW,GDS-820,0,V1.0" << oGoodWill << 0 << "GW,GDS-820,0,V1.0" << cConn;
        // The family comes from the model: 820 gives 0, 1102 and 1002 give 1, and 2062 gives 2.
        QTest::newRow("GDS-1102") << "GW,GDS-1102,EF1,V1.1" << oGoodWill << 1 << "GW,GDS-1102,EF1,V1.1" << cConn;
        QTest::newRow("GDS-1002") << "GW,GDS-1002,EF1,V1.1" << oGoodWill << 1 << "GW,GDS-1002,EF1,V1.1" << cConn;
        QTest::newRow("GDS-2062") << "GW,GDS-2062,EF1,V1.1" << oGoodWill << 2 << "GW,GDS-2062,EF1,V1.1" << cConn;
        // The kept identity keeps only the first two fields, so the serial number and firmware
        // fields are dropped.
        QTest::newRow("Rigol cut to two fields") << QString::fromLatin1(idnRigol) << oRigol << 0
                                                 << "RIGOL TECHNOLOGIES,DS1102E" << cConn;
        QTest::newRow("Rigol without comma after DS") << "RIGOL DS1102E" << oRigol << 0 << "RIGOL DS1102E" << cConn;
        QTest::newRow("Rigol ending with its model") << "RIGOL TECHNOLOGIES,DS1102E" << oRigol << 0
                                                     << "RIGOL TECHNOLOGIES,DS1102E" << cConn;
        // Here the first field is dropped instead, and the three fields after it are kept.
        QTest::newRow("FI loses its first field") << "FRANCAISE D'INSTRUMENTATION,FI3102,1,2" << oFI << 0
                                                  << "FI3102,1,2" << cConn;
        QTest::newRow("unknown") << "TEKTRONIX,TDS210,0,CF:91.1CT" << oNone << 0 << "TEKTRONIX,TDS210,0,CF:91.1CT"
                                 << cNone;
        // An empty identification gives no maker, family 0, an empty identity and cNone.
        QTest::newRow("empty") << "" << oNone << 0 << "" << cNone;
    }
    void decision()
    {
        QFETCH(QString, idn);
        // DecideIdentite works on the string alone, so these rows need no port.
        const TDecision d = DecideIdentite(idn);
        QTEST(d.constructeur, "maker");
        QTEST(d.modeleGDS, "gds");
        QTEST(d.identite, "garde");
        QTEST(d.connect, "cnx");
    }

    void routage_data()
    {
        // For each maker this gives the window behind the oscilloscope button, the window behind
        // the multimeter button, and the mode that button sets.
        QTest::addColumn<Tconstructeur>("maker");
        QTest::addColumn<int>("gds");
        QTest::addColumn<TFenetre>("osc");
        QTest::addColumn<TFenetre>("mult");
        QTest::addColumn<Tmode>("mode");
        QTest::newRow("Agilent") << oAgilent << 0 << TFenetre::oscillo << TFenetre::multimetre << mMult;
        QTest::newRow("Rigol serial") << oRigol << 0 << TFenetre::oscillo << TFenetre::multimetre << mMult;
        // The family matters here: oGoodWill with family 1 opens bode in mMultSefram, while family
        // 2 opens the multimeter in mMult.
        QTest::newRow("GDS1000") << oGoodWill << 1 << TFenetre::oscillo << TFenetre::bode << mMultSefram;
        QTest::newRow("GDS2000") << oGoodWill << 2 << TFenetre::oscillo << TFenetre::multimetre << mMult;
        QTest::newRow("Sefram") << oSefram << 0 << TFenetre::oscillo << TFenetre::bode << mMultSefram;
        QTest::newRow("FI") << oFI << 0 << TFenetre::oscillo << TFenetre::bode << mMultSefram;
        // oRigolUSB and oSiglent get oscilloRigol rather than oscillo.
        QTest::newRow("Rigol USB") << oRigolUSB << 0 << TFenetre::oscilloRigol << TFenetre::multimetre << mMult;
        QTest::newRow("Siglent") << oSiglent << 0 << TFenetre::oscilloRigol << TFenetre::multimetre << mMult;
        // With no maker, both buttons lead to aucune and the mode stays mNone.
        QTest::newRow("none") << oNone << 0 << TFenetre::aucune << TFenetre::aucune << mNone;
    }
    void routage()
    {
        QFETCH(Tconstructeur, maker);
        QFETCH(int, gds);
        QTEST(FenetreOscillo(maker), "osc");
        QTEST(FenetreMultimetre(maker, gds), "mult");
        QTEST(ModeMultimetre(maker, gds), "mode");
        // The help texts and the focus go to the window the button opened.
        QFETCH(TFenetre, osc);
        // FenetreDuMode for mOsc must name the same window that FenetreOscillo opens.
        QCOMPARE(FenetreDuMode(mOsc, maker, gds), osc);
    }

    void setMode()
    {
        // The core needs no widget; it talks only through IVuePrincipale.
        TNoyauPrincipal n;
        VueEnregistree vue;
        n.setVue(&vue);
        constructeur = oAgilent;
        // With a known maker, mOsc shows only the oscilloscope button, mMult only the multimeter
        // button, and mNone shows both again.
        n.SetMode(mOsc);
        QVERIFY(vue.osc && !vue.mult);
        QCOMPARE(n.session.AcquisitionEnCours, mOsc);
        n.SetMode(mMult);
        QVERIFY(!vue.osc && vue.mult);
        n.SetMode(mNone);
        QVERIFY(vue.osc && vue.mult);
        // SetMode reads the global constructeur, so with oNone even mOsc shows neither button and
        // the mode stays mNone.
        constructeur = oNone;
        n.SetMode(mOsc);
        QVERIFY(!vue.osc && !vue.mult);
        QCOMPARE(n.session.AcquisitionEnCours, mNone);
    }

    // Settings: defaults, port replacement, trace letter wrap, nothing saved without instrument.
    void reglagesDefauts()
    {
        // Every key holds an unusable value: Number is not a number, Baud is empty and DTR is a
        // word, so each one falls back to its default.
        ecritIni("[COM]\nNumber=abc\nBaud=\nDTR=oui\n");
        TNoyauPrincipal n;
        // The probe says which port numbers exist, here 2 and 5.
        n.session.setSondePort([](int p) { return p == 2 || p == 5; });
        n.session.LitRegistre();
        QCOMPARE(n.session.VoieSerie.ComNumber(), 2);   // 1 is absent: the first present port
        QCOMPARE(n.session.VoieSerie.Baud(), 19200);
        QCOMPARE(n.session.reglages.avecDTR, false);
        QCOMPARE(n.session.reglages.avecTrace, false);
        QCOMPARE(n.session.reglages.dernierConstructeur, int(oNone));
        // No DTR means no hardware flow option at all.
        QCOMPARE(n.session.VoieSerie.HWFlowOptions(), 0);
        TNoyauPrincipal sansPort;
        sansPort.session.setSondePort([](int) { return false; });
        sansPort.session.LitRegistre();
        // When no port exists, the number falls back to 1.
        QCOMPARE(sansPort.session.VoieSerie.ComNumber(), 1);
    }
    void reglagesVitesse_data()
    {
        QTest::addColumn<QByteArray>("valeur");
        QTest::addColumn<int>("baud");
        // A negative speed and zero both end up as the default 19200.
        QTest::newRow("negative") << QByteArray("-9600") << 19200;
        QTest::newRow("zero") << QByteArray("0") << 19200;
        QTest::newRow("38400") << QByteArray("38400") << 38400;
    }
    // A speed that is not a positive number is the default, never handed to the port.
    void reglagesVitesse()
    {
        QFETCH(QByteArray, valeur);
        // Number=1 matches the only present port, so only the speed varies between rows.
        ecritIni("[COM]\nNumber=1\nBaud=" + valeur + "\n");
        TNoyauPrincipal n;
        n.session.setSondePort([](int p) { return p == 1; });
        n.session.LitRegistre();
        QTEST(n.session.VoieSerie.Baud(), "baud");
    }
    void reglagesPortEtTrace()
    {
        // Port 7 is absent and gets replaced by the present port 3; trace number 25 gives the
        // letter z, and the number saved on closing wraps to 0.
        ecritIni("[COM]\nNumber=7\nBaud=57600\nDTR=1\nConstructeur=1\n[Trace]\nNumber=25\nEnabled=1\n");
        TNoyauPrincipal n;
        n.session.setSondePort([](int p) { return p == 3; });
        n.session.LitRegistre();
        QCOMPARE(n.session.VoieSerie.ComNumber(), 3);
        QCOMPARE(n.session.VoieSerie.Baud(), 57600);
        // DTR=1 turns on both DTR use and the DSR requirement.
        QCOMPARE(n.session.VoieSerie.HWFlowOptions(), int(hwfUseDTR | hwfRequireDSR));
        QVERIFY(n.session.nomFichierTrace().endsWith(QLatin1String("ondivar-z.trc")));
        QVERIFY(n.session.nomFichierLog().endsWith(QLatin1String("ondivar-z.log")));
        // Closing saves only when a maker is set, and it saves the maker in use at that moment,
        // not the one read at start.
        constructeur = oGoodWill;
        n.Fermeture();
        auto s = OuvreRegistre();
        QCOMPARE(s->value(QStringLiteral("COM/Number")).toString(), QStringLiteral("3"));
        QCOMPARE(s->value(QStringLiteral("Trace/Number")).toString(), QStringLiteral("0"));
        // The saved maker is oGoodWill's number, 4, and not the 1 that was read at start.
        QCOMPARE(s->value(QStringLiteral("COM/Constructeur")).toString(), QStringLiteral("4"));
        QCOMPARE(s->value(QStringLiteral("COM/DTR")).toString(), QStringLiteral("1"));
        QCOMPARE(s->value(QStringLiteral("Trace/Enabled")).toString(), QStringLiteral("1"));
        QVERIFY(dialogue.messages.isEmpty());   // the dialog was never opened: no trace message
    }
    void fermetureSansInstrument_data()
    {
        // None of these makers leads to a settings write when the program closes.
        QTest::addColumn<Tconstructeur>("maker");
        QTest::newRow("none") << oNone;
        QTest::newRow("Rigol USB") << oRigolUSB;
        QTest::newRow("Siglent") << oSiglent;
    }
    void fermetureSansInstrument()
    {
        QFETCH(Tconstructeur, maker);
        const QByteArray avant = "[COM]\nNumber=3\n[Trace]\nNumber=4\n";
        ecritIni(avant);
        TNoyauPrincipal n;
        RigolFactice rigol;
        n.session.setRechercheRigol(&rigol);
        n.session.setSondePort([](int) { return true; });
        n.session.LitRegistre();
        constructeur = maker;
        n.Fermeture();
        // The file must stay byte for byte as it was written, which shows that nothing was saved.
        QCOMPARE(litIni(), avant);
        // Closing asks for unLock only when the maker is oRigolUSB.
        QCOMPARE(rigol.appels.contains(QStringLiteral("unLock")), maker == oRigolUSB);
    }
    void fermetureMessageTrace()
    {
        TNoyauPrincipal n;
        n.session.setSondePort([](int) { return true; });
        n.session.reglages.avecTrace = true;
        // Set directly, with no detection run first.
        n.NbreRS232 = 2;
        n.Fermeture();
        QCOMPARE(dialogue.messages.size(), 1);
        // The expected text is built from DossierDonnees and adresseSupport, so it follows them if
        // they change.
        QCOMPARE(dialogue.messages[0], QStringLiteral("Fichiers : Ondivar.txt, Ondivar-x.trc et Ondivar-x.log\r\ndans ")
                                           + DossierDonnees + QStringLiteral("\r\nà envoyer à ")
                                           + TNoyauPrincipal::adresseSupport());
    }

    // Order of the searches after the maker the previous run saved.
    void ordreRecherches_data()
    {
        // dernier is the saved maker number, series the expected count of serial searches, and
        // appels the expected order of the other two searches.
        QTest::addColumn<int>("dernier");
        QTest::addColumn<int>("series");
        QTest::addColumn<QStringList>("appels");
        QTest::newRow("none") << 0 << 1 << QStringList{"USB", "VISA"};
        QTest::newRow("Agilent") << 1 << 1 << QStringList{"USB", "VISA"};
        // Saved makers 6, 7 and 8 skip the serial search; 7 and 8 also try VISA before USB.
        QTest::newRow("Rigol USB") << 6 << 0 << QStringList{"USB", "VISA"};
        QTest::newRow("Rigol Visa") << 7 << 0 << QStringList{"VISA", "USB"};
        QTest::newRow("Siglent") << 8 << 0 << QStringList{"VISA", "USB"};
        QTest::newRow("FI") << 9 << 1 << QStringList{"USB", "VISA"};
        // A number beyond the known makers behaves like no saved maker.
        QTest::newRow("out of range 12") << 12 << 1 << QStringList{"USB", "VISA"};
    }
    void ordreRecherches()
    {
        QFETCH(int, dernier);
        horlogeRapide();
        // Nothing ever answers here, so every search fails and all of them run in their order.
        InstrumentScripte muet;   // a port with nothing behind it
        qputenv("ONDIVAR_PORTS", ("1=" + muet.slave).toLatin1());
        ecritIni(QByteArray("[COM]\nConstructeur=") + QByteArray::number(dernier) + "\n");
        TNoyauPrincipal n;
        RigolFactice rigol;
        VueEnregistree vue;
        n.setVue(&vue);
        n.session.setRechercheRigol(&rigol);
        n.session.LitRegistre();   // an out-of-range saved maker reads as its number
        // ResetOscillo runs the whole detection, the same way the Test button does.
        n.ResetOscillo();
        // For example, four *IDN? queries received means two serial searches.
        const int idn = int(std::count(muet.recu.begin(), muet.recu.end(), QByteArray("*IDN?")));
        QTEST(idn / 2, "series");   // two queries per serial search
        QTEST(rigol.appels, "appels");
        QCOMPARE(vue.titre, QStringLiteral("Aucun oscilloscope détecté"));
        // The com button stays visible because a port exists, even though nothing was found on it.
        QVERIFY(vue.com);   // a port exists
        QVERIFY(!vue.osc && !vue.mult);
        qunsetenv("ONDIVAR_PORTS");
    }

    void visaSiglent()
    {
        TNoyauPrincipal n;
        RigolFactice rigol;
        // A successful VISA search with the siglent flag set must give oSiglent.
        rigol.visa = rigol.siglent = true;
        VueEnregistree vue;
        n.setVue(&vue);
        n.session.setRechercheRigol(&rigol);
        // With no serial port present, only the USB and VISA searches can find anything; USB stays
        // false.
        n.session.setSondePort([](int) { return false; });
        n.ResetOscillo();
        QCOMPARE(constructeur, oSiglent);
        QCOMPARE(vue.titre, QStringLiteral("Acquisition avec Siglent Technologies,SDS1202X-E"));
        // Title and buttons follow the identity the VISA search returned.
        QVERIFY(vue.osc && vue.mult);
    }

    void rienNullePart()
    {
        TNoyauPrincipal n;
        RigolFactice rigol;
        VueEnregistree vue;
        n.setVue(&vue);
        n.session.setRechercheRigol(&rigol);
        n.session.setSondePort([](int) { return false; });
        n.ResetOscillo();
        QCOMPARE(vue.titre, QStringLiteral("Aucun oscilloscope détecté"));
        // With no port at all, even the com button is hidden.
        QVERIFY(!vue.com && !vue.osc && !vue.mult);
        QVERIFY(dialogue.messages.isEmpty());   // no port: the serial search ends silently
    }

    // Serial searches against a scripted instrument.
    void rigolSerie()
    {
        InstrumentScripte inst;
        // The script answers only *IDN?, ending the line with CR LF; every other line gets nothing
        // back.
        inst.script = [](const QByteArray &l) { return l == "*IDN?" ? idnRigol + "\r\n" : QByteArray(); };
        // ONDIVAR_PORTS maps a COM number to a device path, here COM1 to the pseudo-terminal's
        // slave; several pairs are separated by semicolons.
        qputenv("ONDIVAR_PORTS", ("1=" + inst.slave).toLatin1());
        TNoyauPrincipal n;
        VueEnregistree vue;
        n.setVue(&vue);
        n.ResetOscillo();
        QCOMPARE(constructeur, oRigol);
        // The identity is cut to its first two fields, as in the decision table.
        QCOMPARE(n.session.IdentiteScope, QStringLiteral("RIGOL TECHNOLOGIES,DS1102E"));
        // QTRY waits, because the lock command may arrive at the instrument after ResetOscillo has
        // returned.
        QTRY_VERIFY(inst.recu.contains(":KEY:LOCK DIS"));
        QVERIFY(n.session.VoieSerie.Open());   // the port stays open for the modes
        // The first help text announces the search and the last one shows the identity found.
        QCOMPARE(vue.aides.first(), QStringLiteral("Recherche de l'oscilloscope par *IDN?"));
        QCOMPARE(vue.aides.last(), QStringLiteral("RIGOL TECHNOLOGIES,DS1102E"));
        QCOMPARE(vue.titre, QStringLiteral("Acquisition avec RIGOL TECHNOLOGIES,DS1102E"));
        qunsetenv("ONDIVAR_PORTS");
    }
    void secondeRequete()
    {
        horlogeRapide(40);   // slow enough for the scripted reply to arrive within the second wait
        InstrumentScripte inst;
        int n_idn = 0;
        inst.script = [&](const QByteArray &l) {
            // n_idn counts the queries, and only the second one gets a reply, so detection
            // succeeds on the retry.
            return (l == "*IDN?" && ++n_idn == 2) ? "GW,GDS-2062,EF1,V1.1\r\n" : QByteArray();
        };
        qputenv("ONDIVAR_PORTS", ("1=" + inst.slave).toLatin1());
        TNoyauPrincipal n;
        VueEnregistree vue;
        n.setVue(&vue);
        // Trace is switched on so the detection writes its log file.
        n.session.reglages.avecTrace = true;
        n.ResetOscillo();
        QCOMPARE(constructeur, oGoodWill);
        QCOMPARE(modeleGDS, 2);
        QVERIFY(vue.aides.contains(QStringLiteral("Nouvelle recherche de l'oscilloscope")));
        // The log names the maker and the family.
        n.session.SetTrace(false);
        QFile log(n.session.nomFichierLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray texte = log.readAll();
        // The log must hold the marker line as well as the maker and family names.
        QVERIFY(texte.contains("22/11/2017"));
        QVERIFY(texte.contains("INSTEK"));
        QVERIFY(texte.contains("GoodWill/Instek"));
        QVERIFY(texte.contains("GDS2000"));
        qunsetenv("ONDIVAR_PORTS");
    }
    // The log line "22/11/2017" closes the first "*IDN?" of a detection, answered or not:
    // written after an unanswered one too, it shows the empty line before it to be that
    // attempt's identification, and the lines after it to come from the retry.
    void marqueFinPremiereIdentification_data()
    {
        QTest::addColumn<int>("repondA");   // the "*IDN?" the instrument answers
        // With 1 the first query is answered; with 2 the first one goes unanswered and the retry
        // is answered.
        QTest::newRow("first answered") << 1;
        QTest::newRow("first unanswered") << 2;
    }
    void marqueFinPremiereIdentification()
    {
        QFETCH(int, repondA);
        horlogeRapide(40);
        InstrumentScripte inst;
        int n_idn = 0;
        inst.script = [&](const QByteArray &l) {
            return (l == "*IDN?" && ++n_idn == repondA) ? "GW,GDS-2062,EF1,V1.1\r\n" : QByteArray();
        };
        qputenv("ONDIVAR_PORTS", ("1=" + inst.slave).toLatin1());
        TNoyauPrincipal n;
        VueEnregistree vue;
        n.setVue(&vue);
        n.session.reglages.avecTrace = true;
        n.ResetOscillo();
        QCOMPARE(constructeur, oGoodWill);
        n.session.SetTrace(false);
        QFile f(n.session.nomFichierLog());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList lignes;
        for (const QByteArray &l : f.readAll().split('\n'))
            lignes << QString::fromLatin1(l).remove(QLatin1Char('\r'));
        const qsizetype marque = lignes.indexOf(QStringLiteral("22/11/2017"));
        QVERIFY(marque > 0);
        // The mark must appear exactly once and must not be the first line.
        QCOMPARE(lignes.count(QStringLiteral("22/11/2017")), 1);
        // The port opening, the identification the first "*IDN?" gave (an empty line when
        // it went unanswered: the mark tells it from any other line), then the mark; the
        // retry's answer shows only through the maker that follows.
        QCOMPARE(marque, qsizetype(2));
        QVERIFY(lignes.at(0).startsWith(QStringLiteral("# ouverture de COM1")));
        QCOMPARE(lignes.at(1), repondA == 1 ? QStringLiteral("GW,GDS-2062,EF1,V1.1") : QString());
        QCOMPARE(lignes.mid(3, 3), (QStringList{"INSTEK", "GoodWill/Instek", "GDS2000"}));
        qunsetenv("ONDIVAR_PORTS");
    }
    // "Test" pressed again while the first detection waits for a slow instrument: the second
    // is refused and leaves the first one's port and result alone.
    void detectionPendantDetection()
    {
        InstrumentScripte inst;
        inst.script = [](const QByteArray &l) { return l == "*IDN?" ? idnAgilent + "\r\n" : QByteArray(); };
        qputenv("ONDIVAR_PORTS", ("1=" + inst.slave).toLatin1());
        TNoyauPrincipal n;
        VueEnregistree vue;
        n.setVue(&vue);
        bool refusee = false, portOuvert = false, boutonsPendant = true;
        // A zero timer fires only once an event loop runs, which happens while the first
        // ResetOscillo waits for its reply, so the lambda runs in the middle of that detection.
        QTimer::singleShot(0, [&] {
            // Records whether detection was allowed at that moment; it must be false while one is
            // running.
            boutonsPendant = vue.detection;
            refusee = !n.ResetOscillo();
            portOuvert = n.session.VoieSerie.Open();
        });
        // The outer detection itself must still succeed.
        QVERIFY(n.ResetOscillo());
        QVERIFY(refusee);
        QVERIFY(portOuvert);
        QVERIFY(!boutonsPendant);   // "Voie série" and "Test" were off during the detection
        QVERIFY(vue.detection);
        QCOMPARE(constructeur, oAgilent);
        QVERIFY(n.session.VoieSerie.Open());
        QVERIFY(dialogue.messages.isEmpty());
        // Only one *IDN? arrives, which shows that the refused call sent nothing to the
        // instrument.
        QCOMPARE(int(std::count(inst.recu.begin(), inst.recu.end(), QByteArray("*IDN?"))), 1);
        // Closes the port that the successful detection left open.
        n.session.VoieSerie.setOpen(false);
        qunsetenv("ONDIVAR_PORTS");
    }
    void nonReconnu()
    {
        horlogeRapide();
        InstrumentScripte inst;
        inst.script = [](const QByteArray &l) { return l == "*IDN?" ? QByteArray("TEKTRONIX,TDS210\r\n") : QByteArray(); };
        qputenv("ONDIVAR_PORTS", ("1=" + inst.slave).toLatin1());
        TNoyauPrincipal n;
        VueEnregistree vue;
        n.setVue(&vue);
        // Only the serial search runs here; an unknown identity leaves no maker and a closed port,
        // and puts the same text in the message and the title.
        n.session.RechercheSerie();
        const QString msg = QStringLiteral("Oscillo non branché ou non reconnu ; cliquer sur \"Voie série\"");
        QCOMPARE(dialogue.messages, QStringList{msg});
        QCOMPARE(vue.titre, msg);
        QCOMPARE(constructeur, oNone);
        QVERIFY(!n.session.VoieSerie.Open());
        qunsetenv("ONDIVAR_PORTS");
    }
    // One whole detection, as "Test" runs it, shows its message once: an instrument the
    // program does not know, a line another program holds (with what to do about it).
    void unMessageParDetection_data()
    {
        // tenu decides whether another open file holds an exclusive lock on the line during the
        // detection.
        QTest::addColumn<bool>("tenu");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown instrument") << false
            << QStringLiteral("Oscillo non branché ou non reconnu ; cliquer sur \"Voie série\"");
        QTest::newRow("line held") << true << QStringLiteral("Problème voie série COM1");
    }
    void unMessageParDetection()
    {
        QFETCH(bool, tenu);
        QFETCH(QString, message);
        horlogeRapide();
        InstrumentScripte inst;
        inst.script = [](const QByteArray &l) { return l == "*IDN?" ? QByteArray("TEKTRONIX,TDS 210,0,CF:91.1CT\r\n") : QByteArray(); };
        qputenv("ONDIVAR_PORTS", ("1=" + inst.slave).toLatin1());
        int fd = -1;
        if (tenu) {
            // LOCK_NB makes the test fail at once rather than block if the lock cannot be taken.
            fd = ::open(inst.slave.toLatin1().constData(), O_RDWR | O_NOCTTY);
            QVERIFY(fd >= 0);
            QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        }
        // With this saved maker the serial search runs first, as in the ordreRecherches row for
        // maker 1.
        ecritIni(QByteArray("[COM]\nConstructeur=1\n"));   // the last run found an Agilent on the line
        TNoyauPrincipal n;
        RigolFactice rigol;
        VueEnregistree vue;
        n.setVue(&vue);
        n.session.setRechercheRigol(&rigol);
        n.session.LitRegistre();
        n.ResetOscillo();
        // The lock is released only after the whole detection has finished.
        if (fd >= 0)
            ::close(fd);
        qunsetenv("ONDIVAR_PORTS");
        // Exactly one message for the whole detection, even though several searches ran.
        QCOMPARE(dialogue.messages.size(), 1);
        QVERIFY2(dialogue.messages[0].startsWith(message), qPrintable(dialogue.messages[0]));
        if (tenu)
            QVERIFY2(dialogue.messages[0].endsWith(QStringLiteral("Fermer cet autre programme, puis cliquer sur \"Test\".")),
                     qPrintable(dialogue.messages[0]));
        else
            QCOMPARE(int(std::count(inst.recu.begin(), inst.recu.end(), QByteArray("*IDN?"))), 2);
        QCOMPARE(rigol.appels, (QStringList{"USB", "VISA"}));   // the other searches still run
        QCOMPARE(vue.titre, QStringLiteral("Aucun oscilloscope détecté"));
    }
    void portTenu()
    {
        InstrumentScripte inst;
        qputenv("ONDIVAR_PORTS", ("1=" + inst.slave).toLatin1());
        const int fd = ::open(inst.slave.toLatin1().constData(), O_RDWR | O_NOCTTY);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
        TNoyauPrincipal n;
        VueEnregistree vue;
        n.setVue(&vue);
        // The serial search on a held line reports the problem both in the title and in one
        // message, and leaves the port closed.
        n.session.RechercheSerie();
        QCOMPARE(vue.titre, QStringLiteral("Problème voie série COM1"));
        QCOMPARE(dialogue.messages.size(), 1);
        QVERIFY(dialogue.messages[0].startsWith(QStringLiteral("Problème voie série COM1")));
        QVERIFY(!n.session.VoieSerie.Open());
        // The dialog's test says it the short way.
        QCOMPARE(TestVoieSerie(n.session.echange, 1, 9600), QStringLiteral("COM1 déjà ouvert"));
        QVERIFY(!n.session.VoieSerie.Open());
        ::close(fd);
        qunsetenv("ONDIVAR_PORTS");
    }
    void testVoie()
    {
        InstrumentScripte inst;
        // The pseudo-terminal is mapped to COM4 here, so the test must use that number.
        qputenv("ONDIVAR_PORTS", ("4=" + inst.slave).toLatin1());
        TNoyauPrincipal n;
        // With the driven clock and no script, the wait times out and the test reports no answer.
        horlogeRapide();
        QCOMPARE(TestVoieSerie(n.session.echange, 4, 38400), QStringLiteral("pas de réponse à *IDN?"));
        // The driven clock would time the wait out before the reply came, so the default clock
        // comes back before the answered test.
        TickClock::setSource({});
        inst.script = [](const QByteArray &l) { return l == "*IDN?" ? idnAgilent + "\r\n" : QByteArray(); };
        QCOMPARE(TestVoieSerie(n.session.echange, 4, 38400), QString::fromLatin1(idnAgilent));
        // The port and speed of the test stay in effect; the port is closed.
        QCOMPARE(n.session.VoieSerie.ComNumber(), 4);
        QCOMPARE(n.session.VoieSerie.Baud(), 38400);
        QVERIFY(!n.session.VoieSerie.Open());
        qunsetenv("ONDIVAR_PORTS");
    }
    void permissionRefusee()
    {
        // Root opens the device whatever its permissions, so the case cannot be tested that way.
        if (::geteuid() == 0)
            QSKIP("root opens every device");
        InstrumentScripte inst;
        qputenv("ONDIVAR_PORTS", ("1=" + inst.slave).toLatin1());
        // With every permission cleared, opening the device fails on permission.
        QVERIFY(QFile::setPermissions(inst.slave, QFileDevice::Permissions()));
        TNoyauPrincipal n;
        VueEnregistree vue;
        n.setVue(&vue);
        // The port still counts as present although it cannot be opened, so the message is about
        // rights, not absence.
        QVERIFY(n.session.portPresent(1));
        n.session.RechercheSerie();
        QCOMPARE(dialogue.messages.size(), 1);
        QVERIFY(dialogue.messages[0].contains(QStringLiteral("dialout")));
        // The dialog's test gives the same hint about the group.
        QVERIFY(TestVoieSerie(n.session.echange, 1, 19200).contains(QStringLiteral("dialout")));
        // Read and write for the owner are put back after the check.
        QFile::setPermissions(inst.slave, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        qunsetenv("ONDIVAR_PORTS");
    }

    // End to end with the simulated instruments.
    void simules_data()
    {
        // options are passed to the simulator program; maker and cnx are what detection must find
        // against it.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<Tconstructeur>("maker");
        QTest::addColumn<Tconnect>("cnx");
        QTest::newRow("54622D") << QStringList{"--model", "54622D"} << oAgilent << cVect;
        QTest::newRow("54600A") << QStringList{"--model", "54600A"} << oHewlett << cNone;
        // A reply that comes 4 s late must still be found and give cConn.
        QTest::newRow("54645A reply after 4 s") << QStringList{"--model", "54645A", "--fault", "late=4000"} << oHewlett
                                                << cConn;
    }
    void simules()
    {
        QFETCH(QStringList, options);
        QProcess sim;
        // The simulator's path comes from the ONDIVAR_SIM_EXE macro.
        sim.start(QStringLiteral(ONDIVAR_SIM_EXE), options);
        QVERIFY(sim.waitForStarted());
        // The simulator's first output line names its terminal; the wait is 5000 ms at most.
        QVERIFY(sim.waitForReadyRead(5000));
        const QByteArray ligne = sim.readLine().trimmed();
        QVERIFY(ligne.startsWith("PTY "));
        // mid(4) drops the "PTY " prefix and keeps the device path.
        qputenv("ONDIVAR_PORTS", "1=" + ligne.mid(4));
        TNoyauPrincipal n;
        n.ResetOscillo();
        QTEST(constructeur, "maker");
        QTEST(n.session.connect, "cnx");
        QVERIFY(dialogue.messages.isEmpty());
        // The port is closed before the simulator is killed, and the wait makes sure the process
        // is gone before the next row starts.
        n.session.VoieSerie.setOpen(false);
        sim.kill();
        sim.waitForFinished();
        qunsetenv("ONDIVAR_PORTS");
    }
};

// Makes a QCoreApplication-based main, since these tests use no widgets.
QTEST_GUILESS_MAIN(TestNoyau)
#include "tst_noyau.moc"
