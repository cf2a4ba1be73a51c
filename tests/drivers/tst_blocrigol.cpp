// The reader of one Rigol or Siglent waveform reply, fed with whole replies: what is stored
// as samples and whether the block is complete.
#include "drivers/blocrigol.h"

#include <QtTest>
#include <vector>

Q_DECLARE_METATYPE(TCollecteur::Dialecte)

class TstBlocRigol : public QObject {
    Q_OBJECT
private slots:
    void echantillons_data()
    {
        QTest::addColumn<TCollecteur::Dialecte>("dialecte");
        QTest::addColumn<QByteArray>("reponse");
        QTest::addColumn<QByteArray>("echantillons");
        QTest::addColumn<bool>("complet");
        const QByteArray donnees("0123456789ABCDEFGHIJ");
        QTest::newRow("rigol raw reply") << TCollecteur::Dialecte::Rigol << donnees << donnees << false;
        QTest::newRow("rigol block") << TCollecteur::Dialecte::Rigol << "#210" + donnees << donnees.left(10) << true;
        // A header whose count digits are not digits, or that ends inside them: a block that
        // cannot be read, never its header bytes taken as samples.
        QTest::newRow("rigol count digits not digits") << TCollecteur::Dialecte::Rigol << "#9AB0001200" + donnees
                                                       << QByteArray() << false;
        QTest::newRow("rigol cut inside its count") << TCollecteur::Dialecte::Rigol << QByteArray("#9000")
                                                    << QByteArray() << false;
        QTest::newRow("siglent count digits not digits") << TCollecteur::Dialecte::Siglent
                                                         << "DAT2,#9AB0001200" + donnees << QByteArray() << false;
    }
    void echantillons()
    {
        QFETCH(TCollecteur::Dialecte, dialecte);
        QFETCH(QByteArray, reponse);
        QFETCH(QByteArray, echantillons);
        std::vector<quint8> tampon(64);
        TCollecteur c(dialecte, tampon.data(), int(tampon.size()));
        c.ajoute(reponse.constData(), reponse.size());
        c.termine();
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(tampon.data()), c.stockes()), echantillons);
        QTEST(c.complet(), "complet");
    }
};

QTEST_GUILESS_MAIN(TstBlocRigol)
#include "tst_blocrigol.moc"
