// ondivar-cli detect against the simulated instruments of every maker.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

// Qt Test fixture for the command-line tool. The temporary directory `dossier` lives as long as
// the fixture, so every test shares one config file and one HOME; nothing here writes
// `Ondivar.ini`, so each run starts with whatever an earlier test left there.
class TestCli : public QObject {
    Q_OBJECT
    QTemporaryDir dossier;

    // Starts a simulator and answers its first line (where it serves).
    static QByteArray demarre(QProcess &p, const QString &exe, const QStringList &args)
    {
        // The simulator's first output line tells where it serves, e.g. `PTY <path>` or `TCP
        // <host>:<port>`. An empty result means it failed to start or said nothing within 5 s, and
        // every caller then fails its prefix check.
        p.start(exe, args);
        if (!p.waitForStarted() || !p.waitForReadyRead(5000))
            return {};
        return p.readLine().trimmed();
    }
    static void arrete(QProcess &p)
    {
        // Asks politely first and kills only if the simulator has not exited after 2 s, so a test
        // never hangs on a stuck simulator.
        p.terminate();
        if (!p.waitForFinished(2000)) {
            p.kill();
            p.waitForFinished();
        }
    }
    // The config, HOME and the USBTMC directory all point inside the temporary directory, and VISA
    // defaults to empty. This keeps the tool from seeing the user's settings or real devices,
    // leaving only the ports given here.
    QProcessEnvironment environnement(const QString &ports, const QString &visa = {}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ONDIVAR_CONFIG"), dossier.filePath(QStringLiteral("Ondivar.ini")));
        env.insert(QStringLiteral("ONDIVAR_PORTS"), ports);
        env.insert(QStringLiteral("ONDIVAR_USBTMC_DIR"), dossier.filePath(QStringLiteral("sans-usb")));
        env.insert(QStringLiteral("ONDIVAR_VISA"), visa);
        env.insert(QStringLiteral("HOME"), dossier.path());
        return env;
    }
    // Runs ondivar-cli with args on a simulated serial instrument (its options; none when
    // empty); standard output goes to sortieVers when given.
    struct TExecution {
        // Stays -1 when the simulator gave no PTY line or the tool did not finish within 60 s; -2
        // means the tool did not exit normally, since `exitCode()` is meaningful only after a
        // normal exit.
        int code = -1;
        QByteArray sortie, erreurs;
    };
    TExecution execute(const QStringList &simulateur, const QStringList &args, const QString &sortieVers = {}) const
    {
        TExecution r;
        QProcess sim;
        // With no simulator, port 1 names a path that the tests never create, so opening it fails.
        QString ports = QStringLiteral("1=/dev/absent-ondivar");
        if (!simulateur.isEmpty()) {
            // Both the simulator and the tool get `--baud 230400` so the two ends of the
            // pseudo-terminal agree.
            const QByteArray ligne = demarre(sim, QStringLiteral(ONDIVAR_SIM_EXE),
                                             simulateur + QStringList{QStringLiteral("--baud"), QStringLiteral("230400")});
            if (!ligne.startsWith("PTY "))
                return r;
            // `PTY /dev/pts/7` becomes `1=/dev/pts/7`: `mid(4)` drops the four-character prefix.
            ports = QStringLiteral("1=") + QString::fromLatin1(ligne.mid(4));
        }
        QProcess cli;
        cli.setProcessEnvironment(environnement(ports));
        // Once standard output goes to a file, `readAllStandardOutput()` returns nothing, so
        // `sortie` stays empty in that case.
        if (!sortieVers.isEmpty())
            cli.setStandardOutputFile(sortieVers);
        cli.start(QStringLiteral(ONDIVAR_CLI_EXE), args + QStringList{QStringLiteral("--baud"), QStringLiteral("230400")});
        if (cli.waitForFinished(60000)) {
            r.code = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -2;
            r.sortie = cli.readAllStandardOutput();
            r.erreurs = cli.readAllStandardError();
        }
        // The simulator is stopped only after the tool has finished (or timed out), so it answers
        // for the whole run.
        if (!simulateur.isEmpty())
            arrete(sim);
        return r;
    }
    static mode_t genre(const QString &chemin)
    {
        struct stat st {};
        // Returns only the file-type bits (`S_IFDIR`, `S_IFCHR`, …), or 0 when `stat` fails, so a
        // missing node and an existing one always compare different.
        return ::stat(QFile::encodeName(chemin).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
    }

    static void detecte(const QProcessEnvironment &env, int &code, QByteArray &sortie, QByteArray &erreurs)
    {
        QProcess cli;
        cli.setProcessEnvironment(env);
        cli.start(QStringLiteral(ONDIVAR_CLI_EXE), {QStringLiteral("detect")});
        // On a timeout, `QVERIFY` records the failure and returns from this helper only. The
        // outputs stay as the caller set them (code -1), so the caller's own checks fail too.
        QVERIFY(cli.waitForFinished(30000));
        code = cli.exitCode();
        sortie = cli.readAllStandardOutput();
        erreurs = cli.readAllStandardError();
    }

private slots:
    void serie_data()
    {
        QTest::addColumn<QString>("modele");
        QTest::addColumn<QByteArray>("attendu");
        // Each row pairs a simulator model with text that `detect`'s standard output must contain;
        // several rows check only the line that sets that maker apart.
        QTest::newRow("Agilent") << "54622D"
                                 << QByteArray("constructeur=oAgilent\nIdentiteScope=AGILENT TECHNOLOGIES,54622D,"
                                               "MY40000123,A.02.30\nmodeleGDS=0\nconnect=cVect\n");
        QTest::newRow("HP 54600A") << "54600A" << QByteArray("constructeur=oHewlett\n");
        QTest::newRow("Sefram") << "5150" << QByteArray("constructeur=oSefram\n");
        QTest::newRow("GDS-820") << "GDS-820" << QByteArray("constructeur=oGoodWill\n");
        QTest::newRow("GDS-1102") << "GDS-1102" << QByteArray("modeleGDS=1\n");
        QTest::newRow("GDS-2062") << "GDS-2062" << QByteArray("modeleGDS=2\n");
        QTest::newRow("Rigol serial") << "DS1102E"
                                      << QByteArray("constructeur=oRigol\nIdentiteScope=RIGOL TECHNOLOGIES,DS1102E\n");
        // Ends at the comma with no newline, so only the start of the identity line is fixed.
        QTest::newRow("FI") << "FI3104" << QByteArray("constructeur=oFI\nIdentiteScope=FI3104,");
    }
    void serie()
    {
        QFETCH(QString, modele);
        QFETCH(QByteArray, attendu);
        QProcess sim;
        const QByteArray ligne = demarre(sim, QStringLiteral(ONDIVAR_SIM_EXE), {QStringLiteral("--model"), modele});
        QVERIFY(ligne.startsWith("PTY "));
        int code = -1;
        QByteArray sortie, erreurs;
        detecte(environnement(QStringLiteral("1=") + QString::fromLatin1(ligne.mid(4))), code, sortie, erreurs);
        arrete(sim);
        QCOMPARE(code, 0);
        QVERIFY2(sortie.contains(attendu), sortie.constData());
        // Whatever the maker, `detect` prints exactly four lines; the Agilent row spells all four
        // out.
        QCOMPARE(sortie.count('\n'), 4);
    }

    void echecs_data()
    {
        QTest::addColumn<QString>("modele");
        QTest::addColumn<QString>("message");
        QTest::newRow("unrecognised") << "TDS210" << "Voie série COM1 : pas d'oscilloscope reconnu";
        QTest::newRow("held by another program") << "busy" << "Problème voie série COM1";
        // An empty model starts no simulator, so port 1 is the absent path and nothing can be
        // found.
        QTest::newRow("nothing at all") << "" << "Aucun oscilloscope détecté";
    }
    void echecs()
    {
        QFETCH(QString, modele);
        QProcess sim;
        QString ports = QStringLiteral("1=/dev/absent-ondivar");
        if (!modele.isEmpty()) {
            const QByteArray ligne = demarre(sim, QStringLiteral(ONDIVAR_SIM_EXE), {QStringLiteral("--model"), modele});
            QVERIFY(ligne.startsWith("PTY "));
            ports = QStringLiteral("1=") + QString::fromLatin1(ligne.mid(4));
        }
        int code = -1;
        QByteArray sortie, erreurs;
        detecte(environnement(ports), code, sortie, erreurs);
        if (!modele.isEmpty())
            arrete(sim);
        QCOMPARE(code, 1);
        QVERIFY(sortie.isEmpty());
        QFETCH(QString, message);
        const QString texte = QString::fromUtf8(erreurs);
        QVERIFY2(texte.contains(message), erreurs.constData());
        // Each cause once, in the command line's terms: no window's button, what to do last.
        const QStringList lignes = texte.trimmed().split(QLatin1Char('\n'));
        // Building a set from the lines and comparing sizes fails if any line appears twice.
        QCOMPARE(QSet<QString>(lignes.begin(), lignes.end()).size(), lignes.size());
        QVERIFY2(!texte.contains(QStringLiteral("cliquer")), erreurs.constData());
        // The last line must be the overall verdict and must point to the `--port N` option.
        QVERIFY2(lignes.last().startsWith(QStringLiteral("Aucun oscilloscope détecté")) && lignes.last().contains(QStringLiteral("--port N")),
                 erreurs.constData());
    }

    void visa_data()
    {
        QTest::addColumn<QString>("modele");
        QTest::addColumn<QByteArray>("attendu");
        QTest::newRow("Rigol DS1000Z") << "DS1000Z" << QByteArray("constructeur=oRigolVisa\n");
        QTest::newRow("Siglent") << "SDS1000X-E" << QByteArray("constructeur=oSiglent\n");
    }
    void visa()
    {
        QFETCH(QString, modele);
        QProcess sim;
        const QByteArray ligne = demarre(sim, QStringLiteral(ONDIVAR_SIM_RIGOL_EXE), {QStringLiteral("--model"), modele});
        QVERIFY(ligne.startsWith("TCP "));
        const QList<QByteArray> hp = ligne.mid(4).split(':');
        const QString ressource = QStringLiteral("TCPIP0::%1::%2::SOCKET").arg(QString::fromLatin1(hp.value(0)),
                                                                           QString::fromLatin1(hp.value(1)));
        int code = -1;
        QByteArray sortie, erreurs;
        // The serial port is the absent path, so only the VISA resource can be the oscilloscope
        // that is found.
        detecte(environnement(QStringLiteral("1=/dev/absent-ondivar"), ressource), code, sortie, erreurs);
        arrete(sim);
        QCOMPARE(code, 0);
        QFETCH(QByteArray, attendu);
        QVERIFY2(sortie.startsWith(attendu), sortie.constData());
    }

    void sortieImpossible_data()
    {
        QTest::addColumn<QString>("quoi");
        QTest::addColumn<QString>("cause");
        QTest::newRow("folder") << "dossier" << "est un dossier";
        QTest::newRow("full device") << "/dev/full" << "plus de place";
    }
    // -o onto something that is not a regular file: the page goes into it or is refused, exit
    // 1 with the cause; the node stays what it was and no sibling "<name>.KVX" appears.
    void sortieImpossible()
    {
        QFETCH(QString, quoi);
        QFETCH(QString, cause);
        QTemporaryDir d;
        // For `/dev/full` the path is used as given; only the folder case creates a real, empty
        // directory inside `d`.
        QString nom = quoi;
        if (quoi == QLatin1String("dossier")) {
            nom = d.filePath(QStringLiteral("pages"));
            QVERIFY(QDir(d.path()).mkdir(QStringLiteral("pages")));
        }
        // Taken before the run so the check after it shows the tool neither replaced nor removed
        // the node.
        const mode_t avant = genre(nom);
        const TExecution r = execute({QStringLiteral("--model"), QStringLiteral("54622D")},
                                     {QStringLiteral("acquire"), QStringLiteral("-o"), nom});
        QCOMPARE(r.code, 1);
        QVERIFY2(QString::fromUtf8(r.erreurs).contains(cause), r.erreurs.constData());
        QCOMPARE(genre(nom), avant);
        // A folder or device must not make the tool fall back to writing beside it under an added
        // `.KVX` name.
        QVERIFY(!QFileInfo::exists(nom + QStringLiteral(".KVX")));
        if (quoi == QLatin1String("dossier"))
            QVERIFY(QDir(nom).isEmpty());
    }

    void sortieStandardPleine_data()
    {
        QTest::addColumn<QStringList>("simulateur");
        QTest::addColumn<QStringList>("args");
        const QStringList agilent{"--model", "54622D"};
        QTest::newRow("multimetre") << agilent << QStringList{"multimetre", "--points", "1"};
        QTest::newRow("bode") << QStringList{"--model", "GDS-1102", "--filtre", "1000", "--ch1", "sine,1,1000,0,0", "--autoset"}
                              << QStringList{"bode", "--mesures", "1"};
        QTest::newRow("detect") << agilent << QStringList{"detect"};
    }
    // Results that could not reach standard output fail the command, with the cause.
    void sortieStandardPleine()
    {
        QFETCH(QStringList, simulateur);
        QFETCH(QStringList, args);
        // `/dev/full` accepts the open, but every write to it fails for lack of space, which
        // forces the tool's write error on standard output.
        const TExecution r = execute(simulateur, args, QStringLiteral("/dev/full"));
        QCOMPARE(r.code, 1);
        QVERIFY2(QString::fromUtf8(r.erreurs).contains(QStringLiteral("Erreur d'écriture sur la sortie standard")),
                 r.erreurs.constData());
        // The device must still be a character device afterwards, i.e. not replaced by a regular
        // file.
        QCOMPARE(genre(QStringLiteral("/dev/full")), mode_t(S_IFCHR));
    }

    void saisiesDeLaPage_data()
    {
        QTest::addColumn<QString>("modele");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("kvx gets the comment on one line")
            << "54622D" << QStringList{"acquire", "--commentaire", "filtre\r\nRC", "-o", "page.kvx"} << 0 << "Page écrite";
        QTest::newRow("parameter has no place in a file")
            << "54622D" << QStringList{"acquire", "--parametre", "R:ohm:100", "-o", "page.kvx"} << 2 << "--parametre va dans la page envoyée";
        QTest::newRow("comment has no place in a table")
            << "54622D" << QStringList{"acquire", "--commentaire", "filtre", "-o", "page.csv"} << 2 << "un tableur n'a pas de place";
        QTest::newRow("bode comment without Korvalis")
            << "GDS-1102" << QStringList{"bode", "--commentaire", "filtre"} << 2 << "--commentaire va dans la page envoyée";
    }
    // What the user typed for the page is written, or refused with why; never dropped without
    // a word, and a line break in it never makes a line of its own.
    void saisiesDeLaPage()
    {
        QFETCH(QString, modele);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        QTemporaryDir d;
        // Any `-o` name is moved into the temporary directory, so pages never land in the working
        // directory; the `bode` row has no `-o` and is left as is.
        const qsizetype o = args.indexOf(QStringLiteral("-o"));
        if (o >= 0)
            args[o + 1] = d.filePath(args[o + 1]);
        const TExecution r = execute({QStringLiteral("--model"), modele}, args);
        QCOMPARE(r.code, code);
        QVERIFY2(QString::fromUtf8(r.erreurs).contains(message), r.erreurs.constData());
        // A code of 0 appears only in the `kvx` row, which has `-o`, so `args[o + 1]` is valid
        // here.
        if (code == 0) {
            QFile f(args[o + 1]);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // The literal is split after the hex escape because a hex escape takes every hex digit
            // that follows; written as one piece, the `1` would become part of the escape.
            QVERIFY2(f.readAll().contains("\xA3" "1 PAGE COMMENT\r\nfiltre RC\r\n&"), "page comment");
        } else if (o >= 0) {
            // A refused page must not leave a file behind, even a partial one.
            QVERIFY(!QFileInfo::exists(args[o + 1]));
        }
    }
};

// Builds `main()` on a `QCoreApplication`, without a GUI, which is enough for `QProcess`-based
// tests.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
