// The multimeter window and its channel dialog, offscreen, over an instrument that answers
// from a table.
#include "bancosc.h"
#include "../generator/bancbalayage.h"
#include "../generator/dialoguebalayage.h"
#include "instrument/session.h"
#include "export/constantedlg.h"
#include "export/groupechoix.h"
#include "link/dossiers.h"
#include "link/parsenumber.h"
#include "measure/floatedit.h"
#include "multimeter/fenetremultimetre.h"
#include "multimeter/voiesdlg.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

namespace {

class TInstrumentTable : public IInstrumentMesure {
public:
    void videEntree() override {}
    // Logs the command before the lookup, so even unanswered queries show in journal; a command
    // missing from valeurs reads 1.0, so any query not in the table reads 1.
    double GetFloat(const QByteArray &c) override
    {
        journal << c;
        auto it = valeurs.find(c);
        return it == valeurs.end() ? 1.0 : it->second;
    }
    // Every string query answers "X1", whatever the command.
    QByteArray GetString(const QByteArray &c) override { journal << c; return "X1"; }
    void EnvoieCommandeSimple(const QByteArray &c) override { journal << c; }
    void EnvoieCommandeRapide(const QByteArray &c) override { journal << c; }
    // Both query variants go through GetFloat, so they are logged and answered from the same table
    // as direct reads.
    double QueryFloat(const QByteArray &c) override { return GetFloat(c); }
    double QueryFloatSiglent(const QByteArray &c) override { return GetFloat(c); }
    void Ecrit(const QByteArray &c) override { journal << c; }
    void QueryWave(int) override {}
    double phase() override { return 0; }
    void unLock() override {}
    void pause(int) override {}

    // Every command in the order received; tests count entries, clear it before a step, or check
    // only its last entry.
    QList<QByteArray> journal;
    // Readings for the default channels: 1000 Hz, two rms values and a phase of -45. With 0.7 on
    // channel 1, a recorded point shows "Ve=700 mV". Tests overwrite entries to steer a reading;
    // for example, NaN makes the reading of that channel fail.
    std::map<QByteArray, double> valeurs{{":MEAS:SOUR CHAN1;FREQ?", 1000},
                                         {":MEAS:SOUR CHAN1;VRMS?", 0.7},
                                         {":MEAS:SOUR CHAN2;VRMS?", 0.5},
                                         {":MEAS:SOUR CHAN1;PHAS?", -45}};
};

// Confirmations answered from a script; informations noted.
class TDialogueScript : public IDialogue {
public:
    // Records the question and answers with reponse, which is false by default, so closing a
    // window that holds points is refused unless a test sets it to true.
    bool confirm(const QString &m) override
    {
        questions << m;
        return reponse;
    }
    // Information messages are only collected; tests check their count and text.
    void inform(const QString &m) override { messages << m; }
    bool reponse = false;
    QStringList questions, messages;
};

// Sends the press straight to the widget, whatever has the focus, and sends no release. A space
// carries " " as text so that handlers reading the event text see it; other keys carry no text.
void tape(QWidget *w, Qt::Key k)
{
    QKeyEvent appui(QEvent::KeyPress, k, Qt::NoModifier, k == Qt::Key_Space ? QStringLiteral(" ") : QString());
    QApplication::sendEvent(w, &appui);
}

// The frequency box shows channel 0 as the graph draws it.
void verifieBoiteFrequence(TMultimetreForm &f)
{
    // Channel 0 of the graph is the frequency axis that the frequency box edits.
    const Tvoie &x = f.Graphe().voie[0];
    // The box must match the graph both as text, formatted with the Hz unit, and as value.
    QCOMPARE(f.EditMaxi->text(), TexteFloatEdit(x.maxi, QStringLiteral("Hz")));
    QCOMPARE(f.EditMini->text(), TexteFloatEdit(x.mini, QStringLiteral("Hz")));
    QCOMPARE(f.EditMaxi->Value(), x.maxi);
    QCOMPARE(f.EditMini->Value(), x.mini);
    QCOMPARE(f.logCB->isChecked(), x.AxeLog);
    // The radio group index is zero-based while NumVoie counts from 1: index 0 means channel 1.
    QCOMPARE(f.NumVoieRG->itemIndex() + 1, int(x.NumVoie));
}

// Every text of the window fits its control.
void verifieTextes(QWidget *racine)
{
    // Visibility is judged relative to racine, so hidden or empty labels are skipped even before
    // the root itself is shown.
    for (QLabel *l : racine->findChildren<QLabel *>()) {
        if (!l->isVisibleTo(racine) || l->text().isEmpty())
            continue;
        // The text width is compared with the contents rectangle, which excludes margins; the
        // failure message names the object and its text.
        QVERIFY2(l->fontMetrics().horizontalAdvance(l->text()) <= l->contentsRect().width(),
                 qPrintable(l->objectName() + QStringLiteral(" : ") + l->text()));
    }
    for (QGroupBox *g : racine->findChildren<QGroupBox *>()) {
        if (!g->isVisibleTo(racine) || g->title().isEmpty())
            continue;
        // The title plus a fixed margin must fit the box width.
        QVERIFY2(g->fontMetrics().horizontalAdvance(g->title()) + 8 <= g->width(),
                 qPrintable(g->objectName() + QStringLiteral(" : ") + g->title()));
    }
    // No box squeezed below what its contents need.
    for (QGroupBox *g : racine->findChildren<QGroupBox *>())
        if (g->isVisibleTo(racine))
            QVERIFY2(g->height() >= g->minimumSizeHint().height() && g->width() >= g->minimumSizeHint().width(),
                     qPrintable(g->objectName() + QStringLiteral(" %1x%2 < %3x%4").arg(g->width()).arg(g->height())
                                .arg(g->minimumSizeHint().width()).arg(g->minimumSizeHint().height())));
    // Each visible button with text must be at least as wide as its minimum size hint, or its text
    // would be cut.
    for (QAbstractButton *b : racine->findChildren<QAbstractButton *>()) {
        if (!b->isVisibleTo(racine) || b->text().isEmpty())
            continue;
        QVERIFY2(b->width() >= b->minimumSizeHint().width(), qPrintable(b->objectName() + QStringLiteral(" : ") + b->text()));
    }
}

} // namespace

