/*
 * Oscilloscope acquisition window: it lays out the channel names, comment, parameter and options,
 * starts reads on an acquisition object and shows the curves that come back. A read runs inside
 * acq_->Enregistre, which reports through the IAcquisitionVue methods (buttons, gauges, status)
 * and pumps the event loop, so lecture_ guards every entry point and closing is deferred until the
 * read returns. Sending and saving copy the edits into a TSaisieOsc and go through the export
 * functions over the current selection. Channel names and the read mode are loaded from the
 * registry at construction and written back on close.
 */
#include "scope/fenetreoscillo.h"

#include "export/formedde.h"
#include "instrument/session.h"
#include "link/dossiers.h"
#include "link/echange.h"
#include "link/registre.h"
#include "measure/dialoguefichier.h"
#include "measure/unites.h"
#include "export/groupechoix.h"
#include "scope/zonecourbes.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The hourglass while a page is built and written or sent.
struct TCurseurAttente {
    // The override cursor is restored when the scope ends, including on an exception thrown by the
    // build or the send.
    TCurseurAttente() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCurseurAttente() { QApplication::restoreOverrideCursor(); }
};

QToolButton *bouton(QWidget *parent, const char *nom, const QString &texte, QStyle::StandardPixmap image,
                    const QString &aide = QString())
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(nom));
    b->setText(texte);
    b->setIcon(parent->style()->standardIcon(image));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setMinimumWidth(96);
    // The buttons never take the focus, so keys typed in the window reach the edits or the Space
    // handling below rather than a button.
    b->setFocusPolicy(Qt::NoFocus);
    if (!aide.isEmpty()) {
        b->setToolTip(aide);
        b->setStatusTip(aide);
    }
    return b;
}

QLineEdit *edit(QWidget *parent, const char *nom)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(nom));
    return e;
}

} // namespace

