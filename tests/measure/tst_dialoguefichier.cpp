// The file dialogs of every window: the folder they open in, what they return, and Qt's
// own texts in French.
#include "link/dossiers.h"
#include "measure/dialoguefichier.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// Every test works inside one temporary folder, `tmp`, and `sous` builds the paths in it. The data
// folder (`DossierDonnees`) and the folder noted by `NoteDossierDesDialogues` outlive each test
// and each data row. Each test therefore sets both before checking anything.
class TestDialogueFichier : public QObject {
    Q_OBJECT
    QTemporaryDir tmp;
    // The path is cleaned so that it compares as text with the cleaned results of
    // `DossierDesDialogues()` and `directory()`. For example, `sous("ailleurs/page.csv")` gives
    // the temporary folder followed by `/ailleurs/page.csv`, with no doubled or trailing
    // separator.
    QString sous(const QString &nom) const { return QDir::cleanPath(tmp.filePath(nom)); }

private slots:
    // This runs once before any test. Moving the working directory into a known folder lets
    // `dossier()` prove that the dialog never falls back on the working directory.
    void initTestCase()
    {
        // The working directory is a folder no dialog may open in.
        QVERIFY(QDir().mkpath(sous("courant")));
        QVERIFY(QDir::setCurrent(sous("courant")));
    }

    // Qt's dialogs speak English until the French translations are installed.
    void traductionsQt()
    {
        // The English source text serves as the translation key. Until a catalogue is installed,
        // `translate` hands the key back unchanged, which is what the first comparison expects.
        const char *nom = "File &name:";
        QCOMPARE(QCoreApplication::translate("QFileDialog", nom), QString::fromLatin1(nom));
        QVERIFY(ChargeTraductionsQt());
        QVERIFY(ChargeTraductionsQt());   // once is enough, twice does no harm
        const QString fr = QCoreApplication::translate("QFileDialog", nom);
        QVERIFY2(fr.contains(QStringLiteral("Nom"), Qt::CaseInsensitive), qPrintable(fr));
        // A second text from the same context must also change, so the check does not rest on a
        // single translated entry.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:").contains(QStringLiteral("Look")), false);
        // The button texts come from the `QPlatformTheme` context, so this checks Qt's base
        // catalogue as well as the file dialog's own one.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Annuler"));

        // The dialog as the user sees it.
        const auto d = PrepareDialogueFichier(nullptr, QStringLiteral("Sauvegarde données"), TSensFichier::enregistrer,
                                              {QStringLiteral("Korvalis (*.kvx)")});
        // The dialog is shown and the test waits until it is exposed before looking up its child
        // widgets by object name. `QVERIFY(label)` fails if the dialog has no `fileNameLabel`
        // child.
        d->show();
        QVERIFY(QTest::qWaitForWindowExposed(d.get()));
        const auto *label = d->findChild<QLabel *>(QStringLiteral("fileNameLabel"));
        QVERIFY(label);
        QCOMPARE(label->text(), fr);
        const auto *boutons = d->findChild<QDialogButtonBox *>();
        QVERIFY(boutons);
        QStringList textes;
        // Mnemonic ampersands are removed, so "&Enregistrer" compares equal to "Enregistrer".
        for (QAbstractButton *b : boutons->buttons())
            textes << b->text().remove(QLatin1Char('&'));
        QVERIFY2(textes.contains(QStringLiteral("Enregistrer")) && textes.contains(QStringLiteral("Annuler")),
                 qPrintable(textes.join(QLatin1Char('|'))));
    }

