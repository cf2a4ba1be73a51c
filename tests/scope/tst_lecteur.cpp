// The block readers on in-memory replies: framing, sample formats, the announced counts,
// the buffer's limit and the replies that cannot complete.
#include "measure/partage.h"
#include "scope/lecteurbloc.h"
#include "scope/voieosc.h"

#include <QtTest>
#include <cmath>

namespace {
// A reader that records what it asks its owner to show.
class Lecteur : public TLecteurBloc {
public:
    // Each call to nombreDePoints adds one line of the form "Nombre de points = N" to messages,
    // and comptesAnnonces compares that list directly. Each call to traceLecteur adds its line to
    // traces, and traceGDS2000 searches those lines.
    QStringList messages, traces;
    // This counts calls to enTeteLu. formats expects exactly one per reply, even when the header
    // arrives one byte at a time.
    int entetes = 0;
protected:
    void enTeteLu() override { ++entetes; }
    void nombreDePoints(qint64 n) override { messages << QStringLiteral("Nombre de points = ") + QString::number(n); }
    void traceLecteur(const QString &l) override { traces << l; }
};

// Each int is cut to a char, so 0xFF becomes the byte 0xFF. This lets the tests write binary
// replies, zero bytes included.
QByteArray octets(std::initializer_list<int> l)
{
    QByteArray b;
    for (int v : l)
        b.append(char(v));
    return b;
}

// This builds a definite-length block: '#', one digit giving how many length digits follow, the
// length, then the data. For example, 4 data bytes give "#14" followed by the data, and 100 bytes
// give "#3100".
QByteArray ieee(const QByteArray &data) { return "#" + QByteArray::number(QByteArray::number(data.size()).size()) + QByteArray::number(data.size()) + data; }

// Feeds the reply in pieces of `pas` bytes, each piece one notification.
void nourrit(TLecteurBloc &l, const QByteArray &r, int pas)
{
    // The last piece is whatever remains. For example, 10 bytes with pas 4 are fed as 4, 4 and 2.
    for (qsizetype i = 0; i < r.size(); i += pas)
        l.lit(r.constData() + i, std::min<qsizetype>(pas, r.size() - i));
}
} // namespace

// Registering TLecteur as a metatype is what lets it serve as a QTest column type for addColumn
// and QFETCH.
Q_DECLARE_METATYPE(TLecteur)

class TestLecteur : public QObject {
    Q_OBJECT
private slots:
    void formats_data();
    void formats();
    void comptesAnnonces_data();
    void comptesAnnonces();
    void blocsInutilisables_data();
    void blocsInutilisables();
    void limiteDuTampon_data();
    void limiteDuTampon();
    void periodeDeGDS();
    void periodeInutilisable_data();
    void periodeInutilisable();
    void traceGDS2000();
    void valeursPhysiques();
    void annoncesRefusees_data();
    void annoncesRefusees();
};

void TestLecteur::formats_data()
{
    QTest::addColumn<TLecteur>("lecteur");
    QTest::addColumn<QByteArray>("reponse");
    // nombre is the expected NbrePointsLu, premier is the first sample of channel 1, and zeros is
    // the expected NbreZero.
    QTest::addColumn<int>("nombre");
    QTest::addColumn<int>("premier");
    QTest::addColumn<int>("zeros");
    // These are the eight bytes that gds800 and fi replies carry between the length digits and the
    // samples. They are not counted in the block length: "#14" followed by these 8 bytes still
    // announces 4 data bytes.
    const QByteArray gdsTete = octets({0, 0, 0x80, 0x3F, 1, 0, 0, 0});
    // The two-byte samples arrive low byte first, so 0x34,0x12 gives 0x1234 = 4660. Four bytes
    // make 2 points, and the second point is 0, hence one zero.
    QTest::newRow("agilent low first") << TLecteur::agilent << ieee(octets({0x34, 0x12, 0, 0})) + "\r\n" << 2 << 4660 << 1;
    // The stray "\n\x05X" before '#' must be passed over. Samples are one byte each, so 3 bytes
    // give 3 points, one of which is 0.
    QTest::newRow("hewlett bytes") << TLecteur::hewlett << "\n\x05X" + ieee(octets({200, 0, 7})) + "\n" << 3 << 200 << 1;
    // The count 0012 equals the 8 bytes of "CH1 WORD" plus the 4 data bytes. Read low byte first
    // and signed, 0xFE,0xFF gives -2.
    QTest::newRow("sefram signed low first") << TLecteur::sefram << QByteArray("WV0012CH1 WORD") + octets({0xFE, 0xFF, 3, 0}) << 2 << -2 << 0;
    QByteArray g8 = "#14" + gdsTete + octets({0x12, 0x34, 0xFF, 0xFE});
    QTest::newRow("gds800 high first") << TLecteur::gds800 << g8 << 2 << 4660 << 0;
    QByteArray fi = "#14" + gdsTete + octets({0x34, 0x12, 0, 0});
    QTest::newRow("fi low first") << TLecteur::fi << fi << 2 << 4660 << 1;
    QTest::newRow("gds2000 signed high first") << TLecteur::gds2000 << QByteArray("Format,1.0B;Waveform Data;") + ieee(octets({0xFF, 0xFE, 0, 0})) << 2 << -2 << 0;
    // The reply has no '#' framing. A 4-byte little-endian count of 3 is followed by three
    // one-byte samples.
    QTest::newRow("rigol count little-endian") << TLecteur::rigol << octets({3, 0, 0, 0, 125, 0, 255}) << 3 << 125 << 0;
}

