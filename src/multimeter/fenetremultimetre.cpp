/*
 * Builds the multimeter window and acts as the IVueMultimetre of the TMultimetre it owns. The
 * cycle object measures and decides, and this window turns its calls into widget changes and
 * paints the shared graph through TZoneGraphe's cached image. User actions on the toolbar, check
 * boxes, frequency edits and channel boxes reach the cycle object or the graph. Several of them
 * first stop the single-shot Timer and clear timerActif, so that no cycle starts under a modal
 * dialog. Cycles fire only while the window is visible and no sweep runs. A key filter on the
 * whole application lets this window see space and F8 before the focused control does.
 */
#include "multimeter/fenetremultimetre.h"

#include "export/constantedlg.h"
#include "export/formedde.h"
#include "export/groupechoix.h"
#include "generator/balayagedlg.h"
#include "generator/balayagefenetre.h"
#include "instrument/session.h"
#include "link/dossiers.h"
#include "link/parsenumber.h"
#include "measure/dialoguefichier.h"
#include "measure/floatedit.h"
#include "multimeter/balayagemult.h"
#include "multimeter/configmult.h"
#include "multimeter/transfertmult.h"
#include "multimeter/voiesdlg.h"
#include "multimeter/voiesmult.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// "Court|Long" hints: the short part as the tooltip, the long one as the status tip.
void aide(QWidget *w, const QString &hint)
{
    // Splits at the first bar: "Enregistrer|Enregistrer le point courant" gives a tooltip of
    // "Enregistrer" and a status tip of the rest. With no bar both get the whole hint, and with an
    // empty short part ("|Lit sans...") the tooltip is left as it was.
    const qsizetype barre = hint.indexOf(QLatin1Char('|'));
    const QString court = barre < 0 ? hint : hint.left(barre);
    const QString long_ = barre < 0 ? hint : hint.mid(barre + 1);
    if (!court.isEmpty())
        w->setToolTip(court);
    w->setStatusTip(long_);
}

void aide(QAction *a, const QString &hint)
{
    const qsizetype barre = hint.indexOf(QLatin1Char('|'));
    const QString court = barre < 0 ? hint : hint.left(barre);
    const QString long_ = barre < 0 ? hint : hint.mid(barre + 1);
    // An empty short part falls back to the action's text without its accelerator mark, so "&Stop"
    // with "|Déblocage de l'oscilloscope" gets the tooltip "Stop".
    a->setToolTip(court.isEmpty() ? a->text().remove(QLatin1Char('&')) : court);
    a->setStatusTip(long_);
}

QLabel *labelRouge(const QString &texte, QWidget *parent, const char *nom)
{
    // The label is placed with move() over the drawing area rather than by a layout, so adjustSize
    // gives it the size of its text. It starts hidden; erreurLecture and erreurVisible show it.
    auto *l = new QLabel(texte, parent);
    l->setObjectName(QLatin1String(nom));
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    l->setPalette(p);
    l->adjustSize();
    l->hide();
    return l;
}