// Each test opens a fresh window over a fresh table instrument; the scripted dialogue object lives
// as long as the test object and is registered once for all tests.
class TestFenetreMultimetre : public QObject {
    Q_OBJECT

    QTemporaryDir dossier;
    // Reset by assignment in init rather than replaced, so the pointer registered in initTestCase
    // stays valid for every test.
    TDialogueScript dialogue;
    // The window keeps only inst.get(), so f must go before inst is replaced: cleanup resets f
    // before the next init, and f, declared after inst, is also destroyed first.
    std::unique_ptr<TInstrumentTable> inst;
    std::unique_ptr<TMultimetreForm> f;

    void ouvre(const QStringList &parametres = {})
    {
        // Assigning a new window destroys any previous one only after the new one is built;
        // configurationDeLaLigneDeCommande relies on this to reopen several times.
        f = std::make_unique<TMultimetreForm>(nullptr, parametres, inst.get());
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        // Activation is called directly once the window is exposed; it reads the command-line file
        // and rechecks the instrument (see phaseRigolSerie).
        f->FormActivate();
    }

private slots:
    void initTestCase()
    {
        // The data folder becomes the temporary directory, so the default file written on close
        // lands there and goes with it.
        DossierDonnees = AvecSeparateur(dossier.path());
        setDialogue(&dialogue);
    }
    // Unregistered before the dialogue member is destroyed with the test object.
    void cleanupTestCase() { setDialogue(nullptr); }
    void init()
    {
        // A manufacturer code set by one test must not carry into the next.
        constructeur = oNone;
        inst = std::make_unique<TInstrumentTable>();
        // Fresh script: reponse false, no questions, no messages.
        dialogue = TDialogueScript();
        // Without the default file, each test opens with the built-in channels.
        QFile::remove(DossierDonnees + QStringLiteral("Ondivar.OD"));
    }
    void cleanup()
    {
        // Points are dropped first so that close asks no confirmation, which the script would
        // refuse (see fermeture).
        if (f) {
            f->Graphe().NbrePoints = 0;
            f->close();
        }
        f.reset();
    }

    // By default, three channels are active: Ve, Vs and the phase. The fourth box has no title and
    // its label is hidden. Label[1] takes the colour of channel 2, since label i shows channel
    // i+1.
    void voiesParDefaut()
    {
        ouvre();
        QCOMPARE(f->Graphe().DerniereVoie, 3);
        QCOMPARE(f->GroupBoxFreq->title(), QStringLiteral("CH1 100 Hz..10 kHz"));
        QCOMPARE(f->GroupBox[0]->title(), QStringLiteral("CH1 efficace +5 V"));
        QCOMPARE(f->GroupBox[1]->title(), QStringLiteral("CH2 efficace +5 V"));
        QVERIFY(f->GroupBox[2]->title().startsWith(QStringLiteral("CH1 phase(1,2) \u00B1180")));
        QCOMPARE(f->GroupBox[3]->title(), QString());
        QVERIFY(!f->Label[3]->isVisible());
        QCOMPARE(f->Label[0]->text(), QStringLiteral("Ve"));
        QCOMPARE(f->Label[1]->palette().color(QPalette::WindowText), CouleurVoie[2]);
        QVERIFY(f->Label[0]->font().bold());
    }

    // Voie2 switched off and Voie3 left on: the phase moves up into the second box and the
    // points go, since the number of active channels changed.
    void ordreDesVoies()
    {
        // Channels 1 to 4 are the measured ones; the activity of channels 2 and 4 is swapped here.
        ouvre();
        Tgraphe &g = f->Graphe();
        g.NbrePoints = 5;
        g.voie[2].Active = false;
        g.voie[4].Active = true;
        g.voie[4].Nom = QStringLiteral("Vpp");
        f->MajVoies();
        // MajVoies moves active channels ahead in order (phase, then Vpp, then the inactive Vs
        // last). The count of active channels is unchanged, so the points stay.
        QCOMPARE(g.NbrePoints, 5);   // still three active
        QCOMPARE(g.voie[3].Nom, QStringLiteral("Vpp"));
        QCOMPARE(g.voie[4].Nom, QStringLiteral("Vs"));
        // Only two channels are left active, so DerniereVoie becomes 2 and the points are dropped;
        // "…" is the phase channel's name.
        g.voie[3].Active = false;
        f->MajVoies();
        QCOMPARE(g.DerniereVoie, 2);
        QCOMPARE(g.NbrePoints, 0);
        QCOMPARE(f->Label[1]->text(), QStringLiteral("\u2026"));
        QCOMPARE(f->GroupBox[2]->title(), QString());
        // Each box still shows the channel now at its place.
        QCOMPARE(g.voie[2].LabelVoie, f->Label[1]);
        QCOMPARE(g.voie[3].GBvoie, f->GroupBox[2]);
    }