void TestLecteur::formats()
{
    QFETCH(TLecteur, lecteur);
    QFETCH(QByteArray, reponse);
    QFETCH(int, nombre);
    QFETCH(int, premier);
    QFETCH(int, zeros);
    // Whole reply in one notification, then one byte per notification: same result.
    for (int pas : {int(reponse.size()), 1}) {
        Lecteur l;
        // Asking for exactly the count the block holds avoids the count message that
        // comptesAnnonces checks.
        l.NbrePoints = nombre;
        // The second argument picks the channel that receives the samples: Voie[1] here, and
        // Voie[2] with arme(..., 2) below.
        l.arme(lecteur, 1);
        nourrit(l, reponse, pas);
        QVERIFY(l.AcqFaite);
        QCOMPARE(l.NbrePointsLu, nombre);
        QCOMPARE(l.Voie[1].Valeur[0], premier);
        QCOMPARE(l.NbreZero, zeros);
        QCOMPARE(l.entetes, 1);
    }
    // The reply is cut 3 bytes short and fed in 5-byte pieces to channel 2. Without its end, the
    // acquisition must stay unfinished.
    Lecteur l;
    l.arme(lecteur, 2);
    nourrit(l, reponse.left(reponse.size() - 3), 5);
    QVERIFY(!l.AcqFaite);
}

void TestLecteur::comptesAnnonces_data()
{
    QTest::addColumn<TLecteur>("lecteur");
    QTest::addColumn<int>("octetsDonnees");
    QTest::addColumn<int>("demandes");
    QTest::addColumn<int>("lus");
    // message tells whether nombreDePoints was called. The table shows this depends on the reader,
    // not only on a mismatch: fi and gds2000 stay silent.
    QTest::addColumn<bool>("message");
    QTest::newRow("agilent 4000 bytes, 2000 asked") << TLecteur::agilent << 4000 << 2000 << 2000 << false;
    // Two-byte samples make 4000 bytes into 2000 points, more than the 1000 asked for, and the
    // real count is reported.
    QTest::newRow("agilent 4000 bytes, 1000 asked") << TLecteur::agilent << 4000 << 1000 << 2000 << true;
    QTest::newRow("hewlett 1000, 2000 asked") << TLecteur::hewlett << 1000 << 2000 << 1000 << true;
    QTest::newRow("gds800 says it") << TLecteur::gds800 << 5000 << 12500 << 2500 << true;
    QTest::newRow("fi does not") << TLecteur::fi << 5000 << 12500 << 2500 << false;
    QTest::newRow("gds2000 does not") << TLecteur::gds2000 << 5000 << 500 << 2500 << false;
}

