/*
 * Builds the sweep dialog's form from a TReglagesBalayage and turns the form back into settings on
 * OK. The constructor makes the widgets and calls charge, which copies the settings into r_ and
 * into the fields. litValeurs starts from r_, so settings the dialog has no field for keep their
 * loaded values; it reads the frequencies through LitFrequenceSaisie and checks them with
 * VerifieRessourceGenerateur and FrequencesBalayage. accept stores into r_ and closes only when
 * that check passes; otherwise it shows the message and puts the focus on the field at fault.
 */
#include "generator/balayagedlg.h"

#include "link/parsenumber.h"
#include "measure/unites.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The combo box lists the dialects in this order. Each item also holds its dialect as data, so
// charge finds the loaded dialect by its data rather than by its position.
constexpr TDialecteGenerateur Dialectes[] = {TDialecteGenerateur::Auto,       TDialecteGenerateur::Scpi,
                                             TDialecteGenerateur::RigolDG,    TDialecteGenerateur::SiglentSDG,
                                             TDialecteGenerateur::Keysight33, TDialecteGenerateur::FeelTech};

QString nomAffiche(TDialecteGenerateur d)
{
    // Only the first letter is raised, so "automatique" shows as "Automatique" and "SCPI" stays as
    // it is. The isEmpty check keeps an empty name from being indexed.
    QString t = NomDialecte(d);
    if (!t.isEmpty())
        t[0] = t[0].toUpper();
    return t;
}

// With its prefix when four digits hold it ("10 kHz"), else every digit ("1234,5 Hz").
QString texteFrequence(double f)
{
    // The full digits are kept when rounding to four digits would change the value, as in the
    // comment's "1234,5 Hz" example. A value that four digits hold unchanged, such as 10000, takes
    // the prefixed form. A non-finite value always goes to FormatPrefixed.
    if (std::isfinite(f) && ArrondiDecimal(f, 4) != ArrondiDecimal(f, 9))
        return FormatGeneral(f, 9) + QStringLiteral(" Hz");
    return FormatPrefixed(f, QStringLiteral("Hz"));
}

} // namespace

TBalayageDlg::TBalayageDlg(const TReglagesBalayage &r, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BalayageDlg"));
    setWindowTitle(QStringLiteral("Balayage"));

    RessourceEdit = new QLineEdit(this);
    RessourceEdit->setObjectName(QStringLiteral("RessourceEdit"));
    RessourceEdit->setPlaceholderText(QStringLiteral("COM3, TCPIP0::192.168.1.20::5025::SOCKET, USB0::…::INSTR"));
    RessourceEdit->setToolTip(QStringLiteral("Voie série COMn (COMn:bauds), prise réseau TCPIP0::hôte::port::SOCKET "
                                             "ou appareil USBTMC USB0::…::INSTR"));
    // The field is made wide enough to show the whole placeholder, plus a small margin.
    RessourceEdit->setMinimumWidth(RessourceEdit->fontMetrics().horizontalAdvance(RessourceEdit->placeholderText()) + 16);
    DialecteCB = new QComboBox(this);
    DialecteCB->setObjectName(QStringLiteral("DialecteCB"));
    for (TDialecteGenerateur d : Dialectes)
        DialecteCB->addItem(nomAffiche(d), int(d));
    DialecteCB->setToolTip(QStringLiteral("Automatique : d'après la réponse du générateur à « *IDN? »"));

    // Both frequencies are free-text fields rather than spin boxes, so a prefix and a decimal
    // comma can be typed; LitFrequenceSaisie parses them on OK.
    auto frequence = [this](const char *nom) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(nom));
        e->setToolTip(QStringLiteral("En hertz, avec un préfixe si besoin : 100, 2,5k, 10 kHz"));
        return e;
    };
    DebutEdit = frequence("DebutEdit");
    FinEdit = frequence("FinEdit");
    ParDecadeSpin = new QSpinBox(this);
    ParDecadeSpin->setObjectName(QStringLiteral("ParDecadeSpin"));
    // The range is the same one FrequencesBalayage accepts for points per decade, so this field
    // alone cannot make it refuse.
    ParDecadeSpin->setRange(1, 1000);
    AttenteSpin = new QSpinBox(this);
    AttenteSpin->setObjectName(QStringLiteral("AttenteSpin"));
    // The range is zero to 600000 ms, which is ten minutes.
    AttenteSpin->setRange(0, 600000);
    AttenteSpin->setSingleStep(100);
    AttenteSpin->setSuffix(QStringLiteral(" ms"));
    AttenteSpin->setToolTip(QStringLiteral("Après chaque changement de fréquence : au moins trois périodes "
                                           "de la nouvelle fréquence"));

    auto *formulaire = new QFormLayout;
    formulaire->addRow(QStringLiteral("&Générateur :"), RessourceEdit);
    formulaire->addRow(QStringLiteral("&Dialecte :"), DialecteCB);
    formulaire->addRow(QStringLiteral("Fréquence de d&ébut :"), DebutEdit);
    formulaire->addRow(QStringLiteral("Fréquence de &fin :"), FinEdit);
    formulaire->addRow(QStringLiteral("&Points par décade :"), ParDecadeSpin);
    formulaire->addRow(QStringLiteral("&Attente de stabilisation :"), AttenteSpin);

    OKBtn = new QPushButton(QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    AnnulerBtn = new QPushButton(QStringLiteral("A&nnuler"), this);
    AnnulerBtn->setObjectName(QStringLiteral("AnnulerBtn"));
    auto *boutons = new QHBoxLayout;
    boutons->addStretch();
    boutons->addWidget(OKBtn);
    boutons->addWidget(AnnulerBtn);

    auto *racine = new QVBoxLayout(this);
    racine->addLayout(formulaire);
    racine->addLayout(boutons);

    // OK goes through the overridden accept, which may keep the dialog open. Annuler rejects at
    // once and leaves r_ as it was loaded.
    connect(OKBtn, &QPushButton::clicked, this, &TBalayageDlg::accept);
    connect(AnnulerBtn, &QPushButton::clicked, this, &QDialog::reject);
    charge(r);
}