    void ordreDepuisFichier()
    {
        const QString nom = dossier.filePath(QStringLiteral("ordre.od"));
        QFile fichier(nom);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // Ini-style sections with CRLF line ends; only channels 1 and 3 stay active, so the phase
        // comes second.
        fichier.write("[Voie2]\r\nActive=0\r\n[Voie3]\r\nActive=1\r\n[Voie4]\r\nActive=0\r\n");
        fichier.close();
        ouvre();
        f->Graphe().NbrePoints = 7;
        // Reading the file changes the active count, so the 7 points set above are dropped.
        f->FileOpenAccept(nom);
        QCOMPARE(f->Graphe().DerniereVoie, 2);
        QCOMPARE(f->Graphe().voie[2].Signif, QStringLiteral("phase(1,2)"));
        QVERIFY(f->GroupBox[1]->title().startsWith(QStringLiteral("CH1 phase(1,2)")));
        QCOMPARE(f->Graphe().NbrePoints, 0);
    }

    void dialogueVoie_data()
    {
        // Each row gives the measure picked in the list, the maximum typed (if any) and the
        // expected name, bounds and unit. In the phase row, 500 typed ends as 360 with a minimum
        // of -360. "2,5" reads as 2.5. "abc" leaves the proposed 5.
        QTest::addColumn<QString>("mesure");
        QTest::addColumn<QString>("maxiTape");   // empty: as the dialog proposes
        QTest::addColumn<QString>("nom");
        QTest::addColumn<double>("maxi");
        QTest::addColumn<double>("mini");
        QTest::addColumn<QString>("unite");
        QTest::newRow("période renames") << "période" << "" << "T2" << 1.0 << 0.0 << "s";
        QTest::newRow("moyenne keeps the name") << "moyenne" << "" << "Vs" << 5.0 << -5.0 << "V";
        QTest::newRow("phase at most 360") << "phase(1,2)" << "500" << "\u2026" << 360.0 << -360.0 << "\u00B0";
        QTest::newRow("decimal comma") << "crête-crête" << "2,5" << "Vs" << 2.5 << 0.0 << "V";
        QTest::newRow("maximum not a number") << "efficace" << "abc" << "Vs" << 5.0 << 0.0 << "V";
    }
    void dialogueVoie()
    {
        QFETCH(QString, mesure);
        QFETCH(QString, maxiTape);
        ouvre();
        TVoiesDlg *d = f->voiesDlg();
        bool desactiveVisible = false;
        int entree = -1;
        QString choisie;
        // The hook replaces the modal run: it records what the dialog offers on opening, picks the
        // measure, accepts through ActiveBtnClick(true) and returns the result as a modal run
        // would.
        f->montreVoiesDlg = [&](TVoiesDlg &dlg) {
            dlg.FormActivate();
            desactiveVisible = !dlg.DesactiveBtn->isHidden();
            entree = dlg.NumVoieRG->itemIndex();
            choisie = dlg.ListeCommande->currentItem() ? dlg.ListeCommande->currentItem()->text() : QString();
            const auto trouve = dlg.ListeCommande->findItems(mesure, Qt::MatchExactly);
            dlg.ListeCommande->setCurrentItem(trouve.first());
            if (!maxiTape.isEmpty())
                dlg.EditMaxi->setText(maxiTape);
            dlg.ActiveBtnClick(true);
            return int(dlg.result());
        };
        // A click on the second box (channel 2: Vs, efficace, CH2).
        QTest::mouseClick(f->GroupBox[1], Qt::LeftButton);
        QVERIFY(desactiveVisible);
        QCOMPARE(entree, 1);
        QCOMPARE(choisie, QStringLiteral("efficace"));
        const Tvoie &v = f->Graphe().voie[2];
        QTEST(v.Nom, "nom");
        QTEST(v.maxi, "maxi");
        QTEST(v.mini, "mini");
        QTEST(v.Unite, "unite");
        QCOMPARE(int(v.NumVoie), 2);
        QVERIFY(v.Active);
        QCOMPARE(f->Label[1]->text(), v.Nom);
        // The dialog keeps no pointer to the channel once it has closed.
        QVERIFY(d->VoieLue == nullptr);
    }

    // The dialog never offers to switch off the last active channel.
    void desactiver_data()
    {
        QTest::addColumn<int>("actives");
        QTest::addColumn<bool>("visible");
        QTest::newRow("one active") << 1 << false;
        QTest::newRow("two active") << 2 << true;
    }
    void desactiver()
    {
        QFETCH(int, actives);
        ouvre();
        // Channels 1 to actives are on and the rest off; MajVoies then applies the change.
        for (int i = 1; i <= 4; ++i)
            f->Graphe().voie[size_t(i)].Active = i <= actives;
        f->MajVoies();
        bool visible = true;
        // This hook only looks at the deactivate button and rejects, changing nothing.
        f->montreVoiesDlg = [&](TVoiesDlg &dlg) {
            visible = !dlg.DesactiveBtn->isHidden();
            return int(QDialog::Rejected);
        };
        // A click on a label opens the same dialog as a click on its box.
        QTest::mouseClick(f->Label[0], Qt::LeftButton);
        QTEST(visible, "visible");
        // Switching off the first of two: the second moves up, the points go.
        if (actives == 2) {
            f->Graphe().NbrePoints = 3;
            // ActiveBtnClick(false) switches the channel off, the path of the deactivate button.
            f->montreVoiesDlg = [](TVoiesDlg &dlg) {
                dlg.FormActivate();
                dlg.ActiveBtnClick(false);
                return int(dlg.result());
            };
            QTest::mouseClick(f->GroupBox[0], Qt::LeftButton);
            // Channel 1 goes off, Vs moves up to place 1, DerniereVoie becomes 1 and the 3 points
            // are dropped.
            QCOMPARE(f->Graphe().DerniereVoie, 1);
            QCOMPARE(f->Graphe().voie[1].Nom, QStringLiteral("Vs"));
            QCOMPARE(f->Graphe().NbrePoints, 0);
        }
    }