void TestLecteur::comptesAnnonces()
{
    QFETCH(TLecteur, lecteur);
    QFETCH(int, octetsDonnees);
    QFETCH(int, demandes);
    QFETCH(int, lus);
    QFETCH(bool, message);
    Lecteur l;
    l.NbrePoints = demandes;
    l.arme(lecteur, 1);
    QByteArray data(octetsDonnees, '\x01');
    // Agilent gets eight zero-padded length digits, "#8" followed by "00004000", to show that
    // leading zeros in the length are read.
    QByteArray r = lecteur == TLecteur::agilent ? "#8" + QByteArray::number(octetsDonnees).rightJustified(8, '0') + data : ieee(data);
    // This inserts the 8 header bytes after '#', the digit-count digit and the length digits. For
    // "#45000" the position is 0 + 2 + 4 = 6.
    if (lecteur == TLecteur::gds800 || lecteur == TLecteur::fi)
        r.insert(r.indexOf('#') + 2 + QByteArray::number(octetsDonnees).size(), QByteArray(8, '\0'));
    if (lecteur == TLecteur::agilent)
        QVERIFY(r.startsWith("#800004000"));
    // 333-byte pieces make the framing and the data straddle notifications.
    nourrit(l, r, 333);
    QVERIFY(l.AcqFaite);
    QCOMPARE(l.NbrePointsLu, lus);
    // For example, 2000 points give 2000/250 + 2 = 10, and 2500 give 12.
    QCOMPARE(l.DureeMax, lus / 250 + 2);
    QCOMPARE(l.messages, message ? QStringList{QStringLiteral("Nombre de points = ") + QString::number(lus)} : QStringList{});
}

void TestLecteur::blocsInutilisables_data()
{
    QTest::addColumn<TLecteur>("lecteur");
    QTest::addColumn<QByteArray>("reponse");
    QTest::newRow("#0 undefined length") << TLecteur::hewlett << QByteArray("#0") + QByteArray(100, 'a') + "\n";
    QTest::newRow("count digits not digits") << TLecteur::agilent << QByteArray("#4AB12") + QByteArray(100, 'a');
    QTest::newRow("non-digit after #") << TLecteur::hewlett << QByteArray("#x1234") + QByteArray(100, 'a');
    // A zero-length block must not complete, even when another block follows it.
    QTest::newRow("empty block") << TLecteur::hewlett << QByteArray("#10\r\n#12ab");
    QTest::newRow("sefram count not decimal") << TLecteur::sefram << QByteArray("WV12A4CH1 WORD") + QByteArray(100, 'a');
    QTest::newRow("sefram too small") << TLecteur::sefram << QByteArray("WV0006CH1 WORD") + QByteArray(100, 'a');
    QTest::newRow("rigol zero count") << TLecteur::rigol << octets({0, 0, 0, 0, 9, 9});
    // Four 0xFF bytes are a count of -1 when read as a signed 32-bit value.
    QTest::newRow("rigol negative count") << TLecteur::rigol << octets({0xFF, 0xFF, 0xFF, 0xFF, 9, 9});
}

void TestLecteur::blocsInutilisables()
{
    QFETCH(TLecteur, lecteur);
    QFETCH(QByteArray, reponse);
    Lecteur l;
    l.arme(lecteur, 1);
    nourrit(l, reponse, 7);
    QVERIFY(!l.AcqFaite);
    // A refused header must leave no sample counted.
    QCOMPARE(l.echantillonsRecus(), 0);
}

void TestLecteur::limiteDuTampon_data()
{
    QTest::addColumn<TLecteur>("lecteur");
    QTest::addColumn<int>("echantillons");
    QTest::addColumn<int>("gardes");
    // gds2000 keeps only 32768 of its 50000 two-byte samples, while the other readers fill the
    // channel up to TailleVoie.
    QTest::newRow("gds2000 100000 bytes") << TLecteur::gds2000 << 50000 << 32768;
    QTest::newRow("hewlett 80000 bytes") << TLecteur::hewlett << 80000 << TailleVoie;
    QTest::newRow("agilent 40000 samples") << TLecteur::agilent << 40000 << TailleVoie;
    QTest::newRow("rigol 40000") << TLecteur::rigol << 40000 << TailleVoie;
}

