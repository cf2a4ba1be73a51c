// The multimeter's reading swept by the simulated generator over the 1 kHz filter, through
// several generator dialects: every recorded point is the filter's, the -3 dB point falls at
// the corner, the points are the multimeter graph's own; a reading that fails is named.
#include "multimeter/balayagemult.h"
#include "../drivers/simrigol_client.h"
#include "../generator/bancbalayage.h"
#include "drivers/rigol.h"
#include "drivers/visa.h"

#include <QtTest>

namespace {
// The default channels: f, Ve (CH1 RMS), Vs (CH2 RMS), phase.
std::vector<TPointFiltre> pointsDe(const Tgraphe &g)
{
    std::vector<TPointFiltre> p;
    for (int i = 0; i < g.NbrePoints; ++i)
        p.push_back({g.voie[0].valeur[size_t(i)], g.voie[2].valeur[size_t(i)] / g.voie[1].valeur[size_t(i)],
                     g.voie[3].valeur[size_t(i)]});
    return p;
}
} // namespace

class TstBalayageMult : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        banc.arrete();
        constructeur = oNone;
    }
    void filtre_data();
    void filtre();
    void lectureImpossible();
    void traceHorsEcran();
    void phaseParConstructeur_data();
    void phaseParConstructeur();

private:
    TBancBalayage banc;
};

void TstBalayageMult::filtre_data()
{
    QTest::addColumn<QStringList>("generateur");
    QTest::addColumn<int>("parDecade");
    QTest::newRow("keysight socket") << QStringList{"--generateur", "keysight", "--generateur-tcp", "0"} << 5;
    QTest::newRow("siglent socket") << QStringList{"--generateur", "siglent", "--generateur-tcp", "0"} << 3;
    QTest::newRow("feeltech serial") << QStringList{"--generateur", "feeltech"} << 3;
}

void TstBalayageMult::filtre()
{
    QFETCH(QStringList, generateur);
    QFETCH(int, parDecade);
    constructeur = oAgilent;
    QVERIFY(banc.demarre("54622D", generateur));
    TGenerateur gen;
    TReglageGenerateur reglage;
    if (generateur.contains("feeltech"))
        reglage.dialecte = TDialecteGenerateur::FeelTech;
    QString e;
    QVERIFY2(gen.ouvre(banc.ressource, reglage, e), qPrintable(e));

    TInstrumentMesure instrument(banc.echange.get(), nullptr);
    TMultimetre m(instrument);
    TPointBalayageMult point(m);
    TGenerateurBalayage g(gen);
    TOscilloBalayage o(oAgilent, banc.echange.get(), nullptr);
    struct Vue : IVueBalayage {
        std::vector<TPointFiltre> vus;
        void point(int, double f, double gain, double phase) override { vus.push_back({f, gain, phase}); }
    } vue;
    Balayage b(g, o, point, &vue);
    TParametresBalayage p;
    p.debut = 100;
    p.fin = 10000;
    p.parDecade = parDecade;
    p.attenteMinMs = 0;   // the simulated filter settles at once
    const TResultatBalayage r = b.execute(p);
    QVERIFY2(r.erreur.isEmpty() && r.ignorees.isEmpty(), qPrintable(r.erreur + QString::number(r.ignorees.size())));
    QCOMPARE(r.points, 2 * parDecade + 1);
    QCOMPARE(m.Graphe.NbrePoints, r.points);
    const std::vector<TPointFiltre> pts = pointsDe(m.Graphe);
    VerifieFiltre(pts, parDecade);
    // The progress line shows the recorded point's gain and phase.
    QCOMPARE(int(vue.vus.size()), r.points);
    QCOMPARE(vue.vus.back().gain, pts.back().gain);
    QCOMPARE(vue.vus.back().phase, pts.back().phase);
    // The cycle's own state is given back: no continuous update left on.
    QVERIFY(!m.MesureCB);
    QVERIFY(!m.timerActif);
}