    // The words of the command line name the file read at the first activation.
    void configurationDeLaLigneDeCommande()
    {
        // The words "…/Mes" and "config.od" joined by a space name the file "Mes config.od". The
        // folder Mes exists, so the first word alone names a real folder, and that folder is not
        // read. The "-x" option is not part of the name.
        QDir(dossier.path()).mkdir(QStringLiteral("Mes"));
        const QString nom = dossier.filePath(QStringLiteral("Mes config.od"));
        QFile fichier(nom);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // MESURE=0 leaves the continuous update off after reading.
        fichier.write("[Voie1]\r\nNom=Ue\r\n[Ondivar]\r\nMESURE=0\r\n");
        fichier.close();
        ouvre({dossier.filePath(QStringLiteral("Mes")), QStringLiteral("config.od"), QStringLiteral("-x")});
        QCOMPARE(f->Graphe().voie[1].Nom, QStringLiteral("Ue"));
        QCOMPARE(f->Label[0]->text(), QStringLiteral("Ue"));
        QVERIFY(!f->MesureCB->isChecked());
        // Closing writes the default file into the temporary data folder.
        f->close();
        // Closing writes the default file, whichever was read; options alone read nothing.
        QVERIFY(QFile::exists(DossierDonnees + QStringLiteral("Ondivar.OD")));
        // With an option alone, no file is read and the channel keeps its built-in name. The next
        // opening, with no words, reads the default file written at the close above, hence "Ue".
        ouvre({QStringLiteral("-x")});
        QCOMPARE(f->Graphe().voie[1].Nom, QStringLiteral("Ve"));
        ouvre();
        QCOMPARE(f->Graphe().voie[1].Nom, QStringLiteral("Ue"));
    }

    // A typed frequency is read when the box is left: the box then shows the value in force,
    // bounded, also when the text cannot be read.
    void saisieFrequence_data()
    {
        // Rows give the box and the text typed. "5M" is held at the 1e6 bound. An unreadable
        // maximum gives 1000 and an unreadable minimum gives 1, their lowest values; "0,5" also
        // ends at 1.
        QTest::addColumn<bool>("maxi");
        QTest::addColumn<QString>("tape");
        QTest::addColumn<double>("valeur");
        QTest::newRow("maxi with prefix") << true << "2k" << 2000.0;
        QTest::newRow("maxi with unit") << true << "20 kHz" << 20000.0;
        QTest::newRow("maxi beyond its bound") << true << "5M" << 1e6;
        QTest::newRow("maxi unreadable: its lowest") << true << "abc" << 1000.0;
        QTest::newRow("mini with comma") << false << "0,5" << 1.0;
        QTest::newRow("mini") << false << "20" << 20.0;
        QTest::newRow("mini unreadable: its lowest") << false << "--" << 1.0;
    }
    void saisieFrequence()
    {
        QFETCH(bool, maxi);
        QFETCH(QString, tape);
        QFETCH(double, valeur);
        ouvre();
        TFloatEdit *e = maxi ? f->EditMaxi : f->EditMini;
        // As pasted (the box lets through only digits and signs when typed), then left.
        e->setText(tape);
        emit e->editingFinished();
        QCOMPARE(e->Value(), valeur);
        // The value read is also written to the graph's channel 0.
        QCOMPARE(maxi ? f->Graphe().voie[0].maxi : f->Graphe().voie[0].mini, valeur);
        verifieBoiteFrequence(*f);
    }

    // The frequency box follows the graph: at the opening, after a widening, after reading a
    // configuration.
    void boiteFrequenceSuitLeGraphe()
    {
        ouvre();
        verifieBoiteFrequence(*f);
        // A reading of 23000 Hz, above the 10 kHz maximum, widens the maximum to 30000 when the
        // point is recorded. A reading of 0.4 then lowers the minimum to exactly 0.4.
        inst->valeurs[":MEAS:SOUR CHAN1;FREQ?"] = 23000;
        tape(f->EnregistreEdit, Qt::Key_Space);
        QCOMPARE(f->Graphe().voie[0].maxi, 30000.0);
        verifieBoiteFrequence(*f);
        inst->valeurs[":MEAS:SOUR CHAN1;FREQ?"] = 0.4;
        tape(f->EnregistreEdit, Qt::Key_Space);
        QCOMPARE(f->Graphe().voie[0].mini, 0.4);
        verifieBoiteFrequence(*f);
        const QString nom = dossier.filePath(QStringLiteral("plage.od"));
        QFile fichier(nom);
        QVERIFY(fichier.open(QIODevice::WriteOnly));
        // The file sets the frequency bounds and channel number, and LogX=0 turns the logarithmic
        // axis off.
        fichier.write("[Voie0]\r\nMaxi=5000\r\nMini=50\r\nNum\xc3\xa9ro=2\r\n[Ondivar]\r\nLogX=0\r\n");
        fichier.close();
        f->FileOpenAccept(nom);
        QCOMPARE(f->Graphe().voie[0].maxi, 5000.0);
        QVERIFY(!f->Graphe().voie[0].AxeLog);
        verifieBoiteFrequence(*f);
        // And the box still drives the graph.
        f->logCB->click();
        QVERIFY(f->Graphe().voie[0].AxeLog);
    }