TOscilloForm::TOscilloForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("OscilloForm"));
    // The acquisition works over the session's exchange and is given this window; the destructor
    // detaches it.
    acq_ = std::make_unique<TAcquisitionOsc>(session().echange, this);

    auto *racine = new QVBoxLayout(this);
    auto *barre = new QHBoxLayout;
    LireBtn = bouton(this, "LireBtn", QStringLiteral("Lire l'oscillo"), QStyle::SP_MediaPlay);
    StopBtn = bouton(this, "StopBtn", QStringLiteral("Stop"), QStyle::SP_MediaStop);
    KorvalisBtn = bouton(this, "KorvalisBtn", QStringLiteral("Korvalis"), QStyle::SP_ArrowRight);
    SaveBtn = bouton(this, "SaveBtn", QStringLiteral("Enregistrer"), QStyle::SP_DialogSaveButton);
    KorvalisAddBtn = bouton(this, "KorvalisAddBtn", QStringLiteral("Ajouter page"), QStyle::SP_FileDialogNewFolder,
                            QStringLiteral("Envoyer à Korvalis dans une nouvelle page"));
    ExitBtn = bouton(this, "ExitBtn", QStringLiteral("Quitter"), QStyle::SP_DialogCloseButton);
    for (QToolButton *b : {LireBtn, StopBtn, KorvalisBtn, SaveBtn, KorvalisAddBtn, ExitBtn})
        barre->addWidget(b);
    barre->addStretch();
    racine->addLayout(barre);
    // The controls on the left, the curves of the last read on the right.
    auto *corps = new QHBoxLayout;
    auto *gaucheCorps = new QVBoxLayout;
    corps->addLayout(gaucheCorps);
    racine->addLayout(corps, 1);

    // nom, comm and jauge are references to the member pointers, so each call fills the channel's
    // members.
    auto groupeVoie = [this](const QString &titre, QLineEdit *&nom, const char *nNom, QLineEdit *&comm,
                             const char *nComm, QProgressBar *&jauge, const char *nJauge) {
        auto *g = new QGroupBox(titre, this);
        auto *l = new QGridLayout(g);
        nom = edit(g, nNom);
        comm = edit(g, nComm);
        jauge = new QProgressBar(g);
        jauge->setObjectName(QLatin1String(nJauge));
        jauge->setTextVisible(false);
        l->addWidget(new QLabel(QStringLiteral("Nom"), g), 0, 0);
        l->addWidget(nom, 0, 1);
        l->addWidget(new QLabel(QStringLiteral("Signification"), g), 1, 0);
        l->addWidget(comm, 1, 1);
        l->addWidget(jauge, 2, 0, 1, 2);
        return g;
    };
    auto *voies = new QHBoxLayout;
    voies->addWidget(groupeVoie(QStringLiteral("CH1"), EditNomA, "EditNomA", EditCommA, "EditCommA", GaugeA, "GaugeA"));
    voies->addWidget(groupeVoie(QStringLiteral("CH2"), EditNomB, "EditNomB", EditCommB, "EditCommB", gaugeB, "gaugeB"));
    gaucheCorps->addLayout(voies);

    auto *bas = new QHBoxLayout;
    auto *gComm = new QGroupBox(QStringLiteral("Commentaire général"), this);
    auto *lComm = new QVBoxLayout(gComm);
    EditComm = edit(gComm, "EditComm");
    lComm->addWidget(EditComm);
    bas->addWidget(gComm, 2);
    auto *gParam = new QGroupBox(QStringLiteral("Paramètre"), this);
    auto *lParam = new QGridLayout(gParam);
    // The three parameter fields use the font named Korvalis at 15 pixels.
    QFont korvalis(QStringLiteral("Korvalis"));
    korvalis.setPixelSize(15);
    NomConstEdit = edit(gParam, "NomConstEdit");
    UniteConstEdit = edit(gParam, "UniteConstEdit");
    ValeurConstEdit = edit(gParam, "ValeurConstEdit");
    const QString libelles[3] = {QStringLiteral("Nom"), QStringLiteral("Unité"), QStringLiteral("Valeur")};
    QLineEdit *const params[3] = {NomConstEdit, UniteConstEdit, ValeurConstEdit};
    for (int i = 0; i < 3; ++i) {
        params[i]->setFont(korvalis);
        lParam->addWidget(new QLabel(libelles[i], gParam), 0, i);
        lParam->addWidget(params[i], 1, i);
    }
    bas->addWidget(gParam, 3);
    gaucheCorps->addLayout(bas);

    auto *gOptions = new QGroupBox(QStringLiteral("Options"), this);
    auto *lOptions = new QVBoxLayout(gOptions);
    XYrg = new TGroupeChoix(QStringLiteral("Enregistrement"), 1, gOptions);
    XYrg->setObjectName(QStringLiteral("XYrg"));
    // Item order matches TChoixEnregistrement, so the checked index is used directly as the choice
    // value.
    XYrg->setItems({QStringLiteral("Totalité"), QStringLiteral("Une période (pour récupération d'un cycle d'hystérèsis)"),
                    QStringLiteral("Une demi-période (pour récupération d'une caractéristique)")});
    XYrg->setItemIndex(0);
    NbreRG = new TGroupeChoix(QStringLiteral("Nombre de points"), 4, gOptions);
    NbreRG->setObjectName(QStringLiteral("NbreRG"));
    QStringList nombres;
    // Placeholder point counts; FormActivate replaces the texts once the instrument's counts are
    // chosen.
    for (int n : acq_->Nombre)
        nombres << QString::number(n);
    NbreRG->setItems(nombres);
    NbreRG->setItemIndex(2);
    OptionLectureRG = new TGroupeChoix(QStringLiteral("Mode de lecture"), 1, gOptions);
    OptionLectureRG->setObjectName(QStringLiteral("OptionLectureRG"));
    OptionLectureRG->setItems(
        {QStringLiteral("Lire directement (obligatoire si mode SINGLE ou base de temps >5 ms/div)"),
         QStringLiteral("Faire une acquisition, figer l'écran puis lire (utile si signaux instables)")});
    lOptions->addWidget(XYrg);
    lOptions->addWidget(NbreRG);
    lOptions->addWidget(OptionLectureRG);
    gaucheCorps->addWidget(gOptions);
    gaucheCorps->addStretch();

    ZoneCourbes = new TZoneCourbes(this);
    corps->addWidget(ZoneCourbes, 1);

    PanelCommande = new QLabel(this);
    PanelCommande->setObjectName(QStringLiteral("PanelCommande"));
    PanelCommande->setFrameShape(QFrame::StyledPanel);
    PanelCommande->setMinimumHeight(20);
    racine->addWidget(PanelCommande);

    connect(LireBtn, &QToolButton::clicked, this, &TOscilloForm::EnregistreActionExecute);
    connect(StopBtn, &QToolButton::clicked, this, &TOscilloForm::StopActionExecute);
    connect(KorvalisBtn, &QToolButton::clicked, this, &TOscilloForm::KorvalisActionExecute);
    connect(KorvalisAddBtn, &QToolButton::clicked, this, &TOscilloForm::KorvalisAddBtnClick);
    connect(SaveBtn, &QToolButton::clicked, this, &TOscilloForm::SaveBtnClick);
    connect(ExitBtn, &QToolButton::clicked, this, &TOscilloForm::ExitItemClick);
    connect(NbreRG, &TGroupeChoix::clicked, this, &TOscilloForm::NbreRGClick);
    // The markers follow the option at once, whoever changes it.
    for (int i = 0; i < XYrg->count(); ++i)
        connect(XYrg->bouton(i), &QRadioButton::toggled, this, [this](bool coche) {
            if (coche)
                marqueSelection();
        });

    // FormCreate
    acq_->AcqFaite = false;
    acq_->AcqAsauver = false;
    NbrePoints = 1000;
    acq_->NbrePoints = NbrePoints;
    // The edits and the read mode are filled from the registry before the buttons are set to rest
    // with no record yet.
    litRegistre();
    KorvalisAddBtn->setEnabled(false);
    boutonsRepos(false);

    // Key preview: the window sees the keys before the control that has the focus.
    qApp->installEventFilter(this);

    // Sized by the font: every control at its natural size, the curves taking the rest,
    // within the screen.
    QSize taille = sizeHint().expandedTo(QSize(1040, 0));
    if (QScreen *ecran = parent ? parent->screen() : QGuiApplication::primaryScreen())
        taille = taille.boundedTo(ecran->availableGeometry().size() - QSize(16, 40)).expandedTo(minimumSizeHint());
    resize(taille);

    // Centred on the parent's top-level window frame.
    if (parent) {
        const QRect r = parent->window()->frameGeometry();
        move(r.center() - rect().center());
    }
}

