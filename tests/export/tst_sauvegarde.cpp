// A save never costs the user a file: errors are reported, an earlier file stays intact.
#include "export/sauvegarde.h"
#include "export/windows1252.h"
#include "measure/unites.h"
#include "relecture.h"

#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

class TDialogueNote : public IDialogue {
public:
    bool confirm(const QString &m) override { messages << m; return false; }
    void inform(const QString &m) override { messages << m; }
    QStringList messages;
};

TEnregistrement enregistrement(int n)
{
    TEnregistrement e;
    e.nbreLus = n;
    e.temps = [](int i) { return FormatNumber(i * 1e-3); };
    e.voies.append({1, QStringLiteral("VA"), QStringLiteral("Tension"), [](int i) { return FormatNumber(i * 0.5); }});
    return e;
}

QByteArray contenu(const QString &chemin)
{
    QFile f(chemin);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

const QString ancien = QStringLiteral("fichier antérieur\r\n");

// An identification with the separator in it, and names, units and meanings typed with
// accents, a quote, a comma and characters Windows-1252 has not.
const QString identRigol = QStringLiteral("RIGOL TECHNOLOGIES,DS1104Z");

TEnregistrement enregistrementAccents(int n)
{
    TEnregistrement e = enregistrement(n);
    e.voies[0].nom = QStringLiteral("U\u03A9,\"1\"");
    e.voies[0].signif = QStringLiteral("tension d'entrée \u2192 filtre");
    e.voies.append({2, QStringLiteral("V\u2082"), QStringLiteral("sortie ; \u00E9t\u00E9"),
                    [](int i) { return FormatNumber(-i * 0.25); }});
    return e;
}

// The kind of node a path is (links followed): S_IFREG, S_IFDIR, S_IFCHR, S_IFIFO; 0 when absent.
mode_t genre(const QString &chemin)
{
    struct stat st {};
    return ::stat(QFile::encodeName(chemin).constData(), &st) == 0 ? (st.st_mode & S_IFMT) : 0;
}

QString tube(const QTemporaryDir &d)
{
    const QString nom = d.filePath(QStringLiteral("tube"));
    return ::mkfifo(QFile::encodeName(nom).constData(), 0600) == 0 ? nom : QString();
}

} // namespace

class TestSauvegarde : public QObject {
    Q_OBJECT
private slots:
    void init() { setDialogue(&note); note.messages.clear(); }
    void cleanup() { setDialogue(nullptr); }
    void remplaceAtomiquement();
    void dossierProtege();
    void disquePlein();
    void disquePleinPetitTexte();
    void nomsImpossibles_data();
    void nomsImpossibles();
    void caracteresRemplaces();
    void tablesEnUtf8_data();
    void tablesEnUtf8();
    void autreQuUnFichier_data();
    void autreQuUnFichier();
    void tubeLu();
    void extensionSansVoisin();
    void champsSurUneLigne();
private:
    TDialogueNote note;
};

void TestSauvegarde::remplaceAtomiquement()
{
    QTemporaryDir d;
    const QString nom = d.filePath(QStringLiteral("essai.KVX"));
    QVERIFY(EcritFichierTexte(nom, ancien).ok);
    QVERIFY(SauveEnregistrement(nom, TCheminSauvegarde::Oscillo, enregistrement(3), 1000, 0, 2, QStringLiteral("HP")));
    QVERIFY(contenu(nom).startsWith("QUINTARE KORVALIS WINDOWS 1.0\r\n"));
    QVERIFY(contenu(nom).endsWith("&3 VALEUR VAR\r\n0.00000E+0 0.00000E+0 \r\n1.00000E-3 5.00000E-1 \r\n2.00000E-3 1.00000E+0 \r\n"));
    QCOMPARE(QDir(d.path()).entryList(QDir::Files), QStringList{QStringLiteral("essai.KVX")});   // no temporary left
    QVERIFY(note.messages.isEmpty());
}