    // Stop leaves no timer armed and ends the automatic acquisition: nothing is read or
    // recorded afterwards.
    void stopSansMinuterie_data()
    {
        QTest::addColumn<bool>("automatique");
        QTest::newRow("continuous update") << false;
        QTest::newRow("automatic acquisition") << true;
    }
    void stopSansMinuterie()
    {
        QFETCH(bool, automatique);
        ouvre();
        // Automatic mode needs F8 to show its box, its check box, then Start; the other mode only
        // checks the continuous update.
        if (automatique) {
            tape(f->EnregistreEdit, Qt::Key_F8);
            f->AcqAutoCB->click();
            f->StartBtn->click();
        } else {
            f->MesureCB->click();
        }
        // A failed reading on CH2 still leaves the timer armed after the cycle; Stop must disarm
        // it all the same.
        inst->valeurs[":MEAS:SOUR CHAN2;VRMS?"] = NaN();
        f->multimetre().TimerTimer();
        QVERIFY(f->Timer.isActive());
        QVERIFY(f->StopAction->isEnabled());
        f->StopAction->trigger();
        QVERIFY(!f->Timer.isActive());
        QVERIFY(!f->MesureCB->isChecked() && !f->AcqAutoCB->isChecked());
        QVERIFY(!f->StartBtn->isVisibleTo(f.get()) && !f->StopBtn->isVisibleTo(f.get()));
        QVERIFY(!f->Graphe().acqAutoEnCours);
        // The last command sent after Stop is the reset.
        QCOMPARE(inst->journal.last(), QByteArray("*RST"));
        // The next activation leaves it so.
        f->FormActivate();
        QVERIFY(!f->Timer.isActive());
        QVERIFY(!f->MesureCB->isChecked());
    }

    // A close that lands inside a cycle's wait: the cycle ends, gives the panel back once and
    // arms no timer; the hidden window reads nothing more.
    void fermetureDansUnCycle()
    {
        ouvre();
        // Set after opening, so only the cycle sees this code: it makes the cycle send the
        // timebase query and the panel unlock counted below.
        constructeur = oRigol;   // the window's session starts with none
        f->MesureCB->click();
        QVERIFY(f->Timer.isActive());
        inst->journal.clear();
        // The queued close runs when the cycle pumps events during its wait, so the window closes
        // in the middle of the cycle.
        QMetaObject::invokeMethod(f.get(), &QWidget::close, Qt::QueuedConnection);
        f->multimetre().TimerTimer();
        QVERIFY(!f->isVisible());
        QVERIFY(!f->Timer.isActive());
        // One timebase query, one unlock, and the unlock last: nothing was read after the close.
        QCOMPARE(inst->journal.count(":TIM:SCAL?"), 1);
        QCOMPARE(inst->journal.count(":KEY:LOCK DIS"), 1);
        QCOMPARE(inst->journal.last(), QByteArray(":KEY:LOCK DIS"));
        // Even a timer started by whatever comes next runs no cycle in the closed window.
        f->minuterie(true, 0);
        QVERIFY(!f->Timer.isActive());
    }

    // A serial Rigol found since the last activation: its phase channel goes, with the reason.
    void phaseRigolSerie()
    {
        ouvre();
        // Setting the code after the first activation makes the next activation see a newly found
        // instrument.
        constructeur = oRigol;
        f->FormActivate();
        QCOMPARE(dialogue.messages.size(), 1);
        QVERIFY2(dialogue.messages.first().startsWith(QStringLiteral("Phase non mesurable avec un RIGOL")),
                 qPrintable(dialogue.messages.first()));
        // The phase channel is dropped, leaving two; recording still gives one point. A second
        // activation repeats no message.
        QCOMPARE(f->Graphe().DerniereVoie, 2);
        QCOMPARE(f->GroupBox[2]->title(), QString());
        tape(f->EnregistreEdit, Qt::Key_Space);
        QCOMPARE(f->Graphe().NbrePoints, 1);
        f->FormActivate();
        QCOMPARE(dialogue.messages.size(), 1);
    }

    void espaceEnregistre()
    {
        ouvre();
        // With the continuous update off, the space records one reading. Undo comes on; the
        // hand-over action stays off with a single point.
        f->EnregistreEdit->setFocus();
        QVERIFY(!f->MesureCB->isChecked());
        tape(f->EnregistreEdit, Qt::Key_Space);
        QCOMPARE(f->Graphe().NbrePoints, 1);
        QCOMPARE(f->Label[0]->text(), QStringLiteral("Ve=700 mV"));
        QVERIFY(f->UndoAction->isEnabled());
        QVERIFY(!f->KorvalisAction->isEnabled());
        // A space typed into the frequency edit records too (the window previews keys).
        tape(f->EditMaxi, Qt::Key_Space);
        QCOMPARE(f->Graphe().NbrePoints, 2);
        f->UndoAction->trigger();
        QCOMPARE(f->Graphe().NbrePoints, 1);
    }