// Sets the wait cursor for the lifetime of the object, so the cursor is restored at the end of its
// scope even when the code inside throws.
struct TCurseurAttente {
    TCurseurAttente() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCurseurAttente() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// ---- Drawing area -------------------------------------------------------------------

void TZoneGraphe::peintSiBesoin()
{
    // The size is at least 1×1, so the cached image is never a null QImage. The graph is painted
    // into the cache again only when it is marked stale or the widget's size changed; otherwise
    // the cached drawing is reused.
    const QSize taille = size().expandedTo(QSize(1, 1));
    if (!perime_ && image_.size() == taille)
        return;
    if (image_.size() != taille)
        image_ = QImage(taille, QImage::Format_ARGB32_Premultiplied);
    perime_ = false;
    QPainter p(&image_);
    if (peindre)
        peindre(p, TRectangle{0, 0, taille.width(), taille.height()});
}

void TZoneGraphe::dessine(const std::function<void(QPainter &)> &dessin)
{
    // The overlay (cursor, current point) is drawn on top of an up-to-date full graph. The painter
    // is scoped so that it has ended before the widget copies the image in its next paintEvent,
    // which update() only schedules.
    peintSiBesoin();
    {
        QPainter p(&image_);
        dessin(p);
    }
    update();
}

void TZoneGraphe::invalide(bool immediat)
{
    // Marks the cache stale, so the next paint redraws the whole graph. repaint() does it
    // synchronously; update() merges it with other pending paints.
    perime_ = true;
    if (immediat)
        repaint();
    else
        update();
}

void TZoneGraphe::paintEvent(QPaintEvent *)
{
    peintSiBesoin();
    QPainter p(this);
    p.drawImage(0, 0, image_);
}

void TZoneGraphe::resizeEvent(QResizeEvent *e)
{
    // Marks the cache stale even though peintSiBesoin also compares sizes, so a resize always
    // produces a full redraw.
    perime_ = true;
    QWidget::resizeEvent(e);
}

// ---- The window ---------------------------------------------------------------------

TMultimetreForm::TMultimetreForm(QWidget *parent, const QStringList &parametres, IInstrumentMesure *instrument)
    : QWidget(parent, Qt::Window), parametres_(parametres)
{
    setObjectName(QStringLiteral("MultimetreForm"));
    setWindowTitle(QStringLiteral("Acquisition : diagramme de Bode avec oscillo HEWLETT-PACKARD ou AGILENT"));
    setFont(PoliceGraphe());
    // Without an injected instrument, the window builds its own instrument from the session's
    // exchange and Rigol driver and keeps ownership of it in instrumentPropre_. An injected
    // instrument is only referenced.
    if (!instrument) {
        instrumentPropre_ = std::make_unique<TInstrumentMesure>(&session().echange, session().rigol());
        instrument = instrumentPropre_.get();
    }
    instrument_ = instrument;
    mult_ = std::make_unique<TMultimetre>(*instrument_, this);
    construit();

    // FormCreate
    Graphe().voie[VoieAbscisse].LabelVoie = LabelFreq;
    // The abscissa uses the frequency box. The four value boxes go to channels 1..4, so Label[0]
    // is channel 1; the cycle's labelVoie and titreVoie reach them through these pointers.
    Graphe().voie[VoieAbscisse].GBvoie = GroupBoxFreq;
    for (size_t i = 0; i < 4; ++i) {
        Graphe().voie[i + 1].LabelVoie = Label[i];
        Graphe().voie[i + 1].GBvoie = GroupBox[i];
    }
    // The dialogs are created only if they do not exist yet, and are parented to the window.
    if (!ConstanteDlg)
        ConstanteDlg = new TConstanteDlg(this);
    if (!VoiesDlg)
        VoiesDlg = new TVoiesDlg(this);
    InitVoies();
    mult_->PremiereFois = true;
    // The window is at least as large as its contents ask (Linux fonts are wider than the
    // ones its design sizes assumed).
    layout()->activate();
    // Activating the layout first makes minimumSizeHint reflect the widgets built by construit().
    // The window then only grows from its designed 729×566.
    resize(size().expandedTo(minimumSizeHint()));

    // Single shot: each timeout starts one cycle, and the next interval is armed only through
    // minuterie when the cycle object asks for it.
    Timer.setSingleShot(true);
    Timer.setInterval(TMultimetre::IntervalleMs);
    // A closed (hidden) window runs no cycle.
    connect(&Timer, &QTimer::timeout, this, [this] {
        if (isVisible())
            mult_->TimerTimer();
    });
    mult_->MajActions();

    // Key preview: the window sees the keys before the control that has the focus.
    qApp->installEventFilter(this);
    if (parent) {
        // Centres the window on the parent's top-level frame.
        const QRect r = parent->window()->frameGeometry();
        move(r.center() - rect().center());
    }
}

TMultimetreForm::~TMultimetreForm()
{
    // The filter is removed first so that no event is routed to a form being torn down.
    qApp->removeEventFilter(this);
    TSessionInstrument::demandeArret();
    Timer.stop();
    // FormDestroy: the graph goes with the cycle object; it must not draw on us any more.
    mult_->setVue(nullptr);
    Graphe().Canvas = nullptr;
    for (Tvoie &v : Graphe().voie) {
        v.LabelVoie = nullptr;
        v.GBvoie = nullptr;
    }
}

TSessionInstrument &TMultimetreForm::session()
{
    // Uses the program's session when one exists. Otherwise a private session is created on first
    // use and kept for the window's life, so repeated calls share it.
    if (TSessionInstrument *s = SessionInstrument())
        return *s;
    if (!sessionPropre_)
        sessionPropre_ = std::make_unique<TSessionInstrument>();
    return *sessionPropre_;
}

void TMultimetreForm::construit()
{
    resize(729, 566);
    auto *racine = new QVBoxLayout(this);
    racine->setContentsMargins(0, 0, 0, 0);
    racine->setSpacing(0);

    // Toolbar
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    auto action = [this](const char *nom, const QString &texte, QStyle::StandardPixmap image, const QString &hint = {}) {
        auto *a = new QAction(style()->standardIcon(image), texte, this);
        a->setObjectName(QLatin1String(nom));
        aide(a, hint);
        ToolBar->addAction(a);
        return a;
    };
    EnregistreAction = action("EnregistreAction", QStringLiteral("&Enregistrer"), QStyle::SP_DialogApplyButton,
                              QStringLiteral("Enregistrer|Enregistrer le point courant (barre d'espace)"));
    UndoAction = action("UndoAction", QStringLiteral("&Défaire"), QStyle::SP_ArrowBack,
                        QStringLiteral("Défaire|Supprimer le dernier point"));
    ResetAction = action("ResetAction", QStringLiteral("Rà&Z"), QStyle::SP_TrashIcon,
                         QStringLiteral("Remise à zéro|Supprimer tous les points"));
    KorvalisAction = action("KorvalisAction", QStringLiteral("vers &Korvalis"), QStyle::SP_ArrowRight,
                            QStringLiteral("vers Korvalis|Envoyer le tableau à Korvalis"));
    StopAction = action("StopAction", QStringLiteral("&Stop"), QStyle::SP_MediaStop,
                        QStringLiteral("|Déblocage de l'oscilloscope"));
    BalayageAction = action("BalayageAction", QStringLiteral("&Balayage"), QStyle::SP_MediaSeekForward,
                            QStringLiteral("Balayage|Balayage automatique en fréquence avec un générateur programmable"));
    ToolBar->addSeparator();
    FileOpen = action("FileOpen", QStringLiteral("&Ouvrir ..."), QStyle::SP_DialogOpenButton,
                      QStringLiteral("Ouvrir|Ouvrir un fichier de configuration"));
    FileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    FileOpen->setShortcutContext(Qt::WindowShortcut);
    FileSave = action("FileSave", QStringLiteral("S&auver"), QStyle::SP_DialogSaveButton,
                      QStringLiteral("Enregistrer sous|Enregistrer la configuration courante"));
    ToolBar->addSeparator();
    Action1 = action("Action1", QStringLiteral("&Quitter"), QStyle::SP_DialogCloseButton,
                     QStringLiteral("Quitter|Fermer la fenêtre du multimètre"));
    // Undo, reset and hand-over start disabled until MajActions sends the first TEtatActions.
    UndoAction->setEnabled(false);
    ResetAction->setEnabled(false);
    KorvalisAction->setEnabled(false);
    // The toolbar buttons take no focus, so clicking one leaves the keyboard focus (normally on
    // EnregistreEdit) where it was.
    for (QAction *a : ToolBar->actions())
        if (QWidget *b = ToolBar->widgetForAction(a))
            b->setFocusPolicy(Qt::NoFocus);
    racine->addWidget(ToolBar);

    auto *milieu = new QHBoxLayout;
    milieu->setContentsMargins(4, 4, 4, 4);
    racine->addLayout(milieu, 1);

    // Drawing area with the two error labels over it
    Oscillo = new TZoneGraphe(this);
    Oscillo->setObjectName(QStringLiteral("Oscillo"));
    Oscillo->setMinimumSize(300, 250);
    Oscillo->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Full repaints of the drawing area go through peint(), which points the graph at the painter.
    Oscillo->peindre = [this](QPainter &p, const TRectangle &r) { peint(p, r); };
    LabelErreurlecture = labelRouge(QStringLiteral("Données instables (cf Avg)"), Oscillo, "LabelErreurlecture");
    LabelErreurlecture->move(40, 8);
    LabelErreur = labelRouge(QStringLiteral("Données incorrectes (calibre ?)"), Oscillo, "LabelErreur");
    // The second error label sits 4 pixels below the first, so both can show at once.
    LabelErreur->move(40, 8 + LabelErreurlecture->height() + 4);
    milieu->addWidget(Oscillo, 1);

    // Right panel
    PanelValeur = new QWidget(this);
    PanelValeur->setObjectName(QStringLiteral("PanelValeur"));
    auto *panneau = new QVBoxLayout(PanelValeur);
    panneau->setContentsMargins(0, 0, 0, 0);
    milieu->addWidget(PanelValeur);

    GroupBoxFreq = new QGroupBox(QStringLiteral("Fréquence"), PanelValeur);
    GroupBoxFreq->setObjectName(QStringLiteral("GroupBoxFreq"));
    aide(GroupBoxFreq, QStringLiteral("Cliquer ici|cliquer pour modifier les options liées à la fréquence"));
    auto *lf = new QGridLayout(GroupBoxFreq);
    LabelFreq = new QLabel(GroupBoxFreq);
    LabelFreq->setObjectName(QStringLiteral("LabelFreq"));
    EditMaxi = new TFloatEdit(GroupBoxFreq);
    EditMaxi->setObjectName(QStringLiteral("EditMaxi"));
    // Initial range: Maxi 100 Hz to 1 MHz, Mini 1 Hz to 1 kHz. EditMaxiChange and EditMiniChange
    // then keep the two a decade apart.
    EditMaxi->setMaxValue(1000000);
    EditMaxi->setMinValue(100);
    EditMaxi->setNomUnite(QStringLiteral("Hz"));
    EditMaxi->SetValue(1000);
    EditMini = new TFloatEdit(GroupBoxFreq);
    EditMini->setObjectName(QStringLiteral("EditMini"));
    EditMini->setMaxValue(1000);
    EditMini->setMinValue(1);
    EditMini->setNomUnite(QStringLiteral("Hz"));
    EditMini->SetValue(100);
    logCB = new QCheckBox(QStringLiteral("Axe logarithmique"), GroupBoxFreq);
    logCB->setObjectName(QStringLiteral("logCB"));
    logCB->setChecked(true);
    NumVoieRG = new TGroupeChoix(QStringLiteral("Source"), 2, GroupBoxFreq);
    NumVoieRG->setObjectName(QStringLiteral("NumVoieRG"));
    NumVoieRG->setItems({QStringLiteral("CH1"), QStringLiteral("CH2")});
    NumVoieRG->setItemIndex(0);
    lf->addWidget(LabelFreq, 0, 0, 1, 2);
    lf->addWidget(new QLabel(QStringLiteral("Maxi"), GroupBoxFreq), 1, 0);
    lf->addWidget(EditMaxi, 1, 1);
    lf->addWidget(new QLabel(QStringLiteral("Mini"), GroupBoxFreq), 2, 0);
    lf->addWidget(EditMini, 2, 1);
    lf->addWidget(logCB, 3, 0, 1, 2);
    lf->addWidget(NumVoieRG, 4, 0, 1, 2);
    panneau->addWidget(GroupBoxFreq);

    QFont gras = font();
    gras.setBold(true);
    gras.setPointSize(gras.pointSize() + 2);
    LabelFreq->setFont(gras);
    for (size_t i = 0; i < 4; ++i) {
        auto *g = new QGroupBox(PanelValeur);
        g->setObjectName(QStringLiteral("GroupBox%1").arg(i + 1));
        aide(g, QStringLiteral("Cliquer ici|cliquer pour modifier la grandeur à mesurer"));
        auto *l = new QVBoxLayout(g);
        l->setContentsMargins(6, 2, 6, 2);
        auto *lab = new QLabel(g);
        lab->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        lab->setFont(gras);
        lab->setMinimumHeight(lab->fontMetrics().height());
        l->addWidget(lab);
        // Only the first three boxes get the pointing-hand cursor, although all four are filtered
        // and tagged.
        if (i < 3) {
            g->setCursor(Qt::PointingHandCursor);
            lab->setCursor(Qt::PointingHandCursor);
        }
        // The filter turns left clicks on a box or its label into VoieClick, with the tag (1..4)
        // giving the channel.
        g->installEventFilter(this);
        lab->installEventFilter(this);
        g->setProperty("tag", int(i + 1));
        lab->setProperty("tag", int(i + 1));
        GroupBox[i] = g;
        Label[i] = lab;
        panneau->addWidget(g);
    }

    GroupBox5 = new QGroupBox(QStringLiteral("Mise à jour en continu"), PanelValeur);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    auto *l5 = new QHBoxLayout(GroupBox5);
    MesureCB = new QCheckBox(QStringLiteral("active"), GroupBox5);
    MesureCB->setObjectName(QStringLiteral("MesureCB"));
    aide(MesureCB, QStringLiteral("|Lit sans enregistrer l'oscillo toutes les xx secondes"));
    EnregistreEdit = new QLineEdit(GroupBox5);
    EnregistreEdit->setObjectName(QStringLiteral("EnregistreEdit"));
    // A 2-pixel, frameless, read-only edit that focusEnregistre returns the focus to, so the
    // keyboard stays on this window after actions and dialogs.
    EnregistreEdit->setFixedWidth(2);
    EnregistreEdit->setFrame(false);
    EnregistreEdit->setReadOnly(true);
    l5->addWidget(MesureCB, 1);
    l5->addWidget(EnregistreEdit);
    panneau->addWidget(GroupBox5);

    AcqAutoGB = new QGroupBox(QStringLiteral("Acquisition automatique"), PanelValeur);
    AcqAutoGB->setObjectName(QStringLiteral("AcqAutoGB"));
    auto *la = new QVBoxLayout(AcqAutoGB);
    AcqAutoCB = new QCheckBox(QStringLiteral("active"), AcqAutoGB);
    AcqAutoCB->setObjectName(QStringLiteral("AcqAutoCB"));
    aide(AcqAutoCB, QStringLiteral("|Lit sans enregistrer l'oscillo toutes les xx secondes"));
    StopBtn = new QPushButton(QStringLiteral("Arrêt de l'acquisition"), AcqAutoGB);
    StopBtn->setObjectName(QStringLiteral("StopBtn"));
    StartBtn = new QPushButton(QStringLiteral("Lancer l'acquisition"), AcqAutoGB);
    StartBtn->setObjectName(QStringLiteral("StartBtn"));
    aide(StartBtn, QStringLiteral("Démarrage de l'acquisition"));
    for (QPushButton *b : {StopBtn, StartBtn})
        b->setFocusPolicy(Qt::NoFocus);
    // Both buttons at the same place: one of them shows at a time.
    auto *place = new QGridLayout;
    // Both buttons share one grid cell. actions() shows whichever startVisible or stopVisible asks
    // for.
    place->addWidget(StopBtn, 0, 0);
    place->addWidget(StartBtn, 0, 0);
    la->addWidget(AcqAutoCB);
    la->addLayout(place);
    StopBtn->hide();
    StartBtn->hide();
    // The automatic-acquisition box stays hidden until F8 makes the cycle call acqAutoVisible.
    AcqAutoGB->hide();
    panneau->addWidget(AcqAutoGB);
    panneau->addStretch(1);

    PanelValeur->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    ajustePanneau();

    // Status bar of five panels
    StatusBar = new QWidget(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    auto *ls = new QHBoxLayout(StatusBar);
    ls->setContentsMargins(2, 1, 2, 1);
    ls->setSpacing(2);
    // Minimum widths of the five panels; only the last one stretches.
    const int largeurs[5] = {100, 100, 100, 10, 50};
    for (size_t n = 0; n < 5; ++n) {
        auto *p = new QLabel(StatusBar);
        p->setObjectName(QStringLiteral("Panneau%1").arg(n));
        p->setFrameShape(QFrame::Panel);
        p->setFrameShadow(QFrame::Sunken);
        p->setMinimumWidth(largeurs[n]);
        p->setMinimumHeight(p->fontMetrics().height() + 4);
        Panneaux[n] = p;
        // The last panel takes the rest of the bar, as its messages are the longest.
        ls->addWidget(p, n == 4 ? 1 : 0);
    }
    // The sweep: its progress bar at the end of the bar, its texts in the last panel.
    balayage_ = new TBalayageFenetre(this);
    // The progress bar is kept to the height of a panel, so the bar does not grow when the sweep
    // shows it.
    balayage_->barre()->setMaximumHeight(Panneaux[4]->minimumHeight());
    ls->addWidget(balayage_->barre());
    racine->addWidget(StatusBar);
    balayage_->texteEtat = [this](const QString &t) {
        // The text is kept so that panneau() can put it back when a cycle clears panel 4.
        texteBalayage_ = t;
        Panneaux[4]->setText(t);
        Panneaux[4]->setToolTip(t);
    };
    // Each recorded sweep point schedules a full redraw rather than forcing one.
    balayage_->pointEnregistre = [this] { Oscillo->invalide(false); };
    balayage_->pompeFenetre = [this] { pompe(); };
    balayage_->etatChange = [this](bool enCours) {
        // When a sweep starts, the pending timer shot is dropped. In both directions the
        // continuous-update and acquisition controls follow the sweep. The last TEtatActions is
        // reapplied so that actions() re-evaluates what a running sweep allows.
        if (enCours) {
            Timer.stop();
            mult_->timerActif = false;
        }
        for (QWidget *w : std::initializer_list<QWidget *>{MesureCB, AcqAutoCB, StartBtn, StopBtn})
            w->setEnabled(!enCours);
        actions(etat_);
    };


    connect(EnregistreAction, &QAction::triggered, this, [this] { mult_->EnregistreExec(); });
    connect(UndoAction, &QAction::triggered, this, &TMultimetreForm::UndoExec);
    connect(ResetAction, &QAction::triggered, this, &TMultimetreForm::ResetActionExec);
    connect(KorvalisAction, &QAction::triggered, this, &TMultimetreForm::RegSaveExec);
    connect(StopAction, &QAction::triggered, this, &TMultimetreForm::StopActionExec);
    connect(BalayageAction, &QAction::triggered, this, &TMultimetreForm::BalayageExec);
    connect(FileOpen, &QAction::triggered, this, &TMultimetreForm::FileOpenExec);
    connect(FileSave, &QAction::triggered, this, &TMultimetreForm::FileSaveExec);
    connect(Action1, &QAction::triggered, this, &TMultimetreForm::ExitItemClick);
    // clicked fires only on user interaction, so the checks the cycle sets through mesureCoche and
    // acqAutoCoche do not come back to it.
    connect(MesureCB, &QCheckBox::clicked, this, [this](bool c) { mult_->setMesureCB(c); });
    connect(AcqAutoCB, &QCheckBox::clicked, this, [this](bool c) { mult_->setAcqAutoCB(c); });
    connect(StartBtn, &QPushButton::clicked, this, [this] { mult_->StartBtnClick(); });
    connect(StopBtn, &QPushButton::clicked, this, [this] { mult_->StopBtnClick(); });
    // textChanged follows every keystroke and every setText. majBoiteFrequence blocks these
    // signals while it writes the values in force.
    connect(EditMaxi, &QLineEdit::textChanged, this, &TMultimetreForm::EditMaxiChange);
    connect(EditMini, &QLineEdit::textChanged, this, &TMultimetreForm::EditMiniChange);
    connect(EditMaxi, &QLineEdit::editingFinished, this, &TMultimetreForm::EditMaxiExit);
    connect(EditMini, &QLineEdit::editingFinished, this, &TMultimetreForm::EditMiniExit);
    connect(logCB, &QCheckBox::clicked, this, &TMultimetreForm::logCBClick);
    connect(NumVoieRG, &TGroupeChoix::clicked, this, &TMultimetreForm::NumVoieRGClick);
}

void TMultimetreForm::peint(QPainter &p, const TRectangle &r)
{
    // OscilloPaint
    Graphe().couleurFond = palette().color(QPalette::Window);
    // The graph draws on the painter only for the duration of this call. The cursor is drawn only
    // while the continuous update is checked.
    Graphe().Canvas = &p;
    Graphe().DrawG(r);
    if (mult_->MesureCB)
        Graphe().AfficheCurseur();
    Graphe().Canvas = nullptr;
}

void TMultimetreForm::ajustePanneau()
{
    // The panel keeps the width of its widest text (170 pixels at least).
    const int largeur = std::max({170, PanelValeur->minimumWidth(), PanelValeur->sizeHint().width()});
    if (largeur != PanelValeur->minimumWidth()) {
        PanelValeur->setMinimumWidth(largeur);
        PanelValeur->setMaximumWidth(largeur);
    }
}

// ---- Channels -------------------------------------------------------------------------

void TMultimetreForm::InitVoies()
{
    ::InitVoies(Graphe());
    MajVoies();
}

void TMultimetreForm::MajVoies()
{
    Tgraphe &g = Graphe();
    ::MajVoies(g);
    // Only channels 0..4 have widgets, and any without a label or box is skipped. Channels above
    // DerniereVoie lose their title and hide their label, and active ones take the channel's
    // colour on both.
    for (int i = 0; i <= 4; ++i) {
        Tvoie &v = g.voie[size_t(i)];
        QLabel *l = v.LabelVoie;
        QGroupBox *b = v.GBvoie;
        if (!l || !b)
            continue;
        if (i <= g.DerniereVoie) {
            const QColor c = CouleurVoie[size_t(i)];
            b->setTitle(TitreVoie(v, i));
            QPalette pl = l->palette();
            pl.setColor(QPalette::WindowText, c);
            l->setPalette(pl);
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
            l->setText(v.Nom);
            l->show();
            QPalette pb = b->palette();
            pb.setColor(QPalette::WindowText, c);
            b->setPalette(pb);
        } else {
            b->setTitle(QString());
            l->hide();
        }
        if (i > 0) {
            // The tag is restored for channels 1..4, so a click on a box or label always names its
            // channel.
            l->setProperty("tag", i);
            b->setProperty("tag", i);
        }
    }
    majBoiteFrequence();
    ajustePanneau();
}

void TMultimetreForm::majBoiteFrequence()
{
    const Tvoie &x = Graphe().voie[VoieAbscisse];
    // Signals are blocked so that writing the range here does not run EditMaxiChange or
    // EditMiniChange, which would narrow the opposite bound.
    const QSignalBlocker b1(EditMaxi), b2(EditMini), b3(logCB);
    // The bounds let the range in force show as it is (a widening can pass them).
    if (std::isfinite(x.maxi) && std::isfinite(x.mini) && x.mini > 0 && x.maxi > x.mini) {
        EditMaxi->setMaxValue(std::max(EditMaxi->MaxValue(), x.maxi));
        EditMaxi->setMinValue(std::min(x.mini * 10, x.maxi));
        EditMini->setMinValue(std::min(EditMini->MinValue(), x.mini));
        EditMini->setMaxValue(std::max(x.maxi / 10, x.mini));
        for (auto [e, v] : {std::pair{EditMaxi, x.maxi}, std::pair{EditMini, x.mini}}) {
            e->SetValue(v);
            e->setText(TexteFloatEdit(e->Value(), e->NomUnite()));
        }
    }
    logCB->setChecked(x.AxeLog);
    // NumVoie 2 selects CH2; any other value shows CH1.
    NumVoieRG->setItemIndex(x.NumVoie == 2 ? 1 : 0);
}

void TMultimetreForm::VoieClick(int tag)
{
    // The timer is stopped before the modal dialog so that no cycle runs while a channel is being
    // edited.
    arretAcquisition = true;
    Timer.stop();
    mult_->timerActif = false;
    // Only the low seven bits of the tag count, and only channels 1..4 open the dialog.
    const int i = tag & 0x7F;
    if (i < 1 || i > 4)
        return;
    Tgraphe &g = Graphe();
    VoiesDlg->VoieLue = &g.voie[size_t(i)];
    int actives = 0;
    for (int k = 1; k <= 4; ++k)
        if (g.voie[size_t(k)].Active)
            ++actives;
    // The deactivate button appears only when another ordinate is active, so at least one ordinate
    // always stays.
    VoiesDlg->DesactiveBtn->setVisible(actives > 1);
    // When montreVoiesDlg is set, it replaces the modal exec. The dialog's result decides whether
    // the channel display is rebuilt.
    const int r = montreVoiesDlg ? montreVoiesDlg(*VoiesDlg) : VoiesDlg->exec();
    if (r == QDialog::Accepted)
        MajVoies();
    // The dialog's pointer into the graph is dropped as soon as it closes.
    VoiesDlg->VoieLue = nullptr;
    Oscillo->invalide(false);
    mult_->MajActions();
    focusEnregistre();
}

// ---- Actions ----------------------------------------------------------------------------

void TMultimetreForm::UndoExec()
{
    arretAcquisition = true;
    // Removes the last point by lowering the count, never below zero, and repaints at once.
    if (Graphe().NbrePoints > 0)
        --Graphe().NbrePoints;
    Oscillo->invalide(true);
    mult_->MajActions();
    focusEnregistre();
}

void TMultimetreForm::ResetActionExec()
{
    arretAcquisition = true;
    // Nothing is cleared unless the user confirms; the focus goes back to EnregistreEdit either
    // way.
    if (Confirm(QStringLiteral("Suppression des données courantes"))) {
        Graphe().NbrePoints = 0;
        Oscillo->invalide(true);
        mult_->MajActions();
    }
    focusEnregistre();
}

void TMultimetreForm::RegSaveExec()
{
    Timer.stop();
    mult_->timerActif = false;
    // The dialog is recreated if it is gone. Only an accepted dialog sends the table, and
    // MajActions then brings back the continuous update that was stopped above.
    if (!ConstanteDlg)
        ConstanteDlg = new TConstanteDlg(this);
    const int r = montreConstanteDlg ? montreConstanteDlg(*ConstanteDlg) : ConstanteDlg->exec();
    if (r == QDialog::Accepted)
        EnvoieDonnees();
    mult_->MajActions();
}

void TMultimetreForm::FileOpenExec()
{
    Timer.stop();
    mult_->timerActif = false;
    QString nom;
    if (demandeFichier) {
        nom = demandeFichier(false);
    } else {
        nom = DemandeFichier(this, QStringLiteral("Charger une configuration"), TSensFichier::ouvrir,
                             {QStringLiteral("Configuration (*.od)")}, QStringLiteral("od")).nom;
    }
    // A cancelled dialog gives an empty name. The cycle object then reapplies the MesureCB state,
    // restarting the continuous update that was stopped above.
    if (nom.isEmpty())
        mult_->MesureCBClick();
    else
        FileOpenAccept(nom);
}

void TMultimetreForm::FileSaveExec()
{
    Timer.stop();
    mult_->timerActif = false;
    QString nom;
    if (demandeFichier) {
        nom = demandeFichier(true);
    } else {
        nom = DemandeFichier(this, QStringLiteral("Sauvegarder la configuration"), TSensFichier::enregistrer,
                             {QStringLiteral("Configuration (*.od)")}, QStringLiteral("od")).nom;
    }
    if (nom.isEmpty())
        mult_->MesureCBClick();
    else
        FileSaveAccept(nom);
}

void TMultimetreForm::FileOpenAccept(const QString &nom)
{
    // The instrument is not touched here; the loaded channels and actions are shown again.
    LitConfig(nom);
    mult_->MajActions();
    focusEnregistre();
}

void TMultimetreForm::FileSaveAccept(const QString &nom)
{
    SauveConfig(nom);
    mult_->MajActions();
    focusEnregistre();
}

void TMultimetreForm::StopActionExec()
{
    // During a sweep, Stop only ends the sweep and is disabled so that it cannot be asked twice.
    // Otherwise the cycle object stops the continuous update and resets the instrument.
    if (balayageEnCours()) {
        // The sweep ends after the exchange in progress; the instrument is not reset.
        balayage_->arrete();
        StopAction->setEnabled(false);
        return;
    }
    mult_->StopActionExec();
}

// ---- Sweep --------------------------------------------------------------------------------

bool TMultimetreForm::balayageEnCours() const { return balayage_ && balayage_->enCours(); }

void TMultimetreForm::BalayageExec()
{
    // A second sweep is refused while one runs. A cancelled settings dialog hands the state back
    // through MajActions.
    if (balayageEnCours())
        return;
    Timer.stop();
    mult_->timerActif = false;
    TReglagesBalayage r;
    if (!balayage_->demande(r, montreBalayageDlg)) {
        mult_->MajActions();
        return;
    }
    lanceBalayage(r);
}

void TMultimetreForm::lanceBalayage(const TReglagesBalayage &r)
{
    if (balayageEnCours())
        return;
    Timer.stop();
    mult_->timerActif = false;
    {
        // The point recorder lives only while execute runs. execute returns when the sweep is
        // over, so everything below sees the finished sweep.
        TPointBalayageMult point(*mult_, this);
        balayage_->execute(r, constructeur, &session().echange, session().rigol(), point);
    }
    // Its summary stays while the graph holds its points.
    pointsBalayage_ = Graphe().NbrePoints;
    majBoiteFrequence();
    // The continuous update as it was before the sweep.
    mult_->MajActions();
    Oscillo->invalide(false);
    if (fermerApresBalayage_) {
        fermerApresBalayage_ = false;
        // A close asked during the sweep was ignored. It is replayed once control returns to the
        // event loop, after this method and the sweep have unwound.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// ---- Frequency box ----------------------------------------------------------------------

void TMultimetreForm::EditMaxiChange()
{
    // Keeps a decade between the bounds: Maxi 20000 Hz lets Mini go up to 2000 Hz. The graph takes
    // the new maximum and repaints later.
    EditMini->setMaxValue(EditMaxi->Value() / 10);
    Graphe().voie[VoieAbscisse].maxi = EditMaxi->Value();
    Oscillo->invalide(false);
}

void TMultimetreForm::EditMiniChange()
{
    // With Mini at 100 Hz, Maxi can go no lower than 1000 Hz.
    EditMaxi->setMinValue(EditMini->Value() * 10);
    Graphe().voie[VoieAbscisse].mini = EditMini->Value();
    Oscillo->invalide(false);
}

namespace {
// The typed value, bounded, and the text of the value in force (a text that cannot be read
// gives the lowest value, as the box's own bounding does).
void valeurTapee(TFloatEdit *e)
{
    // Only the first "Hz" is removed before parsing. SetValue applies the box's bounds, and the
    // text is rewritten only when it differs from the value's canonical form.
    QString t = e->text();
    const qsizetype hz = t.indexOf(QStringLiteral("Hz"));
    if (hz >= 0)
        t.remove(hz, 2);
    e->SetValue(ParseNumber(t.trimmed()));
    const QString texte = TexteFloatEdit(e->Value(), e->NomUnite());
    if (e->text() != texte)
        e->setText(texte);
}
} // namespace

// The graph takes the value even when the text did not change ("20 kHz" typed in full).
void TMultimetreForm::EditMaxiExit()
{
    // The change handler is called explicitly because textChanged does not fire when the rewritten
    // text equals what was shown.
    valeurTapee(EditMaxi);
    EditMaxiChange();
}

void TMultimetreForm::EditMiniExit()
{
    valeurTapee(EditMini);
    EditMiniChange();
}

void TMultimetreForm::logCBClick() { Graphe().voie[VoieAbscisse].AxeLog = logCB->isChecked(); }

void TMultimetreForm::NumVoieRGClick()
{
    // A selection index of -1 (nothing chosen) is clamped, so NumVoie is always 1 or 2.
    Graphe().voie[VoieAbscisse].NumVoie = uint8_t(std::max(NumVoieRG->itemIndex(), 0) + 1);
}

// ---- Configuration and hand-over ----------------------------------------------------------

void TMultimetreForm::LitConfig(const QString &nom)
{
    // A missing file leaves everything unchanged.
    if (!QFileInfo::exists(nom))
        return;
    TConfigMultimetre c;
    // Only a successful read sets the constant's name and unit and the continuous-update state.
    // The check box is set without signals, and the cycle's flag is set directly.
    if (::LitConfig(nom, Graphe().voie, c)) {
        ConstanteDlg->NomConstEdit->setText(c.nomConstante);
        ConstanteDlg->UniteConstEdit->setText(c.uniteConstante);
        mesureCoche(c.mesure);
        mult_->MesureCB = c.mesure;
    }
    // Runs whether or not the read succeeded, before MajVoies rebuilds the channel display from
    // the table.
    Graphe().DerniereVoie = 0;
    MajVoies();
    Oscillo->invalide(false);
}

void TMultimetreForm::SauveConfig(const QString &nom)
{
    // A failed save is not reported: the previous file stays as it was.
    ::SauveConfig(nom, Graphe().voie, mult_->MesureCB);
}

void TMultimetreForm::EnvoieDonnees()
{
    TInfosPage infos = ConstanteDlg->infos();
    // The hand-over carries the scope's identity alongside the constant dialog's page information.
    infos.identification = session().IdentiteScope;
    TTransfertMultimetre t;
    {
        TCurseurAttente sablier;
        t = PrepareTransfertMultimetre(Graphe(), AcqAutoCB->isChecked(), infos);
        // The points are shown as they were sorted.
        Oscillo->invalide(false);
        // dde_, when set, replaces the session's Korvalis link. The wait cursor covers preparation
        // and sending, and is restored even if either throws.
        TFormDDE &dde = dde_ ? *dde_ : session().lienKorvalis();
        dde.Execute(t.ordre, t.texte);
    }
    // The dialog's next choice comes from the transfer prepared above.
    ConstanteDlg->setChoix(t.choixSuivant);
}

// ---- IVueMultimetre ---------------------------------------------------------------------

void TMultimetreForm::panneau(int n, const QString &texte)
{
    // Panels outside 0..4 are ignored.
    if (n < 0 || n >= 5)
        return;
    // A cycle clears the bar: the sweep's last text stays while it describes the graph.
    if (n == 4 && texte.isEmpty() && !texteBalayage_.isEmpty()
        && (balayageEnCours() || Graphe().NbrePoints == pointsBalayage_)) {
        Panneaux[4]->setText(texteBalayage_);
        return;
    }
    Panneaux[size_t(n)]->setText(texte);
}

void TMultimetreForm::labelVoie(int i, const QString &texte)
{
    // Channels outside 0..4 have no widgets here and are ignored. A new text can widen the panel.
    if (i >= 0 && i <= 4)
        if (QLabel *l = Graphe().voie[size_t(i)].LabelVoie) {
            l->setText(texte);
            ajustePanneau();
        }
}

void TMultimetreForm::hintVoie(int i, const QString &texte)
{
    if (i >= 0 && i <= 4)
        if (QLabel *l = Graphe().voie[size_t(i)].LabelVoie)
            l->setToolTip(texte);
}

void TMultimetreForm::titreVoie(int i, const QString &texte)
{
    if (i >= 0 && i <= 4)
        if (QGroupBox *b = Graphe().voie[size_t(i)].GBvoie) {
            b->setTitle(texte);
            // The range of the abscissa was widened.
            if (i == VoieAbscisse)
                majBoiteFrequence();
            ajustePanneau();
        }
}

void TMultimetreForm::erreurLecture(bool visible, const QString &texte)
{
    // An empty text keeps the last message while shown, and puts the default message back when
    // hiding. adjustSize matters because the label has no layout to size it.
    if (!texte.isEmpty())
        LabelErreurlecture->setText(texte);
    else if (!visible)
        LabelErreurlecture->setText(QStringLiteral("Données instables (cf Avg)"));
    LabelErreurlecture->adjustSize();
    LabelErreurlecture->setVisible(visible);
}

void TMultimetreForm::erreurVisible(bool visible) { LabelErreur->setVisible(visible); }

void TMultimetreForm::actions(const TEtatActions &e)
{
    // The state is kept so that the sweep's etatChange can reapply it when the sweep starts or
    // ends.
    etat_ = e;
    // During a sweep the points are the sweep's: nothing else records or removes them, and
    // Stop ends the sweep.
    const bool libre = !balayageEnCours();
    EnregistreAction->setEnabled(libre && e.enregistre);
    UndoAction->setEnabled(libre && e.undo);
    ResetAction->setEnabled(libre && e.reset);
    KorvalisAction->setEnabled(libre && e.korvalis);
    // During a sweep Stop stays enabled to end it, and opening, saving and a new sweep are
    // refused.
    StopAction->setEnabled(e.stop || !libre);
    for (QAction *a : {FileOpen, FileSave, BalayageAction})
        a->setEnabled(libre);
    StartBtn->setVisible(e.startVisible);
    StopBtn->setVisible(e.stopVisible);
}

void TMultimetreForm::minuterie(bool actif, int intervalleMs)
{
    // No continuous update during a sweep (its cycles are the sweep's), nor in a closed
    // window (a cycle that the close interrupted ends here).
    if (actif && !balayageEnCours() && isVisible())
        Timer.start(intervalleMs);
    else
        Timer.stop();
}

void TMultimetreForm::mesureCoche(bool coche)
{
    // Signals are blocked, so that no handler connected to the box takes the cycle's change for a
    // user's.
    const QSignalBlocker b(MesureCB);
    MesureCB->setChecked(coche);
}

void TMultimetreForm::acqAutoCoche(bool coche)
{
    const QSignalBlocker b(AcqAutoCB);
    AcqAutoCB->setChecked(coche);
}

void TMultimetreForm::acqAutoVisible() { AcqAutoGB->show(); }

void TMultimetreForm::repeint(bool immediat) { Oscillo->invalide(immediat); }

void TMultimetreForm::dessine(const std::function<void()> &dessin)
{
    // The graph's canvas points at the cached image's painter only while the drawing runs, and is
    // cleared before the painter ends.
    Oscillo->dessine([this, &dessin](QPainter &p) {
        Graphe().Canvas = &p;
        dessin();
        Graphe().Canvas = nullptr;
    });
}

void TMultimetreForm::focusEnregistre()
{
    // The focus is moved only while the edit is visible.
    if (EnregistreEdit->isVisible())
        EnregistreEdit->setFocus();
}

void TMultimetreForm::message(const QString &texte) { Inform(texte); }

void TMultimetreForm::pompe() { QCoreApplication::processEvents(); }

// ---- Events -----------------------------------------------------------------------------

void TMultimetreForm::FormActivate()
{
    setWindowTitle(QStringLiteral("Acquisition : Bode avec ") + session().IdentiteScope);
    // The flag is cleared before the startup work, so that an activation coming back during it (a
    // message box closing) does not run it again. The startup configuration is read before the
    // probe check.
    if (mult_->PremiereFois) {
        mult_->PremiereFois = false;
        const QString fichier = FichierConfigDemarrage(parametres_);
        if (!fichier.isEmpty())
            LitConfig(fichier);
        mult_->VerifieSondes();
    }
    // The instrument may have changed since the last activation.
    if (mult_->EcarteVoiesNonMesurables())
        MajVoies();
    // Restores the actions, and with them the continuous update that deactivation stopped.
    mult_->MajActions();
    focusEnregistre();
}

bool TMultimetreForm::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        FormActivate();
        break;
    case QEvent::WindowDeactivate:
        // FormDeactivate
        Timer.stop();
        mult_->timerActif = false;
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool TMultimetreForm::toucheApercue(QKeyEvent *k)
{
    // During a sweep, space is swallowed so that it records nothing, and every other key passes.
    if (balayageEnCours())
        return k->key() == Qt::Key_Space;
    // F8 is taken only without Ctrl or Alt, and space only without Ctrl, Alt or Meta. Space is
    // consumed only when the record action is enabled.
    if (k->key() == Qt::Key_F8 && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return mult_->FormShortCut(Qt::Key_F8);
    if (k->key() != Qt::Key_Space || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    return mult_->ToucheEspace();
}

bool TMultimetreForm::eventFilter(QObject *obj, QEvent *e)
{
    // The application-wide filter acts only on widgets of this window, and the cast follows the
    // isWidgetType check.
    if (obj->isWidgetType()) {
        auto *w = static_cast<QWidget *>(obj);
        if (e->type() == QEvent::KeyPress && w->window() == this)
            if (toucheApercue(static_cast<QKeyEvent *>(e)))
                return true;
        // A left release on one of the four boxes or their labels opens the channel dialog, except
        // during a sweep. Returning true keeps the click from the widget.
        if (e->type() == QEvent::MouseButtonRelease && w->window() == this && !balayageEnCours()
            && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
            const QVariant tag = w->property("tag");
            for (size_t i = 0; i < 4; ++i)
                if ((w == GroupBox[i] || w == Label[i]) && tag.isValid()) {
                    VoieClick(tag.toInt());
                    return true;
                }
        }
    }
    return QWidget::eventFilter(obj, e);
}

void TMultimetreForm::closeEvent(QCloseEvent *e)
{
    // The close is deferred: the sweep stops after its current exchange, and lanceBalayage closes
    // the window once execute returns.
    if (balayageEnCours()) {
        // The sweep stops first; the window closes once it has returned.
        balayage_->arrete();
        fermerApresBalayage_ = true;
        e->ignore();
        return;
    }
    // FormCloseQuery
    if (Graphe().NbrePoints > 0 && !Confirm(QStringLiteral("Abandon"))) {
        e->ignore();
        return;
    }
    // FormClose
    arretAcquisition = true;
    Timer.stop();
    mult_->timerActif = false;
    // The configuration is saved to the default file on every accepted close.
    SauveConfig(FichierConfigDefaut());
    // A close made while a cycle waits: the cycle gives the panel back as it ends.
    if (!mult_->occupe()) {
        try {
            // The serial Rigol gets its key-unlock command. USB, VISA and Siglent instruments go
            // through unLock, and other makers get nothing.
            switch (constructeur) {
            case oRigol: instrument_->EnvoieCommandeSimple(":KEY:LOCK DIS"); break;
            case oRigolUSB:
            case oRigolVisa:
            case oSiglent: instrument_->unLock(); break;
            default: break;
            }
        } catch (const std::exception &) {
            // the instrument is gone: its panel stays as it is
        }
    }
    // The session leaves the multimeter's mode whether or not the panel could be unlocked.
    session().SetMode(mNone);
    e->accept();
}

void TMultimetreForm::hideEvent(QHideEvent *e)
{
    // A hidden window keeps no timer armed, matching the visibility check on timeout.
    Timer.stop();
    mult_->timerActif = false;
    QWidget::hideEvent(e);
}
