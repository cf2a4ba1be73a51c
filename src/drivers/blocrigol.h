#pragma once
// The reader of one waveform reply of the Rigol and Siglent instruments, fed with the
// reply's bytes as they come.
#include <QByteArray>
#include <QtGlobal>
#include <utility>

// Collects the bytes of one waveform reply into a channel buffer.
// Rigol replies: "#", a digit d from 1 to 9 and d digits announce the count of bytes that
// follow. A reply whose first byte is not "#", or "#" followed by a byte that is no digit,
// is a raw record (older DS1000E firmware): a raw sample may be the code of "#". "#" and a
// digit start a header for good: count digits that are not digits make it unreadable.
// Siglent replies: everything before the first "#" (the command header, at most
// PrefixeMax bytes) is skipped, the header is required, and the announced bytes follow.
// After the announced bytes only line ends may come: any other byte is counted as surplus.
// An announced count above annonceMax (what the instrument can hold) is refused at once.
// In all cases at most `capacite` bytes are stored; the others are counted and dropped.
class TCollecteur {
public:
    enum class Dialecte { Rigol, Siglent };
    // Longest command header a Siglent puts before its block ("C1:WF DAT2,").
    static constexpr int PrefixeMax = 64;

    TCollecteur(Dialecte d, quint8 *dest, int capacite, qint64 annonceMax = 999999999)
        : d_(d), dest_(dest), capacite_(capacite), annonceMax_(annonceMax)
    {
    }

    void ajoute(const char *p, qsizetype n)
    {
        for (qsizetype k = 0; k < n; ++k)
            octet(quint8(p[k]));
    }
    // The announced block has come whole (line ends or surplus may still follow).
    bool complet() const { return etat_ == Etat::Fin; }
    // Nothing more can make the reply good: header unreadable or count refused.
    bool refuse() const { return etat_ == Etat::Invalide; }
    // End of the reply: a Rigol "#" alone is a raw sample after all; a header begun and
    // not finished leaves the reply without its count (announced nothing, stored nothing).
    void termine()
    {
        if (d_ == Dialecte::Rigol && etat_ == Etat::Chiffre) {
            etat_ = Etat::Brut;
            stocke(quint8('#'));
        }
    }

    int stockes() const { return stockes_; }
    // Bytes of the record (announced data or raw samples), stored or not.
    qint64 recus() const { return recus_; }
    bool avecEntete() const { return annonce_ >= 0; }
    qint64 annonce() const { return annonce_; }
    // A header began and could not be read; entete() gives its bytes as they came.
    bool enteteInvalide() const { return etat_ == Etat::Invalide && !annonceRefusee_; }
    // The announced count is beyond annonceMax.
    bool annonceRefusee() const { return annonceRefusee_; }
    // Still waiting for the header (a Siglent reply that has not shown it yet).
    bool enteteAttendu() const { return annonce_ < 0 && etat_ != Etat::Brut; }
    const QByteArray &entete() const { return entete_; }
    // The reply ended in the middle of its header.
    bool enteteCoupe() const
    {
        return etat_ == Etat::Chiffres || (etat_ == Etat::Chiffre && d_ == Dialecte::Siglent);
    }
    // Bytes after the announced block other than line ends.
    qint64 surplus() const { return surplus_; }
    // Bytes after the announced block, line ends included.
    qint64 apres() const { return apres_; }

private:
    enum class Etat { Debut, Chiffre, Chiffres, Donnees, Brut, Fin, Invalide };

    void stocke(quint8 b)
    {
        if (stockes_ < capacite_)
            dest_[stockes_++] = b;
        ++recus_;
    }

    void invalide()
    {
        etat_ = Etat::Invalide;
    }

    void octet(quint8 b)
    {
        switch (etat_) {
        case Etat::Debut:
            if (b == '#') {
                entete_ = "#";
                etat_ = Etat::Chiffre;
            } else if (d_ == Dialecte::Rigol) {
                etat_ = Etat::Brut;
                stocke(b);
            } else if (++prefixe_ > PrefixeMax) {
                invalide();   // no block in sight: noise
            }
            break;
        case Etat::Chiffre:
            if (b >= '1' && b <= '9') {
                entete_ += char(b);
                chiffres_ = b - '0';
                compte_.clear();
                etat_ = Etat::Chiffres;
            } else if (d_ == Dialecte::Rigol && !(b >= '0' && b <= '9')) {
                // "#" then no digit: a raw record whose first sample has the code of "#".
                etat_ = Etat::Brut;
                stocke(quint8('#'));
                stocke(b);
            } else {
                entete_ += char(b);
                invalide();
            }
            break;
        case Etat::Chiffres:
            entete_ += char(b);
            if (b >= '0' && b <= '9') {
                compte_ += char(b);
                if (compte_.size() == chiffres_) {
                    annonce_ = compte_.toLongLong();
                    if (annonce_ > annonceMax_) {
                        annonceRefusee_ = true;
                        invalide();
                    } else {
                        etat_ = annonce_ > 0 ? Etat::Donnees : Etat::Fin;
                    }
                }
            } else {
                invalide();
            }
            break;
        case Etat::Donnees:
            stocke(b);
            if (recus_ >= annonce_)
                etat_ = Etat::Fin;
            break;
        case Etat::Brut:
            stocke(b);
            break;
        case Etat::Fin:
            ++apres_;
            if (b != '\n' && b != '\r')
                ++surplus_;
            break;
        case Etat::Invalide:
            break;
        }
    }

    Dialecte d_;
    quint8 *dest_;
    int capacite_;
    qint64 annonceMax_;
    Etat etat_ = Etat::Debut;
    QByteArray entete_;   // the header's bytes as they came
    QByteArray compte_;
    int chiffres_ = 0;
    int prefixe_ = 0;
    qint64 annonce_ = -1;
    bool annonceRefusee_ = false;
    int stockes_ = 0;
    qint64 recus_ = 0;
    qint64 apres_ = 0;
    qint64 surplus_ = 0;
};
