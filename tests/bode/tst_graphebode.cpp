// The Bode graph without widgets: the phase range drawn, the gain limits in decibels and
// their spin rules, the points recorded and the two transfer texts, byte for byte.
#include "bode/graphebode.h"
#include "measure/unites.h"

#include <QtTest>
#include <cmath>
#include <numbers>

namespace {

QString crlf(const QStringList &lignes)
{
    QString s;
    for (const QString &l : lignes)
        s += l + QStringLiteral("\r\n");
    return s;
}

// Three points recorded out of order: 1 kHz first, then 100 Hz, then 10 kHz.
Tgraphe troisPoints(bool dB)
{
    Tgraphe g;
    InitGrapheBode(g);
    g.voie[VoieGain].AxedB = dB;
    const double points[3][3] = {{1000, 0.5, -60}, {100, 1, -5}, {10000, 10, -84}};
    for (const auto &p : points) {
        for (int j = 0; j < 3; ++j)
            g.voie[size_t(j)].valeurCourante = p[j];
        EnregistrePointBode(g);
    }
    g.tri();
    return g;
}

} // namespace

class TestGrapheBode : public QObject {
    Q_OBJECT
private slots:
    void init() { angleEnDegre = true; }
    void cleanup() { angleEnDegre = true; }

    void phaseAuQuartDeTour_data()
    {
        QTest::addColumn<bool>("degre");
        QTest::addColumn<double>("mini");
        QTest::addColumn<double>("maxi");
        QTest::addColumn<double>("miniTrace");
        QTest::addColumn<double>("maxiTrace");
        const double pi = std::numbers::pi;
        QTest::newRow("-170..100") << true << -170.0 << 100.0 << -180.0 << 90.0;
        QTest::newRow("0..0") << true << 0.0 << 0.0 << 0.0 << 90.0;
        QTest::newRow("rounds to 0..0") << true << -30.0 << 40.0 << 0.0 << 90.0;
        QTest::newRow("capped") << true << -400.0 << 300.0 << -180.0 << 180.0;
        QTest::newRow("radians") << false << -3.15 << 1.0 << -pi << pi / 2;
        QTest::newRow("radians empty") << false << 0.1 << 0.2 << 0.0 << pi / 2;
    }
    void phaseAuQuartDeTour()
    {
        QFETCH(bool, degre);
        QFETCH(double, mini);
        QFETCH(double, maxi);
        QFETCH(double, miniTrace);
        QFETCH(double, maxiTrace);
        PhaseAuQuartDeTour(mini, maxi, degre);
        QCOMPARE(mini, miniTrace);
        QCOMPARE(maxi, maxiTrace);
    }

    void decibels()
    {
        double g = 10;
        QString t;
        QVERIFY(AffichageDecibel(g, t));
        QCOMPARE(t, QStringLiteral("20dB"));
        // One press up: 30, i.e. 29.54 dB shown as 30, and the limit becomes 10^1.5.
        double mini = 0.1, maxi = 10;
        TPasGain r = MaxiPlus(mini, maxi);
        QCOMPARE(r.texte, QStringLiteral("30dB"));
        QVERIFY(r.refus.isEmpty());
        QCOMPARE(maxi, std::pow(10.0, 1.5));
        g = 0;
        QVERIFY(!AffichageDecibel(g, t));
        g = 0.5;
        QVERIFY(AffichageDecibel(g, t));
        QCOMPARE(t, QStringLiteral("-6dB"));
    }