    // Without an instrument the window reads through the session's closed port: the reading
    // fails with that cause (not a guess about the signal), nothing is recorded, nothing breaks.
    void sansInstrument()
    {
        // The default constructor gives no instrument, so readings go through the session's closed
        // serial port.
        f = std::make_unique<TMultimetreForm>();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        f->FormActivate();
        tape(f->EnregistreEdit, Qt::Key_Space);
        // The cause shown is the closed port; panel 0 stays empty, no point is recorded and
        // recording stays available.
        QCOMPARE(f->Panneaux[4]->text(), QStringLiteral("Arrêt après attente d'une seconde : La voie série COM1 n'est pas ouverte"));
        QCOMPARE(f->Panneaux[0]->text(), QString());
        QCOMPARE(f->Graphe().NbrePoints, 0);
        QVERIFY(f->EnregistreAction->isEnabled());
    }

    void lectureEchouee()
    {
        ouvre();
        inst->valeurs[":MEAS:SOUR CHAN2;VRMS?"] = NaN();
        f->EnregistreAction->trigger();
        QCOMPARE(f->Panneaux[2]->text(), QStringLiteral("CH2 saturée ?"));
        QCOMPARE(f->Panneaux[4]->text(), QStringLiteral("Erreur sur une mesure => point non acquis"));
        QCOMPARE(f->Label[1]->text(), QStringLiteral("Vs=???"));
        QCOMPARE(f->Label[1]->toolTip(), QStringLiteral("CH2 saturée ?"));
        QVERIFY(f->LabelErreur->isVisibleTo(f.get()));
        QVERIFY(f->StopAction->isEnabled());
        QCOMPARE(f->Graphe().NbrePoints, 0);
    }

    // The 256th point is the last: the record action goes off and the space bar does nothing.
    void limite256()
    {
        ouvre();
        // MajActions refreshes the actions after the count is set by hand.
        f->Graphe().NbrePoints = 255;
        f->multimetre().MajActions();
        tape(f->EnregistreEdit, Qt::Key_Space);
        QCOMPARE(f->Graphe().NbrePoints, 256);
        QVERIFY(!f->EnregistreAction->isEnabled());
        inst->journal.clear();
        // At 256 points, a space sends no command at all: the journal stays empty.
        tape(f->EnregistreEdit, Qt::Key_Space);
        QCOMPARE(f->Graphe().NbrePoints, 256);
        QVERIFY(inst->journal.isEmpty());
    }

    void f8EtAcquisitionAutomatique()
    {
        ouvre();
        QVERIFY(!f->AcqAutoGB->isVisibleTo(f.get()));
        // F8 reveals the automatic-acquisition box. Checking it also checks the continuous update
        // and arms the timer; Start then gives way to Stop.
        tape(f->EnregistreEdit, Qt::Key_F8);
        QVERIFY(f->AcqAutoGB->isVisibleTo(f.get()));
        f->AcqAutoCB->click();
        QVERIFY(f->MesureCB->isChecked());
        QVERIFY(f->StartBtn->isVisibleTo(f.get()));
        QVERIFY(!f->StopBtn->isVisibleTo(f.get()));
        QVERIFY(f->Timer.isActive());
        f->StartBtn->click();
        QVERIFY(f->StopBtn->isVisibleTo(f.get()));
        QVERIFY(!f->StartBtn->isVisibleTo(f.get()));
        // The timer's cycle records with the automatic acquisition running.
        f->multimetre().TimerTimer();
        QCOMPARE(f->Graphe().NbrePoints, 1);
        QVERIFY(f->Timer.isActive());
    }

    // Four points sorted by frequency go to the Korvalis stand-in; the next hand-over adds a page.
    void versKorvalis()
    {
        // The bench started here saves what it receives in numbered files read back below.
        TBancOsc banc;
        QVERIFY(banc.demarreStub());
        ouvre();
        // Frequencies are recorded out of order. After the hand-over, the window's own first point
        // is 100, so its points are sorted too.
        for (double frequence : {3000.0, 100.0, 1000.0, 300.0}) {
            inst->valeurs[":MEAS:SOUR CHAN1;FREQ?"] = frequence;
            tape(f->EnregistreEdit, Qt::Key_Space);
        }
        QCOMPARE(f->Graphe().NbrePoints, 4);
        QVERIFY(f->KorvalisAction->isEnabled());
        // The hook fills the comment and accepts; the text sent then holds the comment after a
        // line break, and the count as "&4 INCERT".
        f->montreConstanteDlg = [](TConstanteDlg &d) {
            d.EditComm->setText(QStringLiteral("Filtre"));
            return int(QDialog::Accepted);
        };
        f->KorvalisAction->trigger();
        QCOMPARE(banc.enregistre(QStringLiteral("macro-001.txt")), QByteArray("CLIP|LOAD"));
        const QString texte = QString::fromUtf8(banc.enregistre(QStringLiteral("presse-papiers-001.txt")));
        QVERIFY2(texte.contains(QStringLiteral("\r\nFiltre")), qPrintable(texte));
        QVERIFY(texte.contains(QStringLiteral("&4 INCERT")));
        // Frequencies in exponent form come in ascending order.
        QVERIFY(texte.indexOf(QStringLiteral("1.00000E+2")) < texte.indexOf(QStringLiteral("3.00000E+2")));
        QVERIFY(texte.indexOf(QStringLiteral("1.00000E+3")) < texte.indexOf(QStringLiteral("3.00000E+3")));
        QCOMPARE(f->Graphe().voie[0].valeur[0], 100.0);
        // After the first hand-over the dialog's choice is 1, and the second hand-over is sent as
        // an add.
        QCOMPARE(f->constanteDlg()->choix(), 1);
        f->KorvalisAction->trigger();
        QCOMPARE(banc.enregistre(QStringLiteral("macro-002.txt")), QByteArray("CLIP|ADD"));
    }

