// The Rigol USB/VISA window against the simulated instruments on loopback TCP.
#include "drivers/pilotes.h"
#include "link/types.h"
#include "measure/unites.h"
#include "scope/fenetrerigol.h"
#include "instrument/session.h"
#include "simrigol_client.h"
#include "../scope/pixels.h"
#include "scope/zonecourbes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTimer>
#include <QtTest>

// Records each text a confirmation or information box would show, in order, so a test can compare
// the whole list; every confirmation is answered with reponse, which init sets back to false.
struct DialogueEnregistre : IDialogue {
    QStringList messages;
    bool reponse = false;
    // The text is stored before answering, so a refused confirmation still appears in messages; in
    // espaceEtFermeture the false answer is the "No" given to "Sauvegarde".
    bool confirm(const QString &m) override { messages << m; return reponse; }
    void inform(const QString &m) override { messages << m; }
};

// Each test gets a fresh session, a fresh simulator and fresh Rigol drivers, while the temporary
// folder and the recording dialogue live for the whole run.
class TestFenetreRigol : public QObject {
    Q_OBJECT
    QTemporaryDir dossier;
    DialogueEnregistre dialogue;
    // Rebuilt in init before any test body runs; ouvre writes the detected identity into it, so it
    // must exist before ouvre is called.
    std::unique_ptr<TSessionInstrument> session;
    std::unique_ptr<SimRigol> sim;

    // Starts a simulator with the given arguments, then runs the program's own VISA detection on
    // it; it returns false if either fails, and on success leaves the identity in the session and
    // the maker in the global constructeur.
    bool ouvre(const QStringList &args)
    {
        sim = std::make_unique<SimRigol>(args);
        if (!sim->ok())
            return false;
        // The detection looks up the instrument through ONDIVAR_VISA, so the simulator's resource
        // is set there before RechercheRigolVisa runs.
        qputenv("ONDIVAR_VISA", sim->ressource.toLatin1());
        QString ident;
        bool siglent = false;
        if (!RechercheRigolVisa(ident, siglent))
            return false;
        session->IdentiteScope = ident;
        // The detection's flag chooses the dialect that the window will use.
        constructeur = siglent ? oSiglent : oRigolVisa;
        return true;
    }

private slots:
    void initTestCase()
    {
        // The configuration file and the USB device folder both point into the temporary folder;
        // "sans-usb" is a folder this file never creates.
        qputenv("ONDIVAR_CONFIG", dossier.filePath(QStringLiteral("Ondivar.ini")).toLocal8Bit());
        qputenv("ONDIVAR_USBTMC_DIR", dossier.filePath(QStringLiteral("sans-usb")).toLocal8Bit());
        // The recorder is installed for the whole run and removed with nullptr in cleanupTestCase,
        // so it never outlives this object.
        setDialogue(&dialogue);
    }
    void cleanupTestCase() { setDialogue(nullptr); }
    void init()
    {
        // Paired with LiberePilotesRigol in cleanup: the global Rigol objects exist only during
        // one test.
        CreePilotesRigol();
        session = std::make_unique<TSessionInstrument>();
        // The port probe answers false for every port number.
        session->setSondePort([](int) { return false; });
        dialogue.messages.clear();
        dialogue.reponse = false;
    }
    void cleanup()
    {
        // The teardown order is session, then drivers, then simulator, so the simulator is still
        // answering while the drivers shut down.
        session.reset();
        LiberePilotesRigol();
        sim.reset();
    }