    void pasRefuses_data()
    {
        QTest::addColumn<int>("bouton");   // 0 maxi up, 1 maxi down, 2 mini up, 3 mini down
        QTest::addColumn<double>("mini");
        QTest::addColumn<double>("maxi");
        QTest::addColumn<QString>("refus");
        QTest::newRow("maxi above 100 dB") << 0 << 0.1 << 200000.0 << QStringLiteral("Maxi = 100 dB");
        QTest::newRow("maxi near mini") << 1 << 1.0 << 9.0 << QStringLiteral("Maxi trop proche du mini");
        QTest::newRow("mini near maxi") << 2 << 2.0 << 10.0 << QStringLiteral("Mini trop proche du maxi");
        QTest::newRow("mini below -100 dB") << 3 << 0.000005 << 10.0 << QStringLiteral("Mini = -100 dB");
    }
    void pasRefuses()
    {
        QFETCH(int, bouton);
        QFETCH(double, mini);
        QFETCH(double, maxi);
        const double mini0 = mini, maxi0 = maxi;
        TPasGain (*const pas[4])(double &, double &) = {MaxiPlus, MaxiMoins, MiniPlus, MiniMoins};
        const TPasGain r = pas[bouton](mini, maxi);
        QFETCH(QString, refus);
        QCOMPARE(r.refus, refus);
        QVERIFY(r.texte.isEmpty());
        QCOMPARE(mini, mini0);
        QCOMPARE(maxi, maxi0);
    }

    // A minimum of 0 (linear axis) starts from a tenth of the maximum.
    void miniDepuisZero()
    {
        double mini = 0, maxi = 10;
        const TPasGain r = MiniMoins(mini, maxi);
        QCOMPARE(r.texte, QStringLiteral("-10dB"));
        QCOMPARE(mini, std::pow(10.0, -0.5));
    }

    void enregistrement()
    {
        Tgraphe g;
        InitGrapheBode(g);
        QCOMPARE(g.DerniereVoie, 2);
        QCOMPARE(g.voie[VoiePhase].Nom, QStringLiteral("\u2026"));
        for (int i = 0; i < NbrePointsBode; ++i)
            QVERIFY(EnregistrePointBode(g));
        QVERIFY(!EnregistrePointBode(g));
        QCOMPARE(g.NbrePoints, 256);
    }

    // A measurement's decade rescale keeps the recorded points in view: the sweep of a
    // low-pass ending at 10.04 kHz and a gain of 0.0995 after points from 100 Hz and gain 1.
    void recadrageGardeLesPoints_data()
    {
        QTest::addColumn<bool>("dB");
        QTest::addColumn<int>("points");        // recorded before the measurement
        QTest::addColumn<double>("f");
        QTest::addColumn<double>("g");
        QTest::addColumn<QList<double>>("attendu");   // f mini, f maxi, G mini, G maxi
        QTest::newRow("no point: the rescale alone") << true << 0 << 15000.0 << 0.0995
                                                      << QList<double>{10000, 20000, 0.09, 0.1};
        // The decibel axis widened to whole decades, with a decade of room above the 0 dB
        // point: -40..+20 dB.
        QTest::newRow("points below and above") << true << 3 << 10040.0 << 0.0995
                                                << QList<double>{90, 20000, 0.01, 10};
        QTest::newRow("linear gain axis") << false << 3 << 10040.0 << 0.0995 << QList<double>{90, 20000, 0.09, 2};
        QTest::newRow("within the range: untouched") << true << 3 << 5000.0 << 0.5
                                                     << QList<double>{100, 10000, 0.1, 10};
    }
    void recadrageGardeLesPoints()
    {
        QFETCH(bool, dB);
        QFETCH(int, points);
        QFETCH(double, f);
        QFETCH(double, g);
        QFETCH(QList<double>, attendu);
        Tgraphe gr;
        InitGrapheBode(gr);
        gr.voie[VoieGain].AxedB = dB;
        const double enregistres[3][2] = {{99.5, 1.0}, {1000, 0.7}, {8000, 0.126}};
        for (int i = 0; i < points; ++i) {
            gr.voie[VoieFrequence].valeurCourante = enregistres[i][0];
            gr.voie[VoieGain].valeurCourante = enregistres[i][1];
            gr.voie[VoiePhase].valeurCourante = -45;
            EnregistrePointBode(gr);
        }
        TCalculBode c;
        GrapheVersCalcul(gr, c);
        c.frequence.valeurCourante = f;
        c.gain.valeurCourante = g;
        c.phase.valeurCourante = -84;
        // What the measurement does with a value outside its range.
        if (f < c.frequence.mini || f > c.frequence.maxi)
            c.frequence.recadree = RecadreDecade(f, c.frequence.mini, c.frequence.maxi);
        if (g < c.gain.mini || g > c.gain.maxi)
            c.gain.recadree = RecadreDecade(g, c.gain.mini, c.gain.maxi);
        ResultatsVersGraphe(c, gr);
        const Tvoie &vf = gr.voie[VoieFrequence], &vg = gr.voie[VoieGain], &vp = gr.voie[VoiePhase];
        QCOMPARE(vf.mini, attendu[0]);
        QCOMPARE(vf.maxi, attendu[1]);
        QCOMPARE(vg.mini, attendu[2]);
        QCOMPARE(vg.maxi, attendu[3]);
        QCOMPARE(vp.mini, -180.0);
        QCOMPARE(vp.maxi, 180.0);
        QCOMPARE(vf.valeurCourante, f);
        QCOMPARE(gr.NbrePoints, points);
    }