void TestLecteur::limiteDuTampon()
{
    QFETCH(TLecteur, lecteur);
    QFETCH(int, echantillons);
    QFETCH(int, gardes);
    Lecteur l;
    l.arme(lecteur, 2);
    // hewlett and rigol send one byte per sample, the others two.
    const int largeur = lecteur == TLecteur::hewlett || lecteur == TLecteur::rigol ? 1 : 2;
    QByteArray data(qsizetype(echantillons) * largeur, '\x02');
    QByteArray r;
    if (lecteur == TLecteur::rigol) {
        const quint32 n = quint32(echantillons);
        // The count goes little-endian: 40000 = 0x9C40 gives the bytes 0x40, 0x9C, 0, 0.
        r = octets({int(n & 0xff), int((n >> 8) & 0xff), int((n >> 16) & 0xff), int(n >> 24)}) + data;
    } else {
        r = ieee(data);
    }
    // The vector never grows: a write past its end would show under the sanitizers.
    nourrit(l, r, 4096);
    QVERIFY(l.AcqFaite);
    QCOMPARE(l.NbrePointsLu, gardes);
    // echantillonsRecus counts every sample that arrived, including those past the kept ones.
    QCOMPARE(l.echantillonsRecus(), echantillons);
    QCOMPARE(int(l.Voie[2].Valeur.size()), TailleVoie);
    // The last kept sample is 2 for one-byte samples and 0x0202 = 514 for two-byte ones, whatever
    // the byte order.
    QCOMPARE(l.Voie[2].Valeur[size_t(gardes - 1)], largeur == 1 ? 2 : (lecteur == TLecteur::agilent ? 0x0202 : 0x0202));
}

void TestLecteur::periodeDeGDS()
{
    // The float of the GDS800/1000 block, the "Sampling Period" field of the GDS2000 header.
    Lecteur a;
    // The increment is preset so that the comparison shows it was replaced by the value read from
    // the block.
    a.Voie[0].increment = 5e-6;
    a.arme(TLecteur::gds800, 1);
    // The block announces 2 data bytes, one 16-bit sample, and the 8 header bytes come before
    // them.
    const QByteArray ra = "#12" + octets({0x00, 0x00, 0x80, 0x3F}) + QByteArray(4, '\0') + octets({0, 1});
    a.lit(ra.constData(), ra.size());
    QVERIFY(a.AcqFaite);
    QCOMPARE(a.Voie[0].increment, 1.0);

    struct Cas { QByteArray entete; double attendu; };
    const Cas cas[] = {
        {"Format,1.0B;Memory Length,1;Sampling Period,2.000e-06;Waveform Data;", 2e-6},
        {"Format,1.0B;Memory Length,1;Waveform Data;", 7e-3},        // field absent: value before
        {"Sampling Period,abc;", 7e-3},                              // not a number: value before
        {"\x01\x02noise;Sampling Period,5e-9", 5e-9},                // control bytes are dropped
    };
    for (const Cas &c : cas) {
        Lecteur l;
        l.Voie[0].increment = 7e-3;
        l.arme(TLecteur::gds2000, 1);
        const QByteArray r = c.entete + ieee(octets({0, 1}));
        l.lit(r.constData(), r.size());
        QVERIFY(l.AcqFaite);
        QCOMPARE(l.Voie[0].increment, c.attendu);
    }
    // Rigol: 12 divisions of the time base over the N samples.
    baseDeTemps = 1e-3;
    Lecteur r;
    r.arme(TLecteur::rigol, 1);
    // Bytes 0, 4, 0, 0 are a little-endian count of 1024, so the increment is 12 × 1e-3 / 1024. No
    // samples are needed for it.
    r.lit(octets({0, 4, 0, 0}).constData(), 4);
    QCOMPARE(r.Voie[0].increment, 12e-3 / 1024);
}