TOscilloForm::~TOscilloForm()
{
    qApp->removeEventFilter(this);
    // A read still running is asked to stop before the acquisition loses its view.
    if (lecture_)
        TSessionInstrument::demandeArret();
    acq_->setVue(nullptr);
}

// The shared session when one exists, otherwise a private one made on first use and kept as long
// as the window.
TSessionInstrument &TOscilloForm::session()
{
    if (TSessionInstrument *s = SessionInstrument())
        return *s;
    if (!sessionPropre_)
        sessionPropre_ = std::make_unique<TSessionInstrument>();
    return *sessionPropre_;
}

QString TOscilloForm::identification() { return session().IdentiteScope; }

// No checked item (-1) counts as Totalité.
int TOscilloForm::XYrg_index() const { return std::max(XYrg->itemIndex(), 0); }

// Values are read one by one, so on an exception those read before it keep their stored value and
// the rest keep the defaults; a stored read mode other than 1 selects the first item.
void TOscilloForm::litRegistre()
{
    QString nomA = QStringLiteral("VA"), signifA = QStringLiteral("Tension");
    QString nomB = QStringLiteral("VB"), signifB = QStringLiteral("Tension");
    int lecture = 0;
    try {
        auto s = OuvreRegistre();
        nomA = s->value(QStringLiteral("V1/Nom"), nomA).toString();
        signifA = s->value(QStringLiteral("V1/Signif"), signifA).toString();
        nomB = s->value(QStringLiteral("V2/Nom"), nomB).toString();
        signifB = s->value(QStringLiteral("V2/Signif"), signifB).toString();
        lecture = LitEntier(*s, QStringLiteral("Oscillo"), QStringLiteral("Lecture"), 0);
    } catch (...) {
        // the defaults stay
    }
    EditNomA->setText(nomA);
    EditCommA->setText(signifA);
    EditNomB->setText(nomB);
    EditCommB->setText(signifB);
    OptionLectureRG->setItemIndex(lecture == 1 ? 1 : 0);
}

