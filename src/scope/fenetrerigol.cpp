/*
 * A Qt window that reads a record from the oscilloscope held by the instrument session, draws its
 * two channels, and sends the record to Korvalis or writes it to a file. The read button or the
 * space key calls LitRigol synchronously, with a view that shows messages and ticks each channel's
 * "OK" box. The result sets AcqFaite, AcqAsauver and NbrePointsLu, which in turn enable sending
 * and saving and size the curves and records. A close asked for during a read waits until LitRigol
 * returns. Otherwise closing may offer a save, releases the instrument and stores the channel
 * names in settings.
 */
#include "scope/fenetrerigol.h"

#include "drivers/rigol.h"
#include "export/formedde.h"
#include "export/sauvegarde.h"
#include "instrument/session.h"
#include "link/echange.h"
#include "link/registre.h"
#include "link/ticktimer.h"
#include "link/types.h"
#include "measure/dialoguefichier.h"
#include "measure/unites.h"
#include "scope/zonecourbes.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The read shown in the window: message boxes and the "OK" boxes.
class TVueFenetreRigol : public IVueLectureRigol {
public:
    // Holds the two channel boxes through QPointer, so a box destroyed during the read becomes
    // null and is skipped rather than touched.
    TVueFenetreRigol(QCheckBox *a, QCheckBox *b) : a_(a), b_(b) {}
    void message(const QString &texte) override { Inform(texte); }
    // Ticks each channel's box to show whether the read found that channel active.
    void voiesActives(bool actif1, bool actif2) override
    {
        if (a_)
            a_->setChecked(actif1);
        if (b_)
            b_->setChecked(actif2);
    }

private:
    QPointer<QCheckBox> a_, b_;
};

} // namespace

// Builds a toolbar button with a 25-pixel standard icon above its text; the parent owns it and
// supplies the style the icon comes from.
static QToolButton *bouton(QWidget *parent, const QString &texte, QStyle::StandardPixmap image)
{
    auto *b = new QToolButton(parent);
    b->setText(texte);
    b->setIcon(parent->style()->standardIcon(image));
    b->setIconSize(QSize(25, 25));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    return b;
}

