// "ondivar-cli acquire" against the simulated instrument and the Korvalis stand-in.
#include "bancosc.h"
#include "scope/cliacquire.h"
#include "simengine.h"
#include "../export/relecture.h"

#include <QGuiApplication>
#include <cmath>

namespace {

// Holds what one run of cliAcquire wrote to its output and error streams, and its exit code; rc
// starts at -1, so a run that never sets it does not pass for a success.
struct Sortie {
    QString out, err;
    int rc = -1;
};

// Runs the command in this process, with each stream writing into a string of the result. Both
// streams are flushed before returning, because a QTextStream buffers what it is given and the
// strings must hold every message before they are compared.
Sortie acquire(const QStringList &args)
{
    Sortie s;
    QTextStream out(&s.out), err(&s.err);
    s.rc = cliAcquire(args, out, err);
    out.flush();
    err.flush();
    return s;
}

// Each signal string is given both to the simulator as --ch1/--ch2 and to SimSignal::parse in
// fichierKvx, so the expected values come from the same description as the samples.
const char *kCH1 = "sine,1.5,1000,0,0.25";
const char *kCH2 = "triangle,0.8,2000,30,-0.1";

} // namespace

class TestCliAcquire : public QObject {
    Q_OBJECT
    TDialogueNote note;

private slots:
    // The member note takes the dialogue messages for each test; cleanup removes it so no later
    // code reaches it through the global.
    void init() { setDialogue(&note); }
    void cleanup() { setDialogue(nullptr); }

    // A Korvalis file whose samples are the simulated signals, with the names given.
    void fichierKvx()
    {
        TBancOsc banc;
        // Starts the simulated instrument on the bench with both channels' signals; acquire then
        // finds it on its own.
        QVERIFY(banc.demarreSim({"--model", "54622D", "--ch1", kCH1, "--ch2", kCH2}));
        const QString nom = banc.chemin(QStringLiteral("page.kvx"));
        // Each channel gets a name and a meaning, and both must come out as lines of the Korvalis
        // file.
        const Sortie s = acquire({"-o", nom, "--points", "500", "--nom1", "Ue", "--signif1", "Entrée", "--nom2", "Us",
                                  "--signif2", "Sortie"});
        QVERIFY2(s.rc == 0, qPrintable(s.err));
        QFile f(nom);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file is read as Latin-1 and cut on CR LF, so each list entry is one line of the
        // file.
        const QStringList lignes = QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lignes.value(0), QStringLiteral("QUINTARE KORVALIS WINDOWS 1.0"));
        const QString tout = lignes.join(QLatin1Char('\n'));
        // The surrounding newlines make sure each name and meaning is a whole line, not part of a
        // longer one.
        QVERIFY(tout.contains(QStringLiteral("\nUe\n")) && tout.contains(QStringLiteral("\nUs\n")));
        QVERIFY(tout.contains(QStringLiteral("\nEntrée\n")) && tout.contains(QStringLiteral("\nSortie\n")));
        const qsizetype v = lignes.indexOf(QRegularExpression(QStringLiteral("^&\\d+ VALEUR VAR$")));
        QVERIFY(v > 0);
        // mid(1) drops the '&' and section keeps the text before the first space: "&500 VALEUR
        // VAR" gives "500 VALEUR VAR", then 500.
        const int n = lignes[v].mid(1).section(QLatin1Char(' '), 0, 0).toInt();
        QCOMPARE(n, 500);
        SimSignal s1, s2;
        SimSignal::parse(QString::fromLatin1(kCH1), s1);
        SimSignal::parse(QString::fromLatin1(kCH2), s2);
        double pire = 0;
        for (int i = 0; i < n; ++i) {
            // Each data row holds the time and one value per channel, separated by spaces; the
            // values are compared with the signals computed at that time.
            const QStringList c = lignes[v + 1 + i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
            QCOMPARE(c.size(), 3);
            const double t = c[0].toDouble();
            // pire keeps the largest absolute gap seen on either channel over all rows.
            pire = std::max({pire, std::fabs(c[1].toDouble() - s1.valueAt(t)), std::fabs(c[2].toDouble() - s2.valueAt(t))});
        }
        // 16-bit samples: far below one hundredth of a volt
        QVERIFY2(pire < 0.01, qPrintable(QString::number(pire)));
    }