    void fermeture()
    {
        ouvre();
        // With points held, close asks "Abandon". A refusal keeps the window open; an acceptance
        // closes it and writes the default file.
        f->Graphe().NbrePoints = 2;
        dialogue.reponse = false;
        f->close();
        QCOMPARE(dialogue.questions, QStringList{QStringLiteral("Abandon")});
        QVERIFY(f->isVisible());
        dialogue.reponse = true;
        f->close();
        QVERIFY(!f->isVisible());
        QVERIFY(QFile::exists(DossierDonnees + QStringLiteral("Ondivar.OD")));
    }

    // "Balayage" through the simulated Agilent and generator: the graph grows point by point
    // with the filter's gain and phase, the continuous update waits for the end of the sweep
    // and the other actions too; the points are then the window's.
    void balayageFiltre()
    {
        TBancOsc banc;
        // The bench answers as a scope with a filter at 1000 and a generator; detection sets the
        // manufacturer code from the scope's answer.
        QVERIFY(banc.demarreSimGenerateur({"--model", "54622D", "--filtre", "1000", "--generateur", "keysight",
                                           "--generateur-tcp", "0"}));
        TSessionInstrument session;
        session.Detecte();
        QCOMPARE(constructeur, oAgilent);
        f = std::make_unique<TMultimetreForm>();
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        f->FormActivate();
        f->MesureCB->click();
        QVERIFY(f->Timer.isActive());
        // The bar is found by object name and is hidden before the sweep.
        auto *barre = f->findChild<QProgressBar *>(QStringLiteral("BalayageBarre"));
        QVERIFY(barre && barre->isHidden());
        // AccepteBalayage fills the sweep dialog from 300 to 3k; with 3, the sweep gives four
        // points, as checked below.
        f->montreBalayageDlg = [&](TBalayageDlg &d) { return AccepteBalayage(d, banc.generateur, "300", "3k", 3); };
        QList<int> vus;
        QStringList pendant;
        // BalayageAction->trigger() returns only when the sweep ends while events run, so this 2
        // ms probe samples the window during the sweep. Anything added to pendant breaks a rule:
        // the bar hidden while points exist, the timer armed, or an action in the wrong state.
        QTimer sonde;
        sonde.setInterval(2);
        connect(&sonde, &QTimer::timeout, this, [&] {
            if (!f->balayageEnCours())
                return;
            if (vus.isEmpty() || vus.last() != f->Graphe().NbrePoints) {
                vus << f->Graphe().NbrePoints;
                if (f->Graphe().NbrePoints > 0 && !barre->isVisible())
                    pendant << QStringLiteral("barre");
            }
            if (f->Timer.isActive())
                pendant << QStringLiteral("minuterie");
            if (f->EnregistreAction->isEnabled() || f->BalayageAction->isEnabled() || !f->StopAction->isEnabled()
                || f->MesureCB->isEnabled())
                pendant << QStringLiteral("actions");
        });
        sonde.start();
        f->BalayageAction->trigger();
        sonde.stop();
        QVERIFY2(dialogue.messages.isEmpty(), qPrintable(dialogue.messages.join('|')));
        // Counts 0 to 3 are seen while the sweep runs; the fourth point arrives as it ends.
        QCOMPARE(vus, (QList<int>{0, 1, 2, 3}));
        pendant.removeDuplicates();
        QVERIFY2(pendant.isEmpty(), qPrintable(pendant.join('|')));
        const Tgraphe &g = f->Graphe();
        QCOMPARE(g.NbrePoints, 4);
        std::vector<TPointFiltre> pts;
        for (int i = 0; i < g.NbrePoints; ++i)
            pts.push_back({g.voie[0].valeur[size_t(i)], g.voie[2].valeur[size_t(i)] / g.voie[1].valeur[size_t(i)],
                           g.voie[3].valeur[size_t(i)]});
        VerifieFiltre(pts, 3);
        QCOMPARE(f->Panneaux[4]->text(), QStringLiteral("Balayage terminé (4 points enregistrés)"));
        QVERIFY(barre->isHidden());
        verifieBoiteFrequence(*f);
        // The continuous update's next cycle keeps the summary while the points are the sweep's.
        f->multimetre().TimerTimer();
        QCOMPARE(f->Panneaux[4]->text(), QStringLiteral("Balayage terminé (4 points enregistrés)"));
        // As before the sweep: continuous update on, the actions back.
        QVERIFY(f->MesureCB->isChecked() && f->MesureCB->isEnabled());
        QVERIFY(f->Timer.isActive());
        QVERIFY(f->KorvalisAction->isEnabled() && f->BalayageAction->isEnabled());
        f->UndoAction->trigger();
        QCOMPARE(f->Graphe().NbrePoints, 3);
        f->MesureCB->click();
        // The points are dropped so close asks nothing; the window goes before the session's port
        // is closed.
        f->Graphe().NbrePoints = 0;
        f->close();
        f.reset();
        session.VoieSerie.setOpen(false);
    }