TOscilloRigolForm::TOscilloRigolForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // Only minimize and close are offered, so the window has no maximize button.
    setWindowFlags(Qt::Window | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The order gives the filter index that SaveBtnClick passes to NomTableauRigol: 0 Korvalis, 1
    // ASCII, 2 CSV.
    filtres_ = {QStringLiteral("Korvalis (*.kvx)"), QStringLiteral("Tableur ASCII (*.txt)"),
                QStringLiteral("Tableur CSV (*.csv)")};

    auto *barre = new QHBoxLayout;
    LireBtn = bouton(this, QStringLiteral("Lire l'oscillo"), QStyle::SP_MediaPlay);
    StopBtn = bouton(this, QStringLiteral("Stop"), QStyle::SP_MediaStop);
    KorvalisBtn = bouton(this, QStringLiteral("Korvalis"), QStyle::SP_ArrowRight);
    SaveBtn = bouton(this, QStringLiteral("Enregistrer"), QStyle::SP_DialogSaveButton);
    KorvalisAddBtn = bouton(this, QStringLiteral("Nouvelle page"), QStyle::SP_FileDialogNewFolder);
    ExitBtn = bouton(this, QStringLiteral("Quitter"), QStyle::SP_DialogCloseButton);
    for (QToolButton *b : {LireBtn, StopBtn, KorvalisBtn, SaveBtn, KorvalisAddBtn, ExitBtn})
        barre->addWidget(b);
    barre->addStretch();
    // Nouvelle page stays off until a send to Korvalis has opened a new file to add to; Stop is
    // also turned off by every call to activeBoutons.
    KorvalisAddBtn->setEnabled(false);
    StopBtn->setEnabled(false);

    // Builds one channel's group and writes the new edits and box back through the reference
    // arguments, so the caller's members get set; the filter on both edits lets eventFilter catch
    // the space key typed in them.
    auto groupeVoie = [this](const QString &titre, QLineEdit *&nom, QLineEdit *&signif, QCheckBox *&actif) {
        auto *g = new QGroupBox(titre, this);
        auto *l = new QGridLayout(g);
        nom = new QLineEdit(g);
        signif = new QLineEdit(g);
        actif = new QCheckBox(QStringLiteral("OK"), g);
        actif->setEnabled(false);   // shows what the last read found; never read back
        l->addWidget(new QLabel(QStringLiteral("Nom"), g), 0, 0);
        l->addWidget(nom, 0, 1);
        l->addWidget(actif, 0, 2);
        l->addWidget(new QLabel(QStringLiteral("Signification"), g), 1, 0);
        l->addWidget(signif, 1, 1, 1, 2);
        nom->installEventFilter(this);
        signif->installEventFilter(this);
        return g;
    };
    auto *voies = new QHBoxLayout;
    voies->addWidget(groupeVoie(QStringLiteral("CH1"), EditNomA, EditCommA, activeA));
    voies->addWidget(groupeVoie(QStringLiteral("CH2"), EditNomB, EditCommB, activeB));

    auto *options = new QGroupBox(QStringLiteral("Options"), this);
    auto *lo = new QVBoxLayout(options);
    auto *nombre = new QGroupBox(QStringLiteral("Nombre de points"), options);
    auto *ln = new QHBoxLayout(nombre);   // five columns
    NbreRG = new QButtonGroup(this);
    // The button id is the index into NombresRigol, so idClicked can select the point count
    // directly.
    for (int i = 0; i < 5; ++i) {
        auto *r = new QRadioButton(QString::number(NombresRigol[size_t(i)]), nombre);
        NbreRG->addButton(r, i);
        ln->addWidget(r);
    }
    lo->addWidget(nombre);
    // The id is bounded to 0..4 before indexing, matching the five buttons built above.
    connect(NbreRG, &QButtonGroup::idClicked, this, [this](int i) { NbrePoints = NombresRigol[size_t(qBound(0, i, 4))]; });

    PanelCommande = new QLabel(this);
    auto *principal = new QVBoxLayout(this);
    principal->addLayout(barre);
    principal->addLayout(voies);
    principal->addWidget(options);
    ZoneCourbes = new TZoneCourbes(this);
    // Stretch factor 1 gives the curves all the extra height when the window grows.
    principal->addWidget(ZoneCourbes, 1);
    principal->addWidget(PanelCommande);

    connect(LireBtn, &QToolButton::clicked, this, &TOscilloRigolForm::LireBtnClick);
    connect(KorvalisBtn, &QToolButton::clicked, this, &TOscilloRigolForm::KorvalisBtnClick);
    connect(KorvalisAddBtn, &QToolButton::clicked, this, &TOscilloRigolForm::KorvalisAddBtnClick);
    connect(SaveBtn, &QToolButton::clicked, this, &TOscilloRigolForm::SaveBtnClick);
    connect(ExitBtn, &QToolButton::clicked, this, &QWidget::close);

    // Shared by the save button and the save on closing; an empty name makes both callers stop,
    // and the chosen filter index comes back through filtre.
    demandeNom = [this](const QStringList &filtres, int &filtre) {
        const TFichierChoisi c = DemandeFichier(this, QStringLiteral("Sauvegarde données"), TSensFichier::enregistrer, filtres);
        filtre = c.filtre;   // no default suffix: the extension rule is ours
        return c.nom;
    };

    // Creation
    if (TSessionInstrument *session = SessionInstrument())
        session->VoieSerie.TriggerLength = 1;
    // Reads the names saved by closeEvent, falling back to VA/VB and Tension when nothing has been
    // stored yet.
    auto s = OuvreRegistre();
    EditNomA->setText(s->value(QStringLiteral("V1/Nom"), QStringLiteral("VA")).toString());
    EditCommA->setText(s->value(QStringLiteral("V1/Signif"), QStringLiteral("Tension")).toString());
    EditNomB->setText(s->value(QStringLiteral("V2/Nom"), QStringLiteral("VB")).toString());
    EditCommB->setText(s->value(QStringLiteral("V2/Signif"), QStringLiteral("Tension")).toString());
    activeBoutons(true);

    // Sized by the font, the curves below the controls, within the screen.
    QSize taille = sizeHint().expandedTo(QSize(720, 600));
    // With a 1920x1080 available area the size is bounded to 1904x1040, then raised again to the
    // minimum size hint so the controls are never squeezed below it.
    if (QScreen *ecran = parent ? parent->screen() : QGuiApplication::primaryScreen())
        taille = taille.boundedTo(ecran->availableGeometry().size() - QSize(16, 40)).expandedTo(minimumSizeHint());
    resize(taille);
}

TOscilloRigolForm::~TOscilloRigolForm() = default;