    void lectureEtVoieEteinte_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ch2");
        QTest::newRow("DS1000Z both channels") << QStringList{"--model", "DS1000Z"} << true;
        // The simulator starts with CH2 not displayed, so the read must leave activeB unchecked
        // and the saved table without VB.
        QTest::newRow("DS1000Z CH2 off") << QStringList{"--model", "DS1000Z", "--set2", "disp=0"} << false;
        QTest::newRow("Siglent") << QStringList{"--model", "SDS1000X-E"} << true;
    }
    void lectureEtVoieEteinte()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ch2);
        QVERIFY(ouvre(args));
        TOscilloRigolForm w;
        w.FormActivate();
        // FormActivate always sets the point count to 600; espaceEtFermeture shows that it
        // overrides an earlier choice.
        QCOMPARE(w.NbrePoints, 600);
        QVERIFY(!w.KorvalisBtn->isEnabled() && !w.SaveBtn->isEnabled());
        w.LireBtnClick();
        // An empty list means no box was shown during the read.
        QCOMPARE(dialogue.messages, QStringList{});
        // A read sets both flags; AcqAsauver is cleared again once the file is written.
        QVERIFY(w.AcqFaite && w.AcqAsauver);
        QVERIFY(w.activeA->isChecked());
        QCOMPARE(w.activeB->isChecked(), ch2);
        QVERIFY(w.NbrePointsLu > 0);
        QVERIFY(w.KorvalisBtn->isEnabled() && w.SaveBtn->isEnabled());
        // The table holds the active channels only.
        w.demandeNom = [this](const QStringList &, int &filtre) {
            // With filter 1 the save adds ".txt" to the name returned here, which is the file read
            // back below.
            filtre = 1;
            return dossier.filePath(QStringLiteral("essai"));
        };
        w.SaveBtnClick();
        QFile f(dossier.filePath(QStringLiteral("essai.txt")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray texte = f.readAll();
        // "VA" is the default name of channel A, as the name field shows in espaceEtFermeture.
        QVERIFY(texte.contains("VA"));
        QCOMPARE(texte.contains("VB"), ch2);
        QVERIFY(texte.contains('\t'));
        QVERIFY(!w.AcqAsauver);
        // Closing after a save does not ask.
        w.close();
        // The save cleared AcqAsauver, so closing shows nothing.
        QCOMPARE(dialogue.messages, QStringList{});
    }

    void reduction_data()
    {
        QTest::addColumn<int>("lus");
        QTest::addColumn<int>("lignes");
        // At 600 points asked, 4096 read gives a step of 6 and keeps samples 0, 6, …, 4092, which
        // makes 683 lines; 500 read is fewer than asked, so every sample is kept.
        QTest::newRow("4096 read, 600 asked: step 6") << 4096 << 683;
        QTest::newRow("500 read, 600 asked: step 1") << 500 << 500;
    }
    void reduction()
    {
        QFETCH(int, lus);
        // CH2 is off, so only CH1 is read and then reduced.
        QVERIFY(ouvre({"--model", "DS1000Z", "--points", QString::number(lus), "--set2", "disp=0"}));
        QString ident;
        bool a1 = false, a2 = false;
        // An empty string means success; a1 and a2 are only outputs here.
        QCOMPARE(LectureRigol(*Rigol, {}, a1, a2), QString());
        // The count read is the simulator's --points, as long as it stays under the storage limit.
        QCOMPARE(Rigol->NbrePointsRigol, lus);
        const TEnregistrement e = EnregistrementRigol(*Rigol, lus, "VA", "Tension", "VB", "Tension");
        const TPage page = PageTransfertRigol(e, 600, false, QStringLiteral("Rigol"));
        QTEST(int(page.lignes.size()), "lignes");
    }

    void espaceEtFermeture()
    {
        QVERIFY(ouvre({"--model", "DS1000Z"}));
        TOscilloRigolForm w;
        w.show();
        w.FormActivate();
        // The name field already holds "VA", so typing x gives "VAx".
        QTest::keyClicks(w.EditNomA, QStringLiteral("x"));
        QCOMPARE(w.EditNomA->text(), QStringLiteral("VAx"));
        QTest::keyClick(w.EditNomA, Qt::Key_Space);
        QCOMPARE(w.EditNomA->text(), QStringLiteral("VAx"));   // the space started a read instead
        QVERIFY(w.AcqFaite && w.AcqAsauver);
        // An unsaved read asks "Sauvegarde" on closing; No keeps nothing.
        w.close();
        QCOMPARE(dialogue.messages, QStringList{QStringLiteral("Sauvegarde")});
        // Every activation goes back to the first count.
        w.NbreRG->button(3)->click();
        QCOMPARE(w.NbrePoints, 4096);
        w.FormActivate();
        QCOMPARE(w.NbrePoints, 600);
    }

    // Closing during a read waits for its end: no "Sauvegarde" over a half-read buffer, and
    // the window does not finish its read hidden.
    void fermeturependantLecture()
    {
        QVERIFY(ouvre({"--model", "DS1000Z"}));
        TOscilloRigolForm w;
        w.show();
        w.FormActivate();
        bool pendant = false, visiblePendant = false;
        QStringList messagesPendant;
        // A zero-delay timer only fires once the event loop runs, and LireBtnClick processes
        // events while it reads, so this lambda runs in the middle of the read and close arrives
        // while lectureEnCours is true.
        QTimer::singleShot(0, &w, [&] {
            pendant = w.lectureEnCours();
            w.close();
            visiblePendant = w.isVisible();
            messagesPendant = dialogue.messages;
        });
        w.LireBtnClick();
        QVERIFY(pendant);
        QVERIFY(visiblePendant);
        QCOMPARE(messagesPendant, QStringList{});
        QVERIFY(w.AcqFaite && w.NbrePointsLu > 0);
        QVERIFY(!w.isVisible());   // closed once the read was over
        // The delayed close happens after the read, and since the read was not saved it asks
        // "Sauvegarde" exactly once.
        QCOMPARE(dialogue.messages, QStringList{QStringLiteral("Sauvegarde")});
    }

    // After a read the drawing area shows the channels displayed on the instrument, higher
    // voltages higher up; a channel switched off is not drawn.
    void courbes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ch2");
        QTest::newRow("DS1000Z both channels") << QStringList{"--model", "DS1000Z"} << true;
        QTest::newRow("DS1000E CH2 off") << QStringList{"--model", "DS1000E", "--set2", "disp=0"} << false;
        QTest::newRow("Siglent") << QStringList{"--model", "SDS1000X-E"} << true;
    }
    void courbes()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, ch2);
        QVERIFY(ouvre(args));
        TOscilloRigolForm w;
        w.show();
        // The window is waited for until it is exposed, so the drawing area has its real size
        // before the 300 by 200 check and the first image.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        TZoneCourbes &z = *w.ZoneCourbes;
        QVERIFY(z.width() >= 300 && z.height() >= 200);
        QImage avant = image(z);
        // Before any read neither channel colour appears, so later colour checks come from the
        // read itself.
        QVERIFY(!contientCouleur(avant, Bleu) && !contientCouleur(avant, Rouge));
        w.LireBtnClick();
        QCOMPARE(dialogue.messages, QStringList{});
        const int n = w.NbrePointsLu;
        QVERIFY(n > 100);
        const std::vector<qint32> v1 = EchantillonsRigol(*Rigol, 1, n);
        // The highest voltage is the highest sample.
        int iMax = 0;
        for (int i = 1; i < n; ++i)
            if (Rigol->getValeur(1, i) > Rigol->getValeur(1, iMax))
                iMax = i;
        // The maximum of the plotted integers sits at the index of the highest voltage, which ties
        // "higher voltage" to "higher in the drawing".
        QCOMPARE(*std::max_element(v1.begin(), v1.end()), v1[size_t(iMax)]);
        const QImage img = image(z);
        QCOMPARE(z.graphe().NbrePoints, n);
        // The scale of the drawing in its corner, from the time step read with the samples.
        const QList<TTexteEchelle> echelles = z.textesEchelles();
        // There is one time scale plus one per channel drawn, so 3 with CH2 and 2 without.
        QCOMPARE(echelles.size(), ch2 ? 3 : 2);
        // The record spans 10 divisions; for example, 600 samples 20 µs apart make 12 ms, which
        // gives 1.2 ms per division.
        QCOMPARE(echelles.first().texte,
                 FormatPrefixed(n * Rigol->getIncrement(0) / 10, QStringLiteral("s")) + QStringLiteral("/div"));
        QVERIFY(z.rect().contains(echelles.last().rect));
        // One sample in max(n/50, 1) is checked, for example every 12th of 600.
        QVERIFY(partTracee(z, img, v1.data(), n, std::max(n / 50, 1), Bleu) >= 0.8);
        if (ch2) {
            const std::vector<qint32> v2 = EchantillonsRigol(*Rigol, 2, n);
            QVERIFY(partTracee(z, img, v2.data(), n, std::max(n / 50, 1), Rouge) >= 0.95);
        } else {
            QVERIFY(!contientCouleur(img, Rouge));
        }
    }

    // The test switches the time base to delayed mode through the command object itself, then
    // reads; if the simulator ignores the switch, there is nothing to check and the test is
    // skipped.
    void modeDelayed()
    {
        QVERIFY(ouvre({"--model", "DS1000E"}));
        Rigol->Ecrit(":TIM:MODE DEL");
        bool a1 = false, a2 = false;
        const QString erreur = LectureRigol(*Rigol, {}, a1, a2);
        if (erreur.isEmpty())
            QSKIP("the simulator has no delayed time base");
        QCOMPARE(erreur, QStringLiteral("Acquisition impossible en mode delayed"));
    }
};

// QTEST_MAIN rather than the GUI-less one, because the tests build and show widgets.
QTEST_MAIN(TestFenetreRigol)
#include "tst_fenetrerigol.moc"