    // Stop: the sweep ends after the point under way, the points measured stay.
    void balayageArrete()
    {
        TBancOsc banc;
        QVERIFY(banc.demarreSimGenerateur({"--model", "54622D", "--filtre", "1000", "--generateur", "scpi"}));
        TSessionInstrument session;
        session.Detecte();
        f = std::make_unique<TMultimetreForm>();
        // The window is never shown here; the check box is clicked directly.
        f->MesureCB->click();
        f->montreBalayageDlg = [&](TBalayageDlg &d) { return AccepteBalayage(d, banc.generateur, "100", "10k", 5); };
        QTimer sonde;
        sonde.setInterval(2);
        bool arret = false;
        connect(&sonde, &QTimer::timeout, this, [&] {
            // Stop is triggered once, at the second point; the point under way may still complete,
            // hence 2 or 3.
            if (f->Graphe().NbrePoints == 2 && !arret) {
                arret = true;
                f->StopAction->trigger();
            }
        });
        sonde.start();
        f->BalayageAction->trigger();
        sonde.stop();
        QVERIFY(arret);
        QVERIFY2(f->Graphe().NbrePoints == 2 || f->Graphe().NbrePoints == 3, qPrintable(QString::number(f->Graphe().NbrePoints)));
        const QString bilan = f->Panneaux[4]->text();
        QVERIFY2(bilan.startsWith(QStringLiteral("Balayage arrêté (")), qPrintable(bilan));
        // The summary gives the count actually kept.
        QVERIFY2(bilan.contains(QStringLiteral("%1 points enregistrés").arg(f->Graphe().NbrePoints)), qPrintable(bilan));
        QVERIFY(dialogue.messages.isEmpty());
        // A cycle of the continuous update clears the bar but for the summary.
        f->multimetre().TimerTimer();
        QCOMPARE(f->Panneaux[4]->text(), bilan);
        // Undo changes the points, so the next cycle clears the summary.
        f->UndoAction->trigger();
        f->multimetre().TimerTimer();
        QCOMPARE(f->Panneaux[4]->text(), QString());
        QVERIFY(f->EnregistreAction->isEnabled());
        f->Graphe().NbrePoints = 0;
        f->close();
        f.reset();
        session.VoieSerie.setOpen(false);
    }

    // A generator nobody answers at: its message, no point, the window as it was.
    void balayageGenerateurAbsent()
    {
        ouvre();
        // A TCP resource on the loopback at port 1, where nothing answers.
        const QString absent = QStringLiteral("TCPIP0::127.0.0.1::1::SOCKET");
        f->montreBalayageDlg = [&](TBalayageDlg &d) { return AccepteBalayage(d, absent, "100", "10k", 5); };
        f->BalayageAction->trigger();
        QCOMPARE(dialogue.messages.size(), 1);
        QVERIFY2(dialogue.messages.first().contains(absent), qPrintable(dialogue.messages.first()));
        // The same message goes to the dialogue and to panel 4; nothing else changes and Stop
        // stays off.
        QCOMPARE(f->Panneaux[4]->text(), dialogue.messages.first());
        QCOMPARE(f->Graphe().NbrePoints, 0);
        QVERIFY(f->EnregistreAction->isEnabled() && f->BalayageAction->isEnabled());
        QVERIFY(!f->StopAction->isEnabled());
    }

    void miseEnPage()
    {
        ouvre();
        // The short waits let layouts settle before sizes are read.
        QTest::qWait(20);
        const QRect ecran = f->screen()->availableGeometry();
        QVERIFY(f->frameGeometry().width() <= ecran.width());
        QVERIFY(f->frameGeometry().height() <= ecran.height());
        // Readings and widened ranges as long as they come.
        f->titreVoie(0, QStringLiteral("CH1 300 mHz..200 kHz"));
        f->labelVoie(3, QStringLiteral("\u2026=-179.9 \u00B0"));
        f->labelVoie(1, QStringLiteral("Ve=999.9 mV"));
        f->Panneaux[4]->setText(QStringLiteral("Erreur sur une mesure => point non acquis"));
        tape(f->EnregistreEdit, Qt::Key_F8);
        f->AcqAutoCB->click();
        QTest::qWait(20);
        verifieTextes(f.get());
        // VoieLue is set as when the dialog opens on channel 1; it is cleared again after hiding.
        TVoiesDlg *d = f->voiesDlg();
        d->VoieLue = &f->Graphe().voie[1];
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d));
        verifieTextes(d);
        QCOMPARE(d->ListeCommande->count(), 11);
        // All 11 measures are visible at once: the bottom of the last item lies inside the
        // viewport.
        QVERIFY(d->ListeCommande->visualItemRect(d->ListeCommande->item(10)).bottom()
                < d->ListeCommande->viewport()->height());
        d->hide();
        d->VoieLue = nullptr;
    }
};

// QTEST_MAIN builds the application and runs each private slot, with its _data rows and
// init/cleanup around it; the moc include is needed because the Q_OBJECT class is defined in this
// .cpp.
QTEST_MAIN(TestFenetreMultimetre)
#include "tst_fenetremultimetre.moc"