// Turns a channel's readings into integer codes: (reading − origin) / |increment|. With increment
// 0.04, origin 0.2 and a reading of 1.0 this gives 20. n is clamped to 0..NbreMaxOctets+1, so a
// negative count gives an empty vector.
std::vector<qint32> EchantillonsRigol(const TRigol &rigol, int voie, int n)
{
    n = std::clamp(n, 0, TRigol::NbreMaxOctets + 1);
    std::vector<qint32> v(size_t(n), 0);
    const double pas = std::fabs(rigol.getIncrement(voie));
    const double origine = rigol.getOrigine(voie);
    const quint8 *brut = rigol.donnees(voie);
    for (int i = 0; i < n; ++i) {
        // The instrument's code with its reference taken off, larger for a higher voltage
        // whichever way the maker counts; the raw byte when the scale is unknown.
        const double code = (rigol.getValeur(voie, i) - origine) / pas;
        // A zero step or a non-finite code falls back to the raw byte, or to 0 when the channel
        // has no raw data.
        v[size_t(i)] = std::isfinite(code) && pas > 0 ? qint32(std::lround(code)) : (brut ? brut[i] : 0);
    }
    return v;
}

// Slot 0 of v stays empty. Channels 1 and 2 are filled only when active, and an empty channel is
// passed as null, so only the channels that were read are drawn. Without a driver the curves are
// cleared.
void TOscilloRigolForm::afficheCourbes()
{
    const TRigol *rigol = pilote();
    if (!rigol) {
        ZoneCourbes->efface();
        return;
    }
    std::vector<qint32> v[3];
    for (int n = 1; n <= 2; ++n)
        if (rigol->getActive(n))
            v[n] = EchantillonsRigol(*rigol, n, NbrePointsLu);
    // The samples hold the instrument's codes: one code is the channel's increment.
    TPasEchantillons pas;
    // The time step is channel 0's increment. A channel without samples gets a volt step of 0.
    pas.temps = rigol->getIncrement(0);
    for (int n = 1; n <= 2; ++n)
        pas.volts[size_t(n)] = v[n].empty() ? 0.0 : rigol->getIncrement(n);
    ZoneCourbes->setPas(pas);
    ZoneCourbes->montre(v[1].empty() ? nullptr : v[1].data(), v[2].empty() ? nullptr : v[2].data(), NbrePointsLu);
}

// Null whenever there is no session, so each caller checks before use.
TRigol *TOscilloRigolForm::pilote() const
{
    const TSessionInstrument *session = SessionInstrument();
    return session ? session->rigol() : nullptr;
}

QString TOscilloRigolForm::identification() const
{
    const TSessionInstrument *session = SessionInstrument();
    return session ? session->IdentiteScope : QString();
}

// Sending and saving need both permission and a finished read; each call also clears the command
// panel text.
void TOscilloRigolForm::activeBoutons(bool actif)
{
    LireBtn->setEnabled(actif);
    KorvalisBtn->setEnabled(actif && AcqFaite);
    StopBtn->setEnabled(false);
    SaveBtn->setEnabled(actif && AcqFaite);
    ExitBtn->setEnabled(true);
    PanelCommande->clear();
}

// Runs on every window activation, so the point count goes back to the first choice each time the
// window regains focus, and the title follows the current instrument identity.
void TOscilloRigolForm::FormActivate()
{
    NbreRG->button(0)->setChecked(true);
    NbrePoints = NombresRigol[0];
    const QString ident = identification();
    setWindowTitle(QStringLiteral("Acquisition par ") + ident + QStringLiteral(" pour Korvalis"));
    activeBoutons(true);
}

bool TOscilloRigolForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return QWidget::event(e);
}

void TOscilloRigolForm::LireBtnClick()
{
    TRigol *rigol = pilote();
    // lecture_ and the disabled button stop a second click or space press, handled while LitRigol
    // runs, from starting a nested read.
    if (!rigol || !LireBtn->isEnabled() || lecture_)
        return;
    lecture_ = true;
    fermerApresLecture_ = false;
    AcqFaite = false;
    activeBoutons(false);
    // If the window is destroyed during the read, garde becomes null and the method returns
    // without touching any member.
    QPointer<TOscilloRigolForm> garde(this);
    TVueFenetreRigol vue(activeA, activeB);
    const TResultatLectureRigol r = LitRigol(*rigol, &vue);
    if (!garde)
        return;
    // AcqAsauver needs a successful read, but AcqFaite is set whatever the outcome, so what was
    // received can still be drawn and sent.
    AcqAsauver = r.reussie();
    AcqFaite = true;
    NbrePointsLu = r.NbrePointsLu;
    afficheCourbes();
    lecture_ = false;
    activeBoutons(true);
    // A close asked for during the read is carried out here, once the buttons and curves are up to
    // date.
    if (fermerApresLecture_) {
        fermerApresLecture_ = false;
        close();
    }
}

// An empty record without a driver; otherwise NbrePointsLu points with the names and meanings
// currently typed in.
TEnregistrement TOscilloRigolForm::enregistrement() const
{
    if (!pilote())
        return {};
    return EnregistrementRigol(*pilote(), NbrePointsLu, EditNomA->text(), EditCommA->text(), EditNomB->text(),
                               EditCommB->text());
}