void TestSauvegarde::dossierProtege()
{
    QTemporaryDir d;
    const QString nom = d.filePath(QStringLiteral("essai.txt"));
    QVERIFY(EcritFichierTexte(nom, ancien).ok);
    QFile::setPermissions(d.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // root writes anywhere: check as an ordinary user for the length of the save
    const bool root = geteuid() == 0;
    if (root)
        setfsuid(65534);
    const bool ok = SauveEnregistrement(nom, TCheminSauvegarde::Oscillo, enregistrement(3), 1000, 0, 2, QStringLiteral("HP"));
    if (root)
        setfsuid(0);
    QFile::setPermissions(d.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!ok);
    QCOMPARE(note.messages.size(), 1);
    QVERIFY2(note.messages.at(0).startsWith(QStringLiteral("Erreur d'entrée/sortie")), qPrintable(note.messages.at(0)));
    QVERIFY(note.messages.at(0).contains(nom));
    QCOMPARE(contenu(nom), EnWindows1252(ancien));
}

void TestSauvegarde::disquePlein()
{
    // a file size limit makes every write past 4 KiB fail, as a full disk does
    QTemporaryDir d;
    const QString nom = d.filePath(QStringLiteral("grand.csv"));
    QVERIFY(EcritFichierTexte(nom, ancien).ok);
    rlimit avant {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &avant) == 0);
    rlimit petite = avant;
    petite.rlim_cur = 4096;
    auto *signalAvant = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &petite) == 0);
    const bool ok = SauveEnregistrement(nom, TCheminSauvegarde::Oscillo, enregistrement(5000), 1000, 0, 4999,
                                        QStringLiteral("HP"));
    setrlimit(RLIMIT_FSIZE, &avant);
    std::signal(SIGXFSZ, signalAvant);
    QVERIFY(!ok);
    QCOMPARE(note.messages.size(), 1);
    QVERIFY(note.messages.at(0).startsWith(QStringLiteral("Erreur d'entrée/sortie")));
    QCOMPARE(contenu(nom), EnWindows1252(ancien));
    QCOMPARE(QDir(d.path()).entryList(QDir::Files), QStringList{QStringLiteral("grand.csv")});
}

void TestSauvegarde::disquePleinPetitTexte()
{
    // A text shorter than the file's write buffer goes to the disk in one piece at the end:
    // when the disk takes only part of it, the save fails all the same.
    QTemporaryDir d;
    const QString nom = d.filePath(QStringLiteral("petit.txt"));
    QVERIFY(EcritFichierTexte(nom, ancien).ok);
    rlimit avant {};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &avant) == 0);
    rlimit petite = avant;
    petite.rlim_cur = 4096;
    auto *signalAvant = std::signal(SIGXFSZ, SIG_IGN);
    QVERIFY(setrlimit(RLIMIT_FSIZE, &petite) == 0);
    const TResultatSauvegarde r = EcritFichierTexte(nom, QString(6000, QLatin1Char('x')));
    setrlimit(RLIMIT_FSIZE, &avant);
    std::signal(SIGXFSZ, signalAvant);
    QVERIFY(!r.ok);
    QVERIFY(r.message.startsWith(QStringLiteral("Erreur d'entrée/sortie")));
    QCOMPARE(contenu(nom), EnWindows1252(ancien));
    QCOMPARE(QDir(d.path()).entryList(QDir::Files), QStringList{QStringLiteral("petit.txt")});
}

void TestSauvegarde::nomsImpossibles_data()
{
    QTest::addColumn<QString>("relatif");
    QTest::newRow("dossier absent") << "absent/essai.kvx";
    QTest::newRow("nom de dossier") << ".";
    QTest::newRow("vide") << "";
}

void TestSauvegarde::nomsImpossibles()
{
    QFETCH(QString, relatif);
    QTemporaryDir d;
    const QString nom = relatif.isEmpty() ? QString() : d.filePath(relatif);
    const TResultatSauvegarde r = EcritFichierTexte(nom, QStringLiteral("x"));
    QVERIFY(!r.ok);
    QVERIFY(r.message.startsWith(QStringLiteral("Erreur d'entrée/sortie")));
}