    // The top of a rescaled gain range leaves room for the highest point, recorded or about
    // to be: on the edge it would be drawn half cut.
    void recadrageLaissePlaceEnHaut_data()
    {
        QTest::addColumn<bool>("dB");
        QTest::addColumn<QList<double>>("gains");   // recorded
        QTest::addColumn<double>("g");              // the new value, out of the range
        QTest::addColumn<double>("mini");
        QTest::addColumn<double>("maxi");
        // A sweep's 0 dB point on what would be a -40..0 dB axis.
        QTest::newRow("0 dB point, decibel axis") << true << QList<double>{1.0, 0.5} << 0.009 << 0.001 << 10.0;
        QTest::newRow("new value under the top, decibel axis") << true << QList<double>{} << 1.99 << 1.0 << 20.0;
        QTest::newRow("point under the top, linear axis") << false << QList<double>{1.98} << 0.0995 << 0.09 << 3.0;
        // Far enough from the edge: the range as the rescale leaves it.
        QTest::newRow("room enough, decibel axis") << true << QList<double>{0.5} << 0.009 << 0.001 << 1.0;
        QTest::newRow("room enough, linear axis") << false << QList<double>{1.5} << 0.0995 << 0.09 << 2.0;
    }
    void recadrageLaissePlaceEnHaut()
    {
        QFETCH(bool, dB);
        QFETCH(QList<double>, gains);
        QFETCH(double, g);
        QFETCH(double, mini);
        QFETCH(double, maxi);
        Tgraphe gr;
        InitGrapheBode(gr);
        Tvoie &v = gr.voie[VoieGain];
        v.AxedB = dB;
        v.mini = 0.1;
        v.maxi = 1.0;
        for (double x : gains) {
            gr.voie[VoieFrequence].valeurCourante = 1000;
            v.valeurCourante = x;
            gr.voie[VoiePhase].valeurCourante = 0;
            EnregistrePointBode(gr);
        }
        TCalculBode c;
        GrapheVersCalcul(gr, c);
        c.frequence.valeurCourante = 1000;
        c.phase.valeurCourante = 0;
        c.gain.valeurCourante = g;
        c.gain.recadree = RecadreDecade(g, c.gain.mini, c.gain.maxi);
        ResultatsVersGraphe(c, gr);
        QCOMPARE(v.mini, mini);
        QCOMPARE(v.maxi, maxi);
        QCOMPARE(v.valeurCourante, g);
    }