void TOscilloForm::ecritRegistre()
{
    try {
        auto s = OuvreRegistre();
        s->setValue(QStringLiteral("V1/Nom"), EditNomA->text());
        s->setValue(QStringLiteral("V1/Signif"), EditCommA->text());
        s->setValue(QStringLiteral("V2/Nom"), EditNomB->text());
        s->setValue(QStringLiteral("V2/Signif"), EditCommB->text());
        // A read mode with no checked item is written as 0; sync pushes the values out before any
        // failure is ignored.
        EcritEntier(*s, QStringLiteral("Oscillo"), QStringLiteral("Lecture"), std::max(OptionLectureRG->itemIndex(), 0));
        s->sync();
    } catch (...) {
        // ignored
    }
}

// Runs on every Show and WindowActivate, so the point counts, the read-mode visibility and the
// title follow the current instrument.
void TOscilloForm::FormActivate()
{
    // Coming back to the window while a read runs must not give the read button back.
    if (lecture_)
        return;
    acq_->choisitNombres();
    const TChoixPoints c = ChoixPoints(constructeur, modeleGDS);
    for (int i = 0; i < 4; ++i)
        NbreRG->setItemText(i, QString::number(acq_->Nombre[size_t(i)]));
    NbreRG->setItemIndex(c.item);
    OptionLectureRG->setVisible(constructeur == oAgilent || constructeur == oHewlett);
    // Pulls NbrePoints from the item just chosen so the gauges below use it.
    NbreRGClick();
    setWindowTitle(QStringLiteral("Acquisition par ") + identification() + QStringLiteral(" pour Korvalis"));
    GaugeA->setMaximum(std::max(NbrePoints, 1));
    gaugeB->setMaximum(std::max(NbrePoints, 1));
    // Send and save come back only if a record was already read.
    boutonsRepos(acq_->AcqFaite);
}

void TOscilloForm::NbreRGClick()
{
    // Clamped so an unchecked group (-1) picks the first count.
    const int i = std::clamp(NbreRG->itemIndex(), 0, 3);
    NbrePoints = acq_->Nombre[size_t(i)];
    acq_->NbrePoints = NbrePoints;
}

// Enregistre blocks until the read ends while pumping events; lecture_ makes a second click, a
// Space or a reactivation do nothing meanwhile.
void TOscilloForm::EnregistreActionExecute()
{
    if (lecture_)
        return;
    lecture_ = true;
    fermerApresLecture_ = false;
    acq_->NbrePoints = NbrePoints;
    acq_->OptionLecture = std::max(OptionLectureRG->itemIndex(), 0);
    acq_->connect = session().connect;
    QPointer<TOscilloForm> garde(this);
    // Events processed during the read can destroy the window; the QPointer tells, and nothing is
    // touched after that.
    acq_->Enregistre();
    if (!garde)
        return;
    lecture_ = false;
    // The acquisition may have changed the count it actually used.
    NbrePoints = acq_->NbrePoints;
    afficheCourbes();
    // closeEvent asked to close during the read; the close is repeated now that lecture_ is false.
    if (fermerApresLecture_) {
        fermerApresLecture_ = false;
        close();
    }
}

void TOscilloForm::afficheCourbes()
{
    // The channels that hold a record of this read; a channel inactive, switched off or
    // not read to its end is left out.
    const QStringList nonLues = acq_->voiesNonLues();
    const qint32 *v[3] = {nullptr, nullptr, nullptr};
    for (int n = 1; n <= 2; ++n)
        if (acq_->Voie[n].Activee && !nonLues.contains(QStringLiteral("CH%1").arg(n)))
            v[n] = acq_->Voie[n].Valeur.data();
    // A peak record is shown over n / 2 points with the peak flag set.
    const bool peak = acq_->modePeak && (constructeur == oAgilent || constructeur == oHewlett);
    const int n = std::clamp(acq_->NbrePointsLu, 0, TailleVoie);
    // Time step first, then one step per channel with index 0 unused, matching Voie numbering.
    ZoneCourbes->setPas({acq_->Voie[0].increment, {0.0, acq_->Voie[1].increment, acq_->Voie[2].increment}});
    ZoneCourbes->montre(v[1], v[2], peak ? n / 2 : n, peak);
    marqueSelection();
}