// A trace far off the screen: the first point runs out of scale steps on its two tries and
// is left out with the cycle's text; the second goes on from the scale reached and is taken.
void TstBalayageMult::lectureImpossible()
{
    constructeur = oAgilent;
    QVERIFY(banc.demarre("54622D", {"--generateur", "scpi"}));
    TGenerateur gen;
    QString e;
    QVERIFY2(gen.ouvre(banc.ressource, TReglageGenerateur(), e), qPrintable(e));
    banc.echange->EnvoieCommandeRapide(":CHAN1:RANG 0.0008");   // 0.1 mV a division for 1 V peak
    TInstrumentMesure instrument(banc.echange.get(), nullptr);
    TMultimetre m(instrument);
    TPointBalayageMult point(m);
    TGenerateurBalayage g(gen);
    TOscilloBalayage o(oAgilent, banc.echange.get(), nullptr);
    struct Vue : IVueBalayage {
        QStringList etats;
        void etat(const QString &t) override { etats << t; }
    } vue;
    Balayage b(g, o, point, &vue);
    TParametresBalayage p;
    p.debut = 1000;
    p.fin = 2000;
    p.logarithmique = false;
    p.nombrePoints = 2;
    p.attenteMinMs = 0;
    const TResultatBalayage r = b.execute(p);
    QVERIFY(r.erreur.isEmpty());
    QCOMPARE(r.ignorees, QList<double>{1000});
    QCOMPARE(r.points, 1);
    QCOMPARE(m.Graphe.NbrePoints, 1);
    QVERIFY2(vue.etats.first().contains(QStringLiteral("CH1 saturée ?")), qPrintable(vue.etats.first()));
}

// CH1 clips (1 V peak on 8 x 0.2 V): the failed reading rescales it and the point is measured.
void TstBalayageMult::traceHorsEcran()
{
    constructeur = oAgilent;
    QVERIFY(banc.demarre("54622D", {"--generateur", "scpi"}));
    TGenerateur gen;
    QString e;
    QVERIFY2(gen.ouvre(banc.ressource, TReglageGenerateur(), e), qPrintable(e));
    banc.echange->EnvoieCommandeRapide(":CHAN1:RANG 1.6");
    TInstrumentMesure instrument(banc.echange.get(), nullptr);
    TMultimetre m(instrument);
    TPointBalayageMult point(m);
    TGenerateurBalayage g(gen);
    TOscilloBalayage o(oAgilent, banc.echange.get(), nullptr);
    Balayage b(g, o, point);
    TParametresBalayage p;
    p.debut = 500;
    p.fin = 2000;
    p.logarithmique = false;
    p.nombrePoints = 2;
    p.attenteMinMs = 0;
    const TResultatBalayage r = b.execute(p);
    QVERIFY2(r.ignorees.isEmpty(), qPrintable(QString::number(r.ignorees.size())));
    QCOMPARE(r.points, 2);
    QVERIFY(banc.echange->GetFloat(":CHAN1:RANG?") > 2.0);
    VerifieFiltre(pointsDe(m.Graphe), 1);
}

// The sweep's phase is CH2's relative to CH1 whatever the maker's own convention: over the
// low-pass every recorded phase lags as the filter's does, and the progress line says the
// same; a phase channel measured on input 2 (the other input relative to CH2) too.
void TstBalayageMult::phaseParConstructeur_data()
{
    QTest::addColumn<QString>("modele");
    QTest::addColumn<int>("fabricant");
    QTest::addColumn<int>("voiePhase");   // the input the phase channel measures on
    QTest::newRow("Agilent") << "54622D" << int(oAgilent) << 1;
    QTest::newRow("Agilent, phase on CH2") << "54622D" << int(oAgilent) << 2;
    QTest::newRow("Hewlett-Packard") << "54645A" << int(oHewlett) << 1;
    QTest::newRow("GoodWill GDS2000, phase on CH2") << "GDS-2062" << int(oGoodWill) << 2;
    QTest::newRow("Rigol network") << "DS1000Z" << int(oRigolVisa) << 1;
    QTest::newRow("Siglent") << "SDS1000X-E" << int(oSiglent) << 1;
}