void TestSauvegarde::caracteresRemplaces()
{
    // The Korvalis data file stays Windows-1252, as Korvalis reads it.
    QTemporaryDir d;
    const QString nom = d.filePath(QStringLiteral("r.kvx"));
    TEnregistrement e = enregistrement(1);
    e.voies[0].signif = QStringLiteral("R \u03A9 \u2026 \u00A3");
    QVERIFY(SauveEnregistrement(nom, TCheminSauvegarde::Oscillo, e, 1000, 0, 0, QStringLiteral("HP")));
    QVERIFY(contenu(nom).contains("\xA3" "2 SIGNIF VAR\r\ntemps\r\nR ? \x85 \xA3\r\n"));
    QCOMPARE(note.messages.size(), 1);   // the replaced character is reported, not dropped silently
    QVERIFY(note.messages.at(0).startsWith(QStringLiteral("1 caractère")));
}

// Every table the program writes, read back as the system's tools read it: a strict UTF-8
// decoder, then Python's csv module (comma table quoted where a field holds a comma or a
// quote, tab table as it is).
void TestSauvegarde::tablesEnUtf8_data()
{
    QTest::addColumn<QString>("nom");
    QTest::addColumn<int>("ecrivain");   // 0 oscilloscope window, 1 Rigol save button, 2 Rigol save on closing,
                                         // 3 Bode sweep, 4 multimeter sweep
    QTest::addColumn<QChar>("separateur");
    QTest::addColumn<QString>("titre");
    QTest::newRow("oscilloscope txt") << "o.txt" << 0 << QChar('\t') << "Acquisition par " + identRigol;
    QTest::newRow("oscilloscope csv") << "o.csv" << 0 << QChar(',') << "Acquisition par " + identRigol;
    QTest::newRow("Rigol table txt") << "r.txt" << 1 << QChar('\t') << "Acquisition par " + identRigol;
    QTest::newRow("Rigol table CSV") << "r.CSV" << 1 << QChar(',') << "Acquisition par " + identRigol;
    QTest::newRow("Rigol closing, plain table") << "k.txt" << 2 << QChar('\t') << identRigol;
    QTest::newRow("sweep txt") << "b.txt" << 3 << QChar('\t') << "Acquisition par " + identRigol;
    QTest::newRow("sweep csv") << "b.csv" << 3 << QChar(',') << "Acquisition par " + identRigol;
    QTest::newRow("multimeter sweep csv") << "m.csv" << 4 << QChar(',') << "Acquisition par " + identRigol;
}