void TOscilloForm::marqueSelection()
{
    // No markers for Totalité, without curves, or unless both channels are displayed, the case the
    // period search needs.
    if (!ZoneCourbes->aDesCourbes() || XYrg_index() == xyTotalite || !ZoneCourbes->graphe().Affichee[1]
        || !ZoneCourbes->graphe().Affichee[2]) {
        ZoneCourbes->sansMarques();
        return;
    }
    const TIntervalle r = selection();
    ZoneCourbes->marque(r.debut, r.fin);
}

void TOscilloForm::StopActionExecute() { TSessionInstrument::demandeArret(); }

// Writes the default names back into the edits so the user sees the names that were sent or saved.
void TOscilloForm::completeNoms()
{
    if (EditNomA->text().isEmpty())
        EditNomA->setText(QStringLiteral("VA"));
    if (EditNomB->text().isEmpty())
        EditNomB->setText(QStringLiteral("VB"));
}

TSaisieOsc TOscilloForm::saisie() const
{
    TSaisieOsc s;
    s.nom1 = EditNomA->text();
    s.signif1 = EditCommA->text();
    s.nom2 = EditNomB->text();
    s.signif2 = EditCommB->text();
    s.commentaire = EditComm->text();
    s.parametre = TParametre{NomConstEdit->text(), UniteConstEdit->text(), ValeurConstEdit->text()};
    s.choix = XYrg_index();
    CompleteNoms(s);
    return s;
}

void TOscilloForm::envoie(bool nouveauFichier)
{
    // Nothing is sent during a read, without read points, or with both channels inactive.
    if (lecture_ || acq_->NbrePointsLu <= 0 || (!acq_->Voie[1].Activee && !acq_->Voie[2].Activee))
        return;
    completeNoms();
    {
        TCurseurAttente sablier;
        const TIntervalle r = selection();
        debutOsc = r.debut;
        FinOsc = r.fin;
        const QString texte = TexteEnvoiOsc(*acq_, saisie(), nouveauFichier, identification());
        // dde_ when set, otherwise the session's Korvalis link.
        TFormDDE &dde = dde_ ? *dde_ : session().lienKorvalis();
        dde.Execute(OrdreOsc(nouveauFichier), texte);
    }
    // Sending counts as keeping the record, so closing no longer offers to save it.
    acq_->AcqAsauver = false;
    // A send that starts a new file enables "Ajouter page", which sends with nouveauFichier false.
    if (nouveauFichier) {
        dejaEnvoye_ = true;
        KorvalisAddBtn->setEnabled(true);
    }
}

void TOscilloForm::KorvalisActionExecute() { envoie(true); }

void TOscilloForm::KorvalisAddBtnClick() { envoie(false); }

void TOscilloForm::SaveBtnClick()
{
    if (lecture_)
        return;
    QString nom;
    int filtre = 0;
    // demandeFichier, when set, replaces the dialog and can cancel; an empty name also cancels.
    if (demandeFichier) {
        if (!demandeFichier(nom, filtre))
            return;
    } else {
        // No default suffix here: a name without extension takes its filter's extension below.
        const TFichierChoisi c = DemandeFichier(this, QStringLiteral("Sauvegarde données"), TSensFichier::enregistrer,
                                                {QStringLiteral("Korvalis (*.kvx)"), QStringLiteral("Tableur ASCII (*.txt)"),
                                                 QStringLiteral("Tableur CSV (*.csv)")});
        nom = c.nom;
        filtre = c.filtre;
    }
    if (nom.isEmpty())
        return;
    bool ok = false;
    {
        TCurseurAttente sablier;
        completeNoms();
        const TIntervalle r = selection();
        debutOsc = r.debut;
        FinOsc = r.fin;
        ok = SauveOsc(NomSauvegardeOsc(nom, filtre), *acq_, saisie(), identification());
    }
    // The record still counts as unsaved when SauveOsc fails.
    if (ok)
        acq_->AcqAsauver = false;
}