    // Each row sets whether a last-used folder was noted and still exists, and whether the data
    // folder exists. The expected fallback order is: the last folder if it exists, then the data
    // folder if it exists, then the home folder.
    void dossier_data()
    {
        QTest::addColumn<QString>("dernier");    // "", "present" or "supprime"
        QTest::addColumn<bool>("donnees");       // the data folder exists
        QTest::addColumn<QString>("attendu");    // "dernier", "donnees" or "maison"
        QTest::newRow("first dialog: data folder") << "" << true << "donnees";
        QTest::newRow("last folder used") << "present" << true << "dernier";
        QTest::newRow("last folder gone: data folder") << "supprime" << true << "donnees";
        QTest::newRow("no data folder: home") << "" << false << "maison";
        QTest::newRow("last folder without data folder") << "present" << false << "dernier";
    }
    void dossier()
    {
        QFETCH(QString, dernier);
        QFETCH(bool, donnees);
        QFETCH(QString, attendu);
        // The data tag becomes part of every path, so each row works in its own folders and cannot
        // find a folder left by another row. For example, the row "no data folder: home" uses
        // `tmp/no data folder: home/Korvalis`.
        const QString dossierDonnees = sous(QTest::currentDataTag() + QStringLiteral("/Korvalis"));
        const QString dossierDernier = sous(QTest::currentDataTag() + QStringLiteral("/mesures"));
        // `DossierDonnees` is set even when `donnees` is false. Those rows then give it a path
        // that does not exist on disk.
        DossierDonnees = AvecSeparateur(dossierDonnees);
        if (donnees)
            QVERIFY(QDir().mkpath(dossierDonnees));
        // The previous row's folder is forgotten: the last one used is gone.
        QVERIFY(QDir().mkpath(sous("oublie")));
        // A folder is noted and then deleted, so the folder noted by the previous row is replaced
        // by one that no longer exists. This is how the "" rows get the state of a first dialog.
        NoteDossierDesDialogues(sous("oublie"));
        QVERIFY(QDir(sous("oublie")).removeRecursively());
        if (!dernier.isEmpty()) {
            QVERIFY(QDir().mkpath(dossierDernier));
            // A file path is noted, not a folder. The expected result is the folder that contains
            // it, `dossierDernier`.
            NoteDossierDesDialogues(dossierDernier + QStringLiteral("/essai.kvx"));
            if (dernier == QLatin1String("supprime"))
                QVERIFY(QDir(dossierDernier).removeRecursively());
        }
        const QString voulu = attendu == QLatin1String("dernier")   ? dossierDernier
                              : attendu == QLatin1String("donnees") ? dossierDonnees
                                                                    : QDir::homePath();
        // Both the stored folder and the folder of a freshly prepared dialog must agree with the
        // expected one.
        QCOMPARE(QDir::cleanPath(DossierDesDialogues()), voulu);
        const auto d = PrepareDialogueFichier(nullptr, QStringLiteral("Charger une configuration"), TSensFichier::ouvrir,
                                              {QStringLiteral("Configuration (*.od)")}, QStringLiteral("od"));
        QCOMPARE(QDir::cleanPath(d->directory().absolutePath()), voulu);
        QVERIFY(d->directory().absolutePath() != QDir::currentPath());
    }

    // A name chosen under the second filter: the path and the filter come back, and the
    // next dialog opens where this one ended.
    void choixRendu()
    {
        // The remembered folder starts at the data folder, so `vu` can show where the dialog
        // opened.
        DossierDonnees = AvecSeparateur(sous("donnees"));
        QVERIFY(QDir().mkpath(DossierDonnees));
        NoteDossierDesDialogues(DossierDonnees);
        QVERIFY(QDir().mkpath(sous("ailleurs")));
        const QString voulu = sous("ailleurs/page.csv");
        QString vu;
        // A zero-delay timer runs only once the event loop turns, which happens inside the modal
        // loop of `DemandeFichier`. At that point `activeModalWidget()` is the dialog.
        QTimer::singleShot(0, this, [&] {
            auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!d)
                return;
            vu = QDir::cleanPath(d->directory().absolutePath());
            // The filters are numbered from zero, so picking the second one must make `c.filtre`
            // equal 1.
            d->selectNameFilter(d->nameFilters().at(1));
            d->selectFile(voulu);
            // Clicking the Save button accepts the dialog as the user would.
            if (auto *boutons = d->findChild<QDialogButtonBox *>(); boutons && boutons->button(QDialogButtonBox::Save))
                boutons->button(QDialogButtonBox::Save)->click();
        });
        const TFichierChoisi c = DemandeFichier(nullptr, QStringLiteral("Sauvegarde données"), TSensFichier::enregistrer,
                                                {QStringLiteral("Tableur ASCII (*.txt)"), QStringLiteral("Tableur CSV (*.csv)")});
        // `vu` is read before the selection changes anything, so it records the folder the dialog
        // opened in.
        QCOMPARE(vu, QDir::cleanPath(DossierDonnees));
        QCOMPARE(QDir::cleanPath(c.nom), voulu);
        QCOMPARE(c.filtre, 1);
        // Accepting a file remembers the folder that contains it, here `ailleurs`, and not the
        // data folder the dialog started in.
        QCOMPARE(QDir::cleanPath(DossierDesDialogues()), sous("ailleurs"));

        // Cancelled: nothing chosen, the folder stays.
        QTimer::singleShot(0, this, [] {
            // Rejecting the dialog is the same as the user pressing Cancel.
            if (auto *d = qobject_cast<QFileDialog *>(QApplication::activeModalWidget()))
                d->reject();
        });
        const TFichierChoisi rien = DemandeFichier(nullptr, QStringLiteral("Sauvegarde données"), TSensFichier::enregistrer,
                                                   {QStringLiteral("Korvalis (*.kvx)")});
        QVERIFY(rien.nom.isEmpty());
        QCOMPARE(QDir::cleanPath(DossierDesDialogues()), sous("ailleurs"));
    }
};

QTEST_MAIN(TestDialogueFichier)
#include "tst_dialoguefichier.moc"