void TestSauvegarde::tablesEnUtf8()
{
    QFETCH(QString, nom);
    QFETCH(int, ecrivain);
    QFETCH(QChar, separateur);
    QFETCH(QString, titre);
    QLocale::setDefault(QLocale(QLocale::English));   // "." decimal point: "," between fields
    QTemporaryDir d;
    const QString chemin = d.filePath(nom);
    const TEnregistrement e = enregistrementAccents(3);
    QStringList noms{QStringLiteral("t"), e.voies[0].nom, e.voies[1].nom};
    switch (ecrivain) {
    case 0:
        QVERIFY(SauveEnregistrement(chemin, TCheminSauvegarde::Oscillo, e, 1000, 0, 2, identRigol));
        break;
    case 1:
        QVERIFY(SauveEnregistrement(chemin, TCheminSauvegarde::TableauRigol, e, 1, 0, 2, identRigol));
        break;
    case 2:
        QVERIFY(SauveEnregistrement(chemin, TCheminSauvegarde::KorvalisRigol, e, 1000, 0, 2, identRigol));
        break;
    case 4: {
        QList<TVoieGraphe> voies{{QStringLiteral("f"), QStringLiteral("Hz"), QStringLiteral("fréquence"), {100, 1000, 10000}, {}},
                                 {QStringLiteral("Ve"), QStringLiteral("V"), QStringLiteral("efficace, entrée"), {1, 1, 1}, {}},
                                 {QStringLiteral("\u03C6"), QStringLiteral("\u00B0"), QStringLiteral("phase(1,2)"), {-6, -45, -84}, {}}};
        const TPage page = PageTransfertMult(voies, 3, nullptr, TInfosPage{});
        noms = QStringList{QStringLiteral("f"), QStringLiteral("Ve"), QStringLiteral("\u03C6")};
        QVERIFY(EcritPage(chemin, page, FormeParExtension(chemin, TCheminSauvegarde::Oscillo), identRigol).ok);
        break;
    }
    default: {
        QList<TVoieGraphe> voies{{QStringLiteral("f"), QStringLiteral("Hz"), QStringLiteral("fréquence"), {100, 1000, 10000}, {}},
                                 {QStringLiteral("G"), QString(), QStringLiteral("gain"), {1, 0.7, 0.1}, {}},
                                 {QStringLiteral("\u2026"), QStringLiteral("\u00B0"), QStringLiteral("phase"), {-6, -45, -84}, {}}};
        const TPage page = PageTransfertBode(voies, 3, true, TInfosPage{});
        noms = QStringList{QStringLiteral("f"), QStringLiteral("G"), QStringLiteral("\u2026"), QStringLiteral("GdB")};
        const TForme forme = FormeParExtension(chemin, TCheminSauvegarde::Oscillo);
        QVERIFY(EcritPage(chemin, page, forme, identRigol).ok);
        break;
    }
    }
    QLocale::setDefault(QLocale::system());
    QVERIFY(note.messages.isEmpty());   // nothing replaced, nothing to report

    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString texte = utf8(contenu(chemin));
    QVERIFY2(!utf8.hasError(), "not UTF-8");
    QVERIFY(!texte.startsWith(QChar(0xFEFF)));   // no byte order mark in the first field

    QString erreur;
    const QList<QStringList> lignes = lignesPython(chemin, separateur, erreur);
    if (lignes.isEmpty() && erreur.isEmpty())
        QSKIP("python3 is not on this machine");
    QVERIFY2(erreur.isEmpty(), qPrintable(erreur));
    QCOMPARE(lignes.size(), 4 + 3);
    QCOMPARE(lignes.at(0), QStringList{titre});
    QCOMPARE(lignes.at(1), noms);
    for (int i = 4; i < lignes.size(); ++i) {
        QStringList rang = lignes.at(i);
        if (ecrivain == 2 && rang.last().isEmpty())
            rang.removeLast();   // the plain variant ends its rows with a tab
        QCOMPARE(rang.size(), noms.size());
        for (const QString &c : rang) {
            bool ok = false;
            c.toDouble(&ok);
            QVERIFY2(ok, qPrintable(c));
        }
    }
}

void TestSauvegarde::autreQuUnFichier_data()
{
    QTest::addColumn<QString>("quoi");
    QTest::addColumn<QString>("cause");
    QTest::newRow("pipe nobody reads") << "tube" << "aucun programme ne lit le tube";
    QTest::newRow("folder") << "dossier" << "est un dossier";
    QTest::newRow("full device") << "/dev/full" << "plus de place";
}