    // A measurement takes back only the ranges it rescaled: the gain and phase dialog may
    // have changed the others while it waited (the phase switched to degrees, the gain range
    // widened by its spin buttons).
    void seulsLesRecadragesReviennent_data()
    {
        QTest::addColumn<bool>("gainRecadre");
        QTest::addColumn<double>("g");
        QTest::addColumn<QList<double>>("gainDialogue");   // mini, maxi set meanwhile
        QTest::addColumn<QList<double>>("gainAttendu");
        QTest::newRow("gain in its range") << false << 0.5 << QList<double>{0.01, 100} << QList<double>{0.01, 100};
        QTest::newRow("gain rescaled, in the range the dialog set")
            << true << 50.0 << QList<double>{0.01, 100} << QList<double>{0.01, 100};
        QTest::newRow("gain rescaled, out of the range the dialog set")
            << true << 500.0 << QList<double>{0.01, 100} << QList<double>{500, 600};
    }
    void seulsLesRecadragesReviennent()
    {
        QFETCH(bool, gainRecadre);
        QFETCH(double, g);
        QFETCH(QList<double>, gainDialogue);
        QFETCH(QList<double>, gainAttendu);
        angleEnDegre = false;
        Tgraphe gr;
        InitGrapheBode(gr);
        gr.voie[VoieGain].AxedB = false;
        TCalculBode c;
        GrapheVersCalcul(gr, c);
        // Meanwhile: degrees chosen in the dialog, the gain range changed.
        angleEnDegre = true;
        UnitePhase(gr);
        gr.voie[VoiePhase].mini = -180;
        gr.voie[VoiePhase].maxi = 180;
        gr.voie[VoieGain].mini = gainDialogue[0];
        gr.voie[VoieGain].maxi = gainDialogue[1];
        // The measurement: 15 kHz out of 100..10 000 Hz, the phase in degrees.
        c.frequence.valeurCourante = 15000;
        c.frequence.recadree = RecadreDecade(15000, c.frequence.mini, c.frequence.maxi);
        c.gain.valeurCourante = g;
        if (gainRecadre)
            c.gain.recadree = RecadreDecade(g, c.gain.mini, c.gain.maxi);
        c.phase.valeurCourante = -45;
        ResultatsVersGraphe(c, gr);
        QCOMPARE(gr.voie[VoieFrequence].mini, 10000.0);
        QCOMPARE(gr.voie[VoieFrequence].maxi, 20000.0);
        QCOMPARE(gr.voie[VoiePhase].mini, -180.0);
        QCOMPARE(gr.voie[VoiePhase].maxi, 180.0);
        QCOMPARE(gr.voie[VoiePhase].valeurCourante, -45.0);
        QCOMPARE(gr.voie[VoieGain].mini, gainAttendu[0]);
        QCOMPARE(gr.voie[VoieGain].maxi, gainAttendu[1]);
    }

    // The "Korvalis" text, every point from the first, sorted by frequency.
    void texteKorvalis_data()
    {
        QTest::addColumn<bool>("dB");
        QTest::addColumn<int>("choix");
        QTest::addColumn<QString>("attendu");
        const QString chemin = QStringLiteral("/opt/ondivar/ondivar");
        QTest::newRow("decibel, new file")
            << true << 0
            << crlf({chemin, QStringLiteral("Diagramme de Bode avec GW,GDS-1102,EL800123,V1.21"), QStringLiteral("filtre RC"),
                     QStringLiteral("f\tG\t\u2026\tGdB\t"), QStringLiteral("Hz\t\t\u00B0\t\t"),
                     QStringLiteral("\t\t\tGain en décibel\t"),
                     QStringLiteral("1.00000E+2\t1.00000E+0\t-5.00000E+0\t0.00000E+0\t"),
                     QStringLiteral("1.00000E+3\t5.00000E-1\t-6.00000E+1\t-6.02060E+0\t"),
                     QStringLiteral("1.00000E+4\t1.00000E+1\t-8.40000E+1\t2.00000E+1\t"), QString(),
                     QStringLiteral("R"), QStringLiteral("kΩ"), QStringLiteral("1.5")});
        QTest::newRow("linear, new page")
            << false << 1
            << crlf({chemin, QString(), QStringLiteral("filtre RC"), QStringLiteral("f\tG\t\u2026\t"),
                     QStringLiteral("Hz\t\t\u00B0\t"), QStringLiteral("\t\t\t"),
                     QStringLiteral("1.00000E+2\t1.00000E+0\t-5.00000E+0\t"),
                     QStringLiteral("1.00000E+3\t5.00000E-1\t-6.00000E+1\t"),
                     QStringLiteral("1.00000E+4\t1.00000E+1\t-8.40000E+1\t"), QString(), QStringLiteral("R"),
                     QStringLiteral("kΩ"), QStringLiteral("1.5")});
    }
    void texteKorvalis()
    {
        QFETCH(bool, dB);
        QFETCH(int, choix);
        QFETCH(QString, attendu);
        TInfosPage infos;
        infos.choix = choix;
        infos.identification = QStringLiteral("GW,GDS-1102,EL800123,V1.21");
        infos.commentaire = QStringLiteral("filtre RC");
        infos.parametre = {QStringLiteral("R"), QStringLiteral("kΩ"), QStringLiteral("1.5")};
        QCOMPARE(TexteKorvalisBode(troisPoints(dB), infos, QStringLiteral("/opt/ondivar/ondivar")), attendu);
    }