// ---- IAcquisitionVue ----------------------------------------------------------------

void TOscilloForm::message(const QString &texte) { Inform(texte); }

// During a read only Quitter stays enabled; Stop waits for stopActif.
void TOscilloForm::boutonsLecture()
{
    LireBtn->setEnabled(false);
    KorvalisBtn->setEnabled(false);
    KorvalisAddBtn->setEnabled(false);
    SaveBtn->setEnabled(false);
    StopBtn->setEnabled(false);
    ExitBtn->setEnabled(true);
    PanelCommande->clear();
}

void TOscilloForm::boutonsRepos(bool acqFaite)
{
    LireBtn->setEnabled(true);
    KorvalisBtn->setEnabled(acqFaite);
    // "Ajouter page" needs a record and an earlier send to a new file.
    KorvalisAddBtn->setEnabled(acqFaite && dejaEnvoye_);
    SaveBtn->setEnabled(acqFaite);
    StopBtn->setEnabled(false);
    ExitBtn->setEnabled(true);
    PanelCommande->clear();
}

void TOscilloForm::stopActif(bool actif) { StopBtn->setEnabled(actif); }

void TOscilloForm::statut(const QString &texte) { PanelCommande->setText(texte); }

void TOscilloForm::jaugeMaximum(int jauge, int maximum)
{
    (jauge == 2 ? gaugeB : GaugeA)->setMaximum(std::max(maximum, 1));
}

void TOscilloForm::jaugePosition(int jauge, int position, bool redessine)
{
    QProgressBar *g = jauge == 2 ? gaugeB : GaugeA;
    // Clamped so an overshooting position shows a full bar; repaint draws at once for callers that
    // ask for it during a read.
    g->setValue(std::clamp(position, 0, g->maximum()));
    if (redessine)
        g->repaint();
}

void TOscilloForm::optionLecture(int item) { OptionLectureRG->setItemIndex(item); }

// Lets Stop, close and repaints through while the read blocks.
void TOscilloForm::pompe() { QCoreApplication::processEvents(); }

// ---- Events -------------------------------------------------------------------------

bool TOscilloForm::event(QEvent *e)
{
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show)
        FormActivate();
    return QWidget::event(e);
}

bool TOscilloForm::espaceLance(QKeyEvent *k)
{
    // Only a bare Space (Shift allowed) starts a read, and only while the read button is enabled
    // and no read runs.
    if (k->key() != Qt::Key_Space || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    if (!LireBtn->isEnabled() || lecture_)
        return false;
    EnregistreActionExecute();
    return true;
}

bool TOscilloForm::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && obj->isWidgetType()) {
        auto *w = static_cast<QWidget *>(obj);
        // Keys sent to any child of this window go through espaceLance, and a consumed Space never
        // reaches the edit that has the focus; the window itself is left to keyPressEvent so a key
        // is not handled twice.
        if (w != this && w->window() == this && espaceLance(static_cast<QKeyEvent *>(e)))
            return true;
    }
    return QWidget::eventFilter(obj, e);
}

void TOscilloForm::keyPressEvent(QKeyEvent *e)
{
    if (espaceLance(e))
        return;
    QWidget::keyPressEvent(e);
}

void TOscilloForm::closeEvent(QCloseEvent *e)
{
    // Closing during a read: the read is asked to stop and the window closes when
    // EnregistreActionExecute returns.
    if (lecture_) {
        // Closing during a read: the read is asked to stop and the window closes after it.
        TSessionInstrument::demandeArret();
        fermerApresLecture_ = true;
        e->ignore();
        return;
    }
    // After the user confirms, the save runs, and the close goes on whatever that save does.
    if (acq_->AcqAsauver && Confirm(QStringLiteral("Sauvegarde")))
        SaveBtnClick();
    session().SetMode(mNone);
    // On Rigol instruments the front panel is unlocked; a failing exchange leaves it as it is.
    if (constructeur == oRigol) {
        try {
            session().echange.EnvoieCommandeSimple(":KEY:LOCK DIS");
        } catch (const std::exception &) {
            // the instrument is gone: its panel stays as it is
        }
    }
    // Names and read mode are stored on every accepted close.
    ecritRegistre();
    e->accept();
}