// A period that is no positive number would make every time of the record NaN or
// backwards: the time-base value read before the transfer stays.
void TestLecteur::periodeInutilisable_data()
{
    QTest::addColumn<TLecteur>("lecteur");
    QTest::addColumn<QByteArray>("reponse");
    const QByteArray donnees = QByteArray(4, '\0') + octets({0, 1});
    // Each row keeps the length digits "#12" and the two data bytes, and changes only the float in
    // the header.
    QTest::newRow("gds800 NaN") << TLecteur::gds800 << "#12" + octets({0x00, 0x00, 0xC0, 0x7F}) + donnees;
    QTest::newRow("gds800 infinity") << TLecteur::gds800 << "#12" + octets({0x00, 0x00, 0x80, 0x7F}) + donnees;
    QTest::newRow("gds800 zero") << TLecteur::gds800 << "#12" + octets({0, 0, 0, 0}) + donnees;
    QTest::newRow("fi negative") << TLecteur::fi << "#12" + octets({0x00, 0x00, 0x80, 0xBF}) + donnees;
    QTest::newRow("gds2000 negative") << TLecteur::gds2000 << "Sampling Period,-2e-6;" + ieee(octets({0, 1}));
    QTest::newRow("gds2000 zero") << TLecteur::gds2000 << "Sampling Period,0;" + ieee(octets({0, 1}));
    QTest::newRow("gds2000 INF") << TLecteur::gds2000 << "Sampling Period,INF;" + ieee(octets({0, 1}));
}
void TestLecteur::periodeInutilisable()
{
    QFETCH(TLecteur, lecteur);
    QFETCH(QByteArray, reponse);
    Lecteur l;
    // This increment must survive every row unchanged.
    l.Voie[0].increment = 5e-6;
    l.arme(lecteur, 1);
    l.lit(reponse.constData(), reponse.size());
    QVERIFY(l.AcqFaite);
    QCOMPARE(l.Voie[0].increment, 5e-6);
}

void TestLecteur::traceGDS2000()
{
    Lecteur l;
    // Only with avecTrace set does the reader emit the trace lines examined below.
    l.avecTrace = true;
    l.arme(TLecteur::gds2000, 1);
    QByteArray data;
    // Each sample is k written high byte first, so the sample at index k has the value k. That is
    // what makes the traced values read as indices.
    for (int k = 0; k < 2500; ++k)
        data += octets({(k >> 8) & 0xff, k & 0xff});
    const QByteArray r = "Sampling Period,1e-6;Source,CH1;" + ieee(data);
    // 38 bytes precede the data: 32 of text and 6 of "#45000". The 1000-byte pieces therefore end
    // after 481, 981 and 1481 samples, and only the third crosses 1000.
    nourrit(l, r, 1000);
    const QStringList lignes = l.traces.filter(QRegularExpression("^(1000|2000)\t"));
    QCOMPARE(lignes.size(), 2);
    // The first notification past 1000 samples ends at sample 1481 (bytes 1000 to 2999).
    QCOMPARE(lignes[0], QStringLiteral("1000\t1476\t1477\t1478\t1479\t1480"));
    QVERIFY(lignes[1].startsWith("2000\t"));
    // Nbre is the data byte count, 2500 samples of 2 bytes each.
    QVERIFY(l.traces.contains(QStringLiteral("Nbre=5000")));
    // The traced line gives the header field as received, followed by the number parsed from it.
    QVERIFY(l.traces.contains(QStringLiteral("Sampling Period,1e-6=1e-06")));
}

void TestLecteur::valeursPhysiques()
{
    TvoieOsc v(1);
    QCOMPARE(v.increment, 0.04);
    QCOMPARE(TvoieOsc(0).increment, 1e-6);
    v.Valeur[3] = 200;
    v.reference = 128;
    v.increment = 0.5;
    v.origine = -1;
    // (200 − 128) × 0.5 + (−1) = 35.
    QCOMPARE(v.valeurR(3), 35.0);
    // The value is written in scientific notation with five decimals.
    QCOMPARE(v.strValeurR(3), QStringLiteral("3.50000E+1"));
    QCOMPARE(v.strValeurInt(3), QStringLiteral("200"));
    // The integer subtraction cannot overflow, whatever reference an instrument reports.
    v.Valeur[0] = 65535;
    v.reference = std::numeric_limits<qint32>::min();
    v.increment = 1;
    v.origine = 0;
    // 65535 − (−2147483648) exceeds the qint32 range, so the expected sum only holds if the
    // subtraction is done wider.
    QCOMPARE(v.valeurR(0), 65535.0 + 2147483648.0);
    // Indices past the buffer read nothing: peak views of slot 16384, index 40000.
    QCOMPARE(v.StrValeurMax(16384), QStringLiteral("NaN"));
    QCOMPARE(v.strValeurR(40000), QStringLiteral("NaN"));
    QCOMPARE(v.strValeurR(-1), QStringLiteral("NaN"));   // 65535 as a 16-bit index
    QVERIFY(std::isnan(v.valeurR(TailleVoie)));
    // The time channel of a reader counts 0..32768.
    Lecteur l;
    QVERIFY(l.Voie[0].Activee);
    // The time channel holds its own index, so it reaches at least 32769 entries.
    QCOMPARE(l.Voie[0].Valeur[32768], 32768);
}