    // "Ajouter": the names and the rows only.
    void texteAjout_data()
    {
        QTest::addColumn<bool>("dB");
        QTest::addColumn<QString>("attendu");
        QTest::newRow("decibel") << true
                                 << crlf({QStringLiteral("f\tG\t\u2026\tGdB\t"),
                                          QStringLiteral("1.00000E+2\t1.00000E+0\t-5.00000E+0\t0.00000E+0\t"),
                                          QStringLiteral("1.00000E+3\t5.00000E-1\t-6.00000E+1\t-6.02060E+0\t"),
                                          QStringLiteral("1.00000E+4\t1.00000E+1\t-8.40000E+1\t2.00000E+1\t")});
        QTest::newRow("linear") << false
                                << crlf({QStringLiteral("f\tG\t\u2026\t"),
                                         QStringLiteral("1.00000E+2\t1.00000E+0\t-5.00000E+0\t"),
                                         QStringLiteral("1.00000E+3\t5.00000E-1\t-6.00000E+1\t"),
                                         QStringLiteral("1.00000E+4\t1.00000E+1\t-8.40000E+1\t")});
    }
    void texteAjout()
    {
        QFETCH(bool, dB);
        QFETCH(QString, attendu);
        QCOMPARE(TexteAjoutBode(troisPoints(dB)), attendu);
    }

    // A gain of 0 has no decibel value: "0".
    void gainNul()
    {
        Tgraphe g;
        InitGrapheBode(g);
        g.voie[VoieFrequence].valeurCourante = 50;
        g.voie[VoieGain].valeurCourante = 0;
        g.voie[VoiePhase].valeurCourante = 0;
        EnregistrePointBode(g);
        QCOMPARE(TexteAjoutBode(g), crlf({QStringLiteral("f\tG\t\u2026\tGdB\t"),
                                          QStringLiteral("5.00000E+1\t0.00000E+0\t0.00000E+0\t0\t")}));
    }

    // Drawn in decibels: the points and the range, the stored ratios untouched.
    void grapheEnDecibels()
    {
        const Tgraphe g = troisPoints(true);
        const Tgraphe a = GrapheAffiche(g);
        QCOMPARE(a.voie[VoieGain].valeur[2], 20.0);
        QCOMPARE(a.voie[VoieGain].maxi, 20.0);
        QCOMPARE(a.voie[VoieGain].mini, -20.0);
        QCOMPARE(a.voie[VoieGain].Unite, QStringLiteral("dB"));
        QCOMPARE(g.voie[VoieGain].valeur[2], 10.0);
        QCOMPARE(GrapheAffiche(troisPoints(false)).voie[VoieGain].valeur[2], 10.0);
    }
};

QTEST_MAIN(TestGrapheBode)
#include "tst_graphebode.moc"