    // The tables of -o as the system's tools read them: UTF-8, and in a CSV table the
    // identification and a name holding a comma between quotes.
    void tableauUtf8_data()
    {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QChar>("separateur");
        QTest::newRow("csv") << "page.csv" << QChar(',');
        QTest::newRow("txt") << "page.txt" << QChar('\t');
    }
    void tableauUtf8()
    {
        QFETCH(QString, nom);
        QFETCH(QChar, separateur);
        TBancOsc banc;
        QVERIFY(banc.demarreSim({"--model", "54622D", "--ch1", kCH1, "--ch2", kCH2}));
        const QString chemin = banc.chemin(nom);
        // Sets the process default locale to C, so number formatting that follows the default does
        // not depend on the test machine.
        QLocale::setDefault(QLocale::c());
        // The first name holds a comma and subscript characters, and the second meaning holds an
        // arrow: the CSV quoting and the UTF-8 encoding are both exercised.
        const Sortie s = acquire({"-o", chemin, "--points", "250", "--nom1", "U\u2091,1", "--signif1", "Entrée",
                                  "--nom2", "U\u209B", "--signif2", "Sortie \u2192"});
        QVERIFY2(s.rc == 0, qPrintable(s.err));
        QFile f(chemin);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Reading through a UTF-8 decoder lets hasError report any byte sequence that is not valid
        // UTF-8.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString texte = utf8(f.readAll());
        QVERIFY2(!utf8.hasError(), "not UTF-8");
        QVERIFY(texte.contains(QStringLiteral("Sortie \u2192")));
        QString erreur;
        const QList<QStringList> lignes = lignesPython(chemin, separateur, erreur);
        // lignesPython gives no rows and no error only when python3 cannot be run; the test is
        // then skipped rather than failed.
        if (lignes.isEmpty() && erreur.isEmpty())
            QSKIP("python3 is not on this machine");
        QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
        // Row 0 is a single cell, even in CSV where the identification holds commas, so the title
        // must be quoted.
        QCOMPARE(lignes.value(0).size(), 1);
        QVERIFY(lignes.value(0).value(0).startsWith(QStringLiteral("Acquisition par AGILENT TECHNOLOGIES,54622D")));
        // Row 1 holds the names and row 3 the meanings, with the comma kept inside the first name;
        // row 2 is not checked.
        QCOMPARE(lignes.value(1), (QStringList{"t", "U\u2091,1", "U\u209B"}));
        QCOMPARE(lignes.value(3), (QStringList{"temps", "Entrée", "Sortie \u2192"}));
        // Beyond the four header rows, every row must hold exactly three fields: the time and two
        // channels.
        QVERIFY(lignes.size() > 4 + 100);
        for (int i = 4; i < lignes.size(); ++i)
            QCOMPARE(lignes.at(i).size(), 3);
    }

    void envoiKorvalis()
    {
        TBancOsc banc;
        QVERIFY(banc.demarreSim({"--model", "5150"}));
        QVERIFY(banc.demarreStub());
        // --korvalis load sends instead of writing a file, with a comment, a constant given as
        // NAME:UNIT:VALUE and the whole record.
        const Sortie s = acquire({"--korvalis", "load", "--commentaire", "Essai", "--parametre", "R:Ω:1000",
                                  "--enregistrement", "totalité"});
        QVERIFY2(s.rc == 0, qPrintable(s.err));
        QCOMPARE(banc.enregistre(QStringLiteral("macro-001.txt")), QByteArray("CLIP|LOAD"));
        const QString texte = QString::fromUtf8(banc.enregistre(QStringLiteral("presse-papiers-001.txt")));
        // The comment is a line of its own, the default channel names VA and VB head the columns,
        // and the unit Ω survives the UTF-8 transfer.
        QVERIFY(texte.contains(QStringLiteral("\r\nEssai\r\n")));
        QVERIFY(texte.contains(QStringLiteral("t\tVA\tVB\r\n")));
        QVERIFY(texte.contains(QStringLiteral("Ω")));
        QVERIFY(texte.contains(QStringLiteral("LIGNE")));
    }