void TBalayageDlg::charge(const TReglagesBalayage &r)
{
    r_ = r;
    RessourceEdit->setText(r.ressource);
    // findData gives -1 for a dialect not in the list; std::max then falls back to the first item,
    // Auto.
    DialecteCB->setCurrentIndex(std::max(0, DialecteCB->findData(int(r.dialecte))));
    DebutEdit->setText(texteFrequence(r.parametres.debut));
    FinEdit->setText(texteFrequence(r.parametres.fin));
    ParDecadeSpin->setValue(r.parametres.parDecade);
    AttenteSpin->setValue(r.parametres.attenteMinMs);
}

bool TBalayageDlg::litValeurs(TReglagesBalayage &r, QString &erreur) const
{
    // Starting from r_ keeps the settings the dialog shows no field for.
    r = r_;
    r.ressource = RessourceEdit->text().trimmed();
    r.dialecte = TDialecteGenerateur(DialecteCB->currentData().toInt());
    r.parametres.debut = LitFrequenceSaisie(DebutEdit->text());
    r.parametres.fin = LitFrequenceSaisie(FinEdit->text());
    // Points per decade: the sweep is logarithmic.
    r.parametres.logarithmique = true;
    r.parametres.parDecade = ParDecadeSpin->value();
    r.parametres.attenteMinMs = AttenteSpin->value();
    // The resource is checked first, so its message wins over a frequency error.
    erreur = VerifieRessourceGenerateur(r.ressource);
    if (!erreur.isEmpty())
        return false;
    // FrequencesBalayage fills erreur when it returns an empty list. Only whether the list is
    // empty matters here; the list itself is discarded.
    return !FrequencesBalayage(r.parametres, erreur).empty();
}

void TBalayageDlg::accept()
{
    TReglagesBalayage r;
    QString e;
    if (!litValeurs(r, e)) {
        Inform(e);
        // Which field failed is worked out again from r as litValeurs filled it. A bad resource is
        // blamed first. Next comes a start that is NaN, infinite or not above zero. Any other
        // failure goes to the end field, including equal ends and too many points.
        if (!VerifieRessourceGenerateur(r.ressource).isEmpty())
            RessourceEdit->setFocus();
        else if (!std::isfinite(r.parametres.debut) || !(r.parametres.debut > 0))
            DebutEdit->setFocus();
        else
            FinEdit->setFocus();
        return;
    }
    // r_ is replaced only after a successful read, so reglages keeps the earlier values after a
    // refused OK.
    r_ = r;
    QDialog::accept();
}