// Runs the tests without a GUI application.
QTEST_GUILESS_MAIN(TestLecteur)
#include "tst_lecteur.moc"

// The count a block announces must be the one asked for and within the instrument's memory;
// its data must end where the count says. Each fault is named, the block never completes.
void TestLecteur::annoncesRefusees_data()
{
    QTest::addColumn<TLecteur>("lecteur");
    // exigee sets annonceExigee and max sets annonceMax. Rows with 0 for either expect no fault
    // from that check.
    QTest::addColumn<int>("exigee");
    QTest::addColumn<int>("max");
    QTest::addColumn<QByteArray>("reponse");
    QTest::addColumn<bool>("complet");
    QTest::addColumn<QString>("defaut");
    const QByteArray cent(100, '\x05');
    QTest::newRow("as asked, line end after") << TLecteur::hewlett << 100 << 0 << ieee(cent) + "\r\n" << true << QString();
    QTest::newRow("other count than asked") << TLecteur::hewlett << 50 << 0 << ieee(cent) << false << "100 points annoncés pour 50 demandés";
    // 100 data bytes are 50 two-byte points, more than the 40 allowed.
    QTest::newRow("beyond the memory") << TLecteur::fi << 0 << 40 << "#3100" + QByteArray(8, 0) + cent << false
                                       << "50 points annoncés, plus que les 40 que l'oscilloscope peut enregistrer";
    // "abcd" read as a little-endian count gives the huge number in the message.
    QTest::newRow("rigol stray count") << TLecteur::rigol << 0 << 16384 << octets({'a', 'b', 'c', 'd'}) + cent << false
                                       << "1684234849 points annoncés, plus que les 16384 que l'oscilloscope peut enregistrer";
    // "#290" announces 90 bytes, 45 two-byte points. The 100 bytes that follow complete the block
    // and also raise a fault.
    QTest::newRow("data beyond the count") << TLecteur::agilent << 0 << 0 << "#290" + cent << true << "bloc plus long que les 45 points annoncés";
    QTest::newRow("rigol data beyond the count") << TLecteur::rigol << 0 << 16384 << octets({90, 0, 0, 0}) + cent << true
                                                 << "bloc plus long que les 90 points annoncés";
    // Bytes after the line end that closes the block raise no fault.
    QTest::newRow("data after the line end belong to no block") << TLecteur::hewlett << 0 << 0 << ieee(cent) + "\nXYZ" << true << QString();
    QTest::newRow("#0") << TLecteur::hewlett << 0 << 0 << "#0" + cent << false << "bloc de longueur non définie (#0)";
    QTest::newRow("count digits") << TLecteur::hewlett << 0 << 0 << "#41x00" + cent << false << "longueur de bloc illisible (« #41x »)";
    // The control byte \x01 appears as '.' in the quoted header.
    QTest::newRow("sefram header") << TLecteur::sefram << 0 << 0 << QByteArray("WV1\x01" "A4CH1 WORD") + cent << false
                                   << "en-tête de bloc illisible (« WV1.A4CH1 WORD »)";
}

void TestLecteur::annoncesRefusees()
{
    QFETCH(TLecteur, lecteur);
    QFETCH(int, exigee);
    QFETCH(int, max);
    QFETCH(QByteArray, reponse);
    QFETCH(bool, complet);
    QFETCH(QString, defaut);
    Lecteur l;
    // The limits are set before arme, and the re-arm below must keep them.
    l.annonceExigee = exigee;
    l.annonceMax = max;
    l.arme(lecteur, 1);
    // 9-byte pieces split the length digits and the counts across notifications.
    nourrit(l, reponse, 9);
    QCOMPARE(l.AcqFaite, complet);
    QCOMPARE(l.defaut(), defaut);
    // Arming again keeps the limits and forgets the fault.
    l.arme(lecteur, 1);
    QVERIFY(l.defaut().isEmpty());
    QCOMPARE(l.annonceExigee, qint64(exigee));
}