// Only a regular file is ever replaced: a folder is refused, a device or a pipe is written
// into (or refused) and stays what it was, and nothing is left beside it.
void TestSauvegarde::autreQuUnFichier()
{
    QFETCH(QString, quoi);
    QFETCH(QString, cause);
    QTemporaryDir d;
    QString nom;
    if (quoi == QLatin1String("tube"))
        nom = tube(d);
    else if (quoi == QLatin1String("dossier"))
        nom = d.filePath(QStringLiteral("dossier"));
    else
        nom = quoi;
    QVERIFY(!nom.isEmpty());
    if (quoi == QLatin1String("dossier"))
        QVERIFY(QDir(d.path()).mkdir(QStringLiteral("dossier")));
    const mode_t avant = genre(nom);
    QVERIFY(avant != 0 && avant != S_IFREG);
    const QStringList contenuAvant = QDir(d.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    const TResultatSauvegarde r = EcritFichierTexte(nom, QStringLiteral("page\r\n"));
    QVERIFY(!r.ok);
    QVERIFY2(r.message.startsWith(QStringLiteral("Erreur d'entrée/sortie")) && r.message.contains(cause), qPrintable(r.message));
    QVERIFY(r.message.contains(nom));
    QCOMPARE(genre(nom), avant);
    QCOMPARE(QDir(d.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), contenuAvant);
}

// A pipe that a program reads gets the page as it is, and stays a pipe.
void TestSauvegarde::tubeLu()
{
    QTemporaryDir d;
    const QString nom = tube(d);
    QVERIFY(!nom.isEmpty());
    const int lecteur = ::open(QFile::encodeName(nom).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(lecteur >= 0);
    const TResultatSauvegarde r = EcritFichierTexte(nom, QStringLiteral("£1 PAGE\r\n"));
    QByteArray lu(64, '\0');
    const ssize_t n = ::read(lecteur, lu.data(), size_t(lu.size()));
    ::close(lecteur);
    QVERIFY2(r.ok, qPrintable(r.message));
    QCOMPARE(lu.left(qsizetype(std::max<ssize_t>(n, 0))), QByteArray("\xA3" "1 PAGE\r\n"));
    QCOMPARE(genre(nom), mode_t(S_IFIFO));
    QCOMPARE(QDir(d.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList{QStringLiteral("tube")});
}

// The extension given to a name without one never makes a refused folder or a device into a
// sibling file ("dossier.KVX", "/dev/full.KVX").
void TestSauvegarde::extensionSansVoisin()
{
    QTemporaryDir d;
    QVERIFY(QDir(d.path()).mkdir(QStringLiteral("pages")));
    const QString dossier = d.filePath(QStringLiteral("pages"));
    const QString fifo = tube(d);
    QCOMPARE(AvecExtension(dossier, QStringLiteral(".KVX")), dossier);
    QCOMPARE(AvecExtension(fifo, QStringLiteral(".KVX")), fifo);
    QCOMPARE(AvecExtension(QStringLiteral("/dev/full"), QStringLiteral(".KVX")), QStringLiteral("/dev/full"));
    QCOMPARE(AvecExtension(d.filePath(QStringLiteral("nouveau")), QStringLiteral(".KVX")), d.filePath(QStringLiteral("nouveau.KVX")));
    QVERIFY(EcritFichierTexte(d.filePath(QStringLiteral("ancien")), ancien).ok);
    QCOMPARE(AvecExtension(d.filePath(QStringLiteral("ancien")), QStringLiteral(".TXT")), d.filePath(QStringLiteral("ancien.TXT")));
}

// A line break typed in a comment or a parameter (the command line, a pasted text) never
// makes a line of its own: the transfer text keeps its layout, the file its sections.
void TestSauvegarde::champsSurUneLigne()
{
    TPage p;
    p.ajouteColonne(QStringLiteral("t"), QStringLiteral("s"), QStringLiteral("temps"));
    p.lignes = {{QStringLiteral("0.00000E+0")}};
    p.commentairePage = QStringLiteral("page\r\nun");
    p.commentaireGeneral = QStringLiteral("filtre\r&1 LIGNE\n2\u2028fin");
    p.parametre = TParametre{QStringLiteral("R\n1"), QStringLiteral("ohm"), QStringLiteral("100")};
    const QStringList t = TexteTransfert(p, QStringLiteral("/ondivar")).split(QStringLiteral("\r\n"));
    QCOMPARE(t.mid(0, 3), (QStringList{QStringLiteral("/ondivar"), QStringLiteral("page un"),
                                       QStringLiteral("filtre &1 LIGNE 2 fin")}));
    QCOMPARE(t.mid(7), (QStringList{QString(), QStringLiteral("R 1"), QStringLiteral("ohm"), QStringLiteral("100"), QString()}));
    const QString kvx = TexteKvx(p, QStringLiteral("/ondivar"));
    QVERIFY2(kvx.contains(QStringLiteral("\u00A31 PAGE COMMENT\r\npage un\r\n&1 VALEUR VAR\r\n")), qPrintable(kvx));
}

QTEST_GUILESS_MAIN(TestSauvegarde)
#include "tst_sauvegarde.moc"