void TOscilloRigolForm::envoie(bool nouveauFichier)
{
    // Empty names fall back to VA/VB and are written back into the edits, so closeEvent stores
    // them too.
    if (EditNomA->text().isEmpty())
        EditNomA->setText(QStringLiteral("VA"));
    if (EditNomB->text().isEmpty())
        EditNomB->setText(QStringLiteral("VB"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString ident = identification();
    // The text gets the chosen count NbrePoints, while the record itself holds NbrePointsLu
    // points.
    const QString texte = TexteEnvoiRigol(enregistrement(), NbrePoints, nouveauFichier, ident);
    QApplication::restoreOverrideCursor();
    if (TSessionInstrument *session = SessionInstrument())
        session->lienKorvalis().Execute(OrdreOsc(nouveauFichier), texte);
    else
        Inform(QStringLiteral("Impossible de lancer Korvalis"));
    AcqAsauver = false;
    // Only a send that opens a new file enables Nouvelle page, which adds pages to that file.
    if (nouveauFichier)
        KorvalisAddBtn->setEnabled(true);
}

void TOscilloRigolForm::KorvalisBtnClick() { envoie(true); }
void TOscilloRigolForm::KorvalisAddBtnClick() { envoie(false); }

void TOscilloRigolForm::SaveBtnClick()
{
    int filtre = 0;
    const QString nom = demandeNom ? demandeNom(filtres_, filtre) : QString();
    if (nom.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TEnregistrement e = enregistrement();
    const QString ident = identification();
    const bool ok = SauveTableauRigol(NomTableauRigol(nom, filtre), e, ident);
    QApplication::restoreOverrideCursor();
    // Cleared only when the write reports success, so closing still offers a save after a failed
    // one.
    if (ok)
        AcqAsauver = false;
}

bool TOscilloRigolForm::eventFilter(QObject *obj, QEvent *e)
{
    // The window sees the keys first: a space starts a read when one may be started.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space
        && static_cast<QKeyEvent *>(e)->modifiers() == Qt::NoModifier && LireBtn->isEnabled()) {
        LireBtnClick();
        // Returning true keeps the space out of the line edit; a space with any modifier reaches
        // the edit as usual.
        return true;
    }
    return QWidget::eventFilter(obj, e);
}

void TOscilloRigolForm::keyPressEvent(QKeyEvent *e)
{
    // Handles a space typed while no edit has focus; unlike eventFilter it does not look at
    // modifiers.
    if (e->key() == Qt::Key_Space && LireBtn->isEnabled()) {
        LireBtnClick();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TOscilloRigolForm::closeEvent(QCloseEvent *e)
{
    if (lecture_) {
        // Closing during a read: the window closes once the read has ended and the buffer
        // is whole, so that "Sauvegarde" offers a complete record.
        TSessionInstrument::demandeArret();
        fermerApresLecture_ = true;
        // Ignoring keeps the window open; LireBtnClick calls close again once the read has
        // returned.
        e->ignore();
        return;
    }
    if (AcqAsauver && Confirm(QStringLiteral("Sauvegarde"))) {
        // The save on closing writes the Korvalis data file (or the plain table).
        filtres_ = {QStringLiteral("Korvalis (*.kvx)"), QStringLiteral("Tableur ASCII (*.txt)")};
        int filtre = 0;
        const QString nom = demandeNom ? demandeNom(filtres_, filtre) : QString();
        if (!nom.isEmpty()) {
            const TEnregistrement en = enregistrement();
            const QString ident = identification();
            if (SauveKorvalisRigol(AvecExtension(nom, ExtensionDuFiltre(filtre == 1 ? 1 : 0)), en,
                                   NbrePoints, ident))
                AcqAsauver = false;
        }
    }
    // The session leaves acquisition mode. For the USB, VISA and Siglent kinds the instrument is
    // unlocked, and any exception from unLock is swallowed so that closing still completes.
    if (TSessionInstrument *session = SessionInstrument()) {
        session->SetMode(mNone);
        if ((constructeur == oRigolUSB || constructeur == oRigolVisa || constructeur == oSiglent) && pilote()) {
            try {
                pilote()->unLock();
            } catch (const std::exception &) {
            }
        }
    }
    // Stores the names and meanings that the constructor reads back at the next opening.
    auto s = OuvreRegistre();
    s->setValue(QStringLiteral("V1/Nom"), EditNomA->text());
    s->setValue(QStringLiteral("V1/Signif"), EditCommA->text());
    s->setValue(QStringLiteral("V2/Nom"), EditNomB->text());
    s->setValue(QStringLiteral("V2/Signif"), EditCommB->text());
    s->sync();
    e->accept();   // hidden, kept for the next use
}