    // CH2's block cut short: the page holds CH1, and the exit code tells the script the read
    // was incomplete.
    void lectureIncomplete()
    {
        // rang ends as the number of queries sent up to and including the second :WAV:DATA?, the
        // read of CH2's block in a clean run. It is then passed as --fault-after, so the
        // truncation falls on CH2.
        int rang = 0;
        {
            TBancOsc propre;
            const QString journal = propre.chemin(QStringLiteral("echo.txt"));
            QVERIFY(propre.demarreSim({"--model", "54622D", "--echo-log", journal}));
            const Sortie s = acquire({"-o", propre.chemin(QStringLiteral("p.kvx")), "--points", "500"});
            QVERIFY2(s.rc == 0, qPrintable(s.err));
            QFile f(journal);
            QVERIFY(f.open(QIODevice::ReadOnly));
            int vues = 0;
            // Several commands may share a line, separated by ';'; only parts holding '?' are
            // counted, and counting stops once two data queries are seen.
            for (const QByteArray &ligne : f.readAll().split('\n'))
                for (const QByteArray &partie : ligne.split(';'))
                    if (partie.contains('?') && vues < 2) {
                        ++rang;
                        if (partie.trimmed() == ":WAV:DATA?")
                            ++vues;
                    }
            QCOMPARE(vues, 2);
        }
        TBancOsc banc;
        // A fresh bench with the same model, now cutting a reply short after rang queries.
        QVERIFY(banc.demarreSim({"--model", "54622D", "--fault", "truncate", "--fault-after", QString::number(rang)}));
        const QString nom = banc.chemin(QStringLiteral("page.kvx"));
        const Sortie s = acquire({"-o", nom, "--points", "500"});
        // Exit code 3 marks an incomplete read; the file with CH1 must still be written.
        QCOMPARE(s.rc, 3);
        QVERIFY2(s.err.contains(QString::fromUtf8("Lecture incomplète : CH2 affichée par l'oscilloscope n'a pas pu être lue")),
                 qPrintable(s.err));
        QVERIFY(QFile::exists(nom));
    }

    // Refusals: counts outside the maker's list (with the list), bad options.
    void refus_data()
    {
        // Each row gives the arguments, whether a simulated instrument is needed, the exit code,
        // and a piece of the expected error text.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("sim");
        QTest::addColumn<int>("rc");
        QTest::addColumn<QString>("message");
        // Only this row starts the instrument, since the list of counts offered follows the maker
        // found on it; 1200 is not in Agilent's list.
        QTest::newRow("points not offered") << QStringList{"-o", "x.kvx", "--points", "1200"} << true << 2
                                            << "Nombre de points refusé : 1200. Pour Agilent, choisir parmi : 250, 500, 1000, 2000.";
        QTest::newRow("no destination") << QStringList{"--points", "500"} << false << 2 << "-o FICHIER ou --korvalis";
        QTest::newRow("both destinations") << QStringList{"-o", "x.kvx", "--korvalis", "add"} << false << 2
                                           << "ne vont pas ensemble";
        QTest::newRow("bad order") << QStringList{"--korvalis", "plus"} << false << 2 << "--korvalis attend load ou add";
        QTest::newRow("bad parameter") << QStringList{"-o", "x", "--parametre", "R=3"} << false << 2 << "NOM:UNITE:VALEUR";
        QTest::newRow("unknown option") << QStringList{"-o", "x", "--vite"} << false << 2 << "Option inconnue : --vite";
        QTest::newRow("missing value") << QStringList{"-o", "x", "--nom1"} << false << 2 << "--nom1 demande une valeur";
        // --help is not a refusal: exit code 0, with the usage text on the error stream.
        QTest::newRow("help") << QStringList{"--help"} << false << 0 << "Utilisation : ondivar-cli acquire";
    }
    void refus()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, sim);
        TBancOsc banc;
        if (sim)
            QVERIFY(banc.demarreSim({"--model", "54622D"}));
        // Arguments starting with "x" are file names; they are moved into the bench folder so the
        // final check can look for any file the refusal left there.
        for (QString &a : args)
            if (a.startsWith(QLatin1String("x")))
                a = banc.chemin(a);
        const Sortie s = acquire(args);
        QTEST(s.rc, "rc");
        QFETCH(QString, message);
        QVERIFY2(s.err.contains(message), qPrintable(s.err));
        // A refused run creates no file starting with "x" in the bench folder.
        QVERIFY(QDir(banc.dossier.path()).entryList({QStringLiteral("x*")}).isEmpty());
    }
};

QTEST_MAIN(TestCliAcquire)
#include "tst_cliacquire.moc"