void TstBalayageMult::phaseParConstructeur()
{
    QFETCH(QString, modele);
    QFETCH(int, fabricant);
    QFETCH(int, voiePhase);
    constructeur = Tconstructeur(fabricant);
    const bool pilote = constructeur == oRigolVisa || constructeur == oSiglent;
    std::unique_ptr<SimRigol> simRigol;
    std::unique_ptr<TRigolVisa> visa;
    std::unique_ptr<TRigol> rigol;
    QString ressource;
    if (pilote) {
        simRigol = std::make_unique<SimRigol>(QStringList{"--model", modele, "--filtre", "1000", "--ch1", "sine,1,50,0,0",
                                                          "--generateur", "keysight", "--generateur-tcp", "0"});
        QVERIFY(simRigol->ok());
        while (ressource.isEmpty() && (simRigol->proc.canReadLine() || simRigol->proc.waitForReadyRead(5000))) {
            const QByteArray l = simRigol->proc.readLine().trimmed();
            if (l.startsWith("GEN "))
                ressource = QString::fromLatin1(l.mid(4));
        }
        qputenv("ONDIVAR_VISA", simRigol->ressource.toLatin1());
        visa = std::make_unique<TRigolVisa>();
        rigol = std::make_unique<TRigol>(*visa);
        visa->setOpen(true);
        rigol->isVisa = true;
        QVERIFY(rigol->open());
    } else {
        QVERIFY(banc.demarre(modele, {"--generateur", "keysight", "--generateur-tcp", "0"}));
        ressource = banc.ressource;
    }
    QVERIFY(!ressource.isEmpty());
    TGenerateur gen;
    QString e;
    QVERIFY2(gen.ouvre(ressource, TReglageGenerateur(), e), qPrintable(e));
    TEchange *echange = pilote ? nullptr : banc.echange.get();
    TInstrumentMesure instrument(echange, rigol.get());
    TMultimetre m(instrument);
    m.Graphe.voie[3].NumVoie = voiePhase;
    TPointBalayageMult point(m);
    TGenerateurBalayage g(gen);
    TOscilloBalayage o(constructeur, echange, rigol.get());
    struct Vue : IVueBalayage {
        QList<double> frequences, phases;
        void point(int, double f, double, double phase) override { frequences << f; phases << phase; }
    } vue;
    Balayage b(g, o, point, &vue);
    TParametresBalayage p;
    p.debut = 300;
    p.fin = 3000;
    p.parDecade = 2;   // 300, 949, 3000 Hz
    p.attenteMinMs = 0;
    const TResultatBalayage r = b.execute(p);
    qunsetenv("ONDIVAR_VISA");
    QVERIFY2(r.erreur.isEmpty() && r.ignorees.isEmpty(), qPrintable(r.erreur + QString::number(r.ignorees.size())));
    QCOMPARE(m.Graphe.NbrePoints, 3);
    for (int i = 0; i < m.Graphe.NbrePoints; ++i) {
        // The generator's frequency: the abscissa is the instrument's reading.
        const double f = vue.frequences.value(i), phase = m.Graphe.voie[3].valeur[size_t(i)];
        const double attendue = -std::atan(f / 1000) * 180 / M_PI;
        QVERIFY2(std::fabs(phase - attendue) < 3, qPrintable(QStringLiteral("%1 Hz: %2° / %3°").arg(f).arg(phase).arg(attendue)));
        QCOMPARE(vue.phases.value(i), phase);
    }
}

QTEST_GUILESS_MAIN(TstBalayageMult)
#include "tst_balayagemult.moc"
