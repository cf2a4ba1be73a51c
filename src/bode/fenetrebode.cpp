/*
 * A window that drives Bode measurements: TMesureBode, built on the session's exchange, measures
 * one frequency point, and the results are copied into the graph Graphe, whose points are
 * recorded, removed, sorted and sent over a TFormDDE link. The lance method feeds Graphe's
 * settings to the measurement and then handles what was requested while it ran: a queued "*RST", a
 * deferred close, or the next continuous step. Continuous mode is a single-shot one-second Timer1
 * that is restarted after each measurement. A sweep runs synchronously inside TBalayageFenetre,
 * which reports back through callbacks set in the constructor. Settings are loaded at construction
 * and saved in the destructor, and closing is deferred while a sweep or a measurement still holds
 * the instrument.
 */
#include "bode/fenetrebode.h"

#include "bode/balayagebode.h"
#include "bode/graphebode.h"
#include "bode/reglagesbode.h"
#include "bode/voiebodedlg.h"
#include "export/constantedlg.h"
#include "export/formedde.h"
#include "export/groupechoix.h"
#include "export/page.h"
#include "generator/balayagedlg.h"
#include "generator/balayagefenetre.h"
#include "instrument/session.h"
#include "link/echange.h"
#include "link/parsenumber.h"
#include "measure/floatedit.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

// A drawing area: paints through its owner into a raster picture, then shows it.
class TZoneDessin : public QWidget {
public:
    // Opaque painting is allowed because paintEvent always covers the whole widget with the
    // picture, so Qt need not clear the background first. The expanding policy lets the layout's
    // stretch factors share the free height.
    explicit TZoneDessin(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    // Paints into the given rectangle of the picture. When it is empty, image() returns a plain
    // white picture.
    std::function<void(QPainter &, const QRect &)> dessine;
    // Builds a fresh picture at the widget's current size each time it is called, both for the
    // screen and for imageGraphe/imageOscillo. The size is at least 1 by 1, so a widget that has
    // not yet been laid out still gives a valid image.
    QImage image()
    {
        QImage img(std::max(width(), 1), std::max(height(), 1), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::white);
        if (dessine) {
            QPainter p(&img);
            dessine(p, img.rect());
        }
        return img;
    }

protected:
    // The event's region is ignored: every repaint redraws and copies the whole picture.
    void paintEvent(QPaintEvent *) override
    {
        const QImage img = image();
        QPainter p(this);
        p.drawImage(0, 0, img);
    }
};

namespace {

// Scope guard for the wait cursor. Override cursors stack in Qt, so each construction is paired
// with exactly one restore, which also runs when an exception leaves the scope.
struct TCurseurAttente {
    TCurseurAttente() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TCurseurAttente() { QApplication::restoreOverrideCursor(); }
};

// The tool bar images, 20 by 20 pixels.
QIcon image(int indice)
{
    // Starts transparent, so an index with no case below (6, for example) gives an empty icon.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPen trait(QColor(40, 40, 40), 2);
    switch (indice) {
    case 0:   // stop
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 30, 30));
        p.drawRoundedRect(QRectF(3, 3, 14, 14), 2, 2);
        break;
    case 1:   // record
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(220, 40, 40));
        p.drawEllipse(QRectF(3, 3, 14, 14));
        break;
    case 2: {   // undo
        p.setPen(trait);
        QPainterPath c;
        c.moveTo(15, 16);
        c.cubicTo(17, 6, 8, 4, 5, 9);
        p.drawPath(c);
        p.setBrush(QColor(40, 40, 40));
        p.drawPolygon(QPolygonF({QPointF(2, 5), QPointF(8, 11), QPointF(2, 12)}));
        break;
    }
    case 3:   // reset
        p.setPen(QPen(QColor(200, 30, 30), 3));
        p.drawLine(4, 4, 16, 16);
        p.drawLine(16, 4, 4, 16);
        break;
    case 4:   // add to the page
        p.setPen(QPen(QColor(0, 120, 0), 3));
        p.drawLine(10, 3, 10, 17);
        p.drawLine(3, 10, 17, 10);
        break;
    case 5:   // to Korvalis
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 90, 200));
        p.drawPolygon(QPolygonF({QPointF(2, 7), QPointF(10, 7), QPointF(10, 2), QPointF(18, 10), QPointF(10, 18),
                                 QPointF(10, 13), QPointF(2, 13)}));
        break;
    case 7:   // exit
        p.setPen(trait);
        p.setBrush(QColor(230, 200, 140));
        p.drawRect(QRectF(4, 2, 10, 16));
        p.setBrush(QColor(40, 40, 40));
        p.drawEllipse(QPointF(11, 10), 1, 1);
        break;
    case 10: {   // sweep: a sine whose period shortens, and the arrow of the frequency
        p.setPen(QPen(QColor(30, 90, 200), 2));
        QPainterPath c;
        c.moveTo(2, 10);
        // The phase is 2π(1.2t + 2.2t²), where t goes from 0 to 1 across x = 2..18. Its rate, 1.2
        // + 4.4t, rises from 1.2 to 5.6 cycles per width, so the waves tighten towards the right.
        for (double x = 2; x <= 18; x += 0.25) {
            const double t = (x - 2) / 16;
            c.lineTo(x, 10 - 6 * std::sin(2 * M_PI * (1.2 * t + 2.2 * t * t)));
        }
        p.drawPath(c);
        p.setPen(QPen(QColor(40, 40, 40), 1));
        p.setBrush(QColor(40, 40, 40));
        p.drawLine(QPointF(3, 18.5), QPointF(15, 18.5));
        p.drawPolygon(QPolygonF({QPointF(19, 18.5), QPointF(15, 16.5), QPointF(15, 20.5)}));
        break;
    }
    case 8:   // continuous, up
    case 9:   // continuous, down
        p.setPen(QPen(QColor(60, 60, 60), 1));
        // Index 9, green, is shown while continuous mode is on (ContinuBtnClick). Index 8, grey,
        // is shown when it is off (arreteContinu).
        p.setBrush(indice == 9 ? QColor(30, 180, 30) : QColor(190, 190, 190));
        p.drawEllipse(QRectF(3, 3, 14, 14));
        break;
    default:
        break;
    }
    return QIcon(pm);
}

// Builds one tool bar button. The buttons never take focus, so a space bar press cannot click the
// focused button; the window handles the space itself.
QToolButton *bouton(QWidget *parent, const char *nom, const QString &texte, int indice, const QString &aide)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(nom));
    b->setText(texte);
    b->setIcon(image(indice));
    b->setIconSize(QSize(20, 20));
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setFocusPolicy(Qt::NoFocus);
    // Hints: the short part before the bar, the long part after it.
    const qsizetype barre = aide.indexOf(QLatin1Char('|'));
    // "Enregistre|Clic…" gives the tooltip "Enregistre" and the status tip the long text.
    // "|Arrêt…" has an empty short part, so its tooltip falls back to the long text. Text without
    // a bar is used for both.
    const QString court = barre < 0 ? aide : aide.left(barre);
    const QString longue = barre < 0 ? aide : aide.mid(barre + 1);
    b->setToolTip(court.isEmpty() ? longue : court);
    b->setStatusTip(longue);
    return b;
}

// A large bold value label. Its minimum width is measured on a wide sample text, so the box does
// not resize as the values change.
QLabel *valeur(QWidget *parent, const char *nom, bool blanc)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(nom));
    QFont f(QStringLiteral("Korvalis"));
    f.setPointSize(14);
    f.setBold(true);
    l->setFont(f);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumWidth(QFontMetrics(f).horizontalAdvance(QStringLiteral("G=-100.0dB  ")));
    l->setMinimumHeight(QFontMetrics(f).height() + 6);
    // Non-white labels get black text. The white ones are restyled by couleurBoite with white text
    // on their channel colour.
    if (!blanc)
        l->setStyleSheet(QStringLiteral("QLabel { color: black; }"));
    return l;
}

// Unlike bouton, there is no fallback here. With no bar, indexOf gives -1, and both left(-1) and
// mid(0) return the whole text.
void aideBoite(QWidget *w, const QString &aide)
{
    const qsizetype barre = aide.indexOf(QLatin1Char('|'));
    w->setToolTip(aide.left(barre));
    w->setStatusTip(aide.mid(barre + 1));
}

} // namespace

// An accepted close deletes the window (WA_DeleteOnClose), and the destructor then saves the
// settings. mesure_ is bound to the exchange of session(), which may be a session owned by this
// window.
TBodeForm::TBodeForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("BodeForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Acquisition : Bode avec oscilloscope Sefram 5150"));
    mesure_ = std::make_unique<TMesureBode>(session().echange, this);

    auto *racine = new QVBoxLayout(this);
    racine->setSpacing(4);
    auto *barre = new QHBoxLayout;
    EnregistreBtn = bouton(this, "EnregistreBtn", QStringLiteral("Enregistrer"), 1,
                           QStringLiteral("Enregistre|Clic ou barre d'espace : enregistre la valeur courante "));
    StopBtn = bouton(this, "StopBtn", QStringLiteral("Stop"), 0,
                     QStringLiteral("|Arrêt de l'attente de la réponse de l'oscillo (et Reset)"));
    UndoBtn = bouton(this, "UndoBtn", QStringLiteral("Défaire"), 2, QStringLiteral("|Suppression de la dernière acquisition"));
    ResetDataBtn = bouton(this, "ResetDataBtn", QStringLiteral("R à Z"), 3, QStringLiteral("|Remise à zéro de l'acquisition"));
    AddDataBtn = bouton(this, "AddDataBtn", QStringLiteral("Ajouter"), 4,
                        QStringLiteral("|Ajoute les données dans la page courante de Korvalis"));
    RegSaveBtn = bouton(this, "RegSaveBtn", QStringLiteral("Korvalis"), 5, QStringLiteral("|Envoi des données courantes vers Korvalis"));
    ExitBtn = bouton(this, "ExitBtn", QStringLiteral("Quitter"), 7, QStringLiteral("|Fin du mode diagramme de Bode"));
    // This help has no bar, so the tooltip and the status tip are the same text.
    ContinuBtn = bouton(this, "ContinuBtn", QStringLiteral("On/Off"), 8, QStringLiteral("Mesure en continu"));
    ContinuBtn->setCheckable(true);
    BalayageBtn = bouton(this, "BalayageBtn", QStringLiteral("Balayage"), 10,
                         QStringLiteral("Balayage|Balayage automatique en fréquence avec un générateur programmable"));
    for (QToolButton *b : {EnregistreBtn, StopBtn, UndoBtn, ResetDataBtn, AddDataBtn, RegSaveBtn, ExitBtn, ContinuBtn,
                           BalayageBtn})
        barre->addWidget(b);
    barre->addStretch();
    racine->addLayout(barre);
    // Stop stays disabled until stopActif or a running sweep enables it.
    StopBtn->setEnabled(false);

    PanelErreur = new QLabel(this);
    PanelErreur->setObjectName(QStringLiteral("PanelErreur"));
    PanelErreur->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
    PanelErreur->setAlignment(Qt::AlignCenter);
    PanelErreur->setWordWrap(true);
    PanelErreur->hide();
    racine->addWidget(PanelErreur);

    auto *boites = new QHBoxLayout;
    const QString aideGrandeur = QStringLiteral("Cliquer ici|cliquer pour modifier la grandeur à mesurer");
    GroupBox1 = new QGroupBox(QStringLiteral("Fréquence"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    aideBoite(GroupBox1, QStringLiteral("Cliquer ici|cliquer pour modifier les options liées à la fréquence"));
    auto *lFreq = new QGridLayout(GroupBox1);
    LabelFreq = valeur(GroupBox1, "LabelFreq", true);
    EditMaxi = new TFloatEdit(GroupBox1);
    EditMaxi->setObjectName(QStringLiteral("EditMaxi"));
    EditMaxi->setNomUnite(QStringLiteral("Hz"));
    // These are the initial bounds and values only. litReglages and majBoiteFrequence later widen
    // the bounds and write the graph's range.
    EditMaxi->setMinValue(100);
    EditMaxi->setMaxValue(1000000);
    EditMaxi->SetValue(1000);
    EditMini = new TFloatEdit(GroupBox1);
    EditMini->setObjectName(QStringLiteral("EditMini"));
    EditMini->setNomUnite(QStringLiteral("Hz"));
    EditMini->setMinValue(1);
    EditMini->setMaxValue(1000);
    EditMini->SetValue(100);
    logCB = new QCheckBox(QStringLiteral("Axe logarithmique"), GroupBox1);
    logCB->setObjectName(QStringLiteral("logCB"));
    lFreq->addWidget(LabelFreq, 0, 0, 1, 2);
    lFreq->addWidget(EditMini, 1, 0);
    lFreq->addWidget(EditMaxi, 1, 1);
    lFreq->addWidget(logCB, 2, 0, 1, 2);
    boites->addWidget(GroupBox1);

    // Every value box gets the same click-to-change help. Clicks on the box or its label are
    // caught in eventFilter.
    auto boite = [&](QGroupBox *&g, const char *nomBoite, const QString &titre, QLabel *&l, const char *nomLabel,
                     bool blanc) {
        g = new QGroupBox(titre, this);
        g->setObjectName(QLatin1String(nomBoite));
        aideBoite(g, aideGrandeur);
        auto *lay = new QVBoxLayout(g);
        l = valeur(g, nomLabel, blanc);
        lay->addWidget(l);
        lay->addStretch();
        boites->addWidget(g);
    };
    boite(GroupBox2, "GroupBox2", QStringLiteral("Gain"), LabelGain, "LabelGain", true);
    boite(GroupBox3, "GroupBox3", QStringLiteral("Phase"), LabelPhase, "LabelPhase", true);
    boite(GroupBox4, "GroupBox4", QStringLiteral("Voie 1"), Label1, "Label1", false);
    boite(GroupBox5, "GroupBox5", QStringLiteral("Voie 2"), Label2, "Label2", false);
    // Index 0 (CH1) or 1 (CH2). lance passes 1 or 2 to the measurement.
    NumVoieRG = new TGroupeChoix(QStringLiteral("Voie de référence"), 1, this);
    NumVoieRG->setObjectName(QStringLiteral("NumVoieRG"));
    NumVoieRG->setItems({QStringLiteral("CH1"), QStringLiteral("CH2")});
    NumVoieRG->setItemIndex(0);
    boites->addWidget(NumVoieRG);
    boites->addStretch();
    racine->addLayout(boites);

    Oscillo = new TZoneDessin(this);
    Oscillo->setObjectName(QStringLiteral("Oscillo"));
    // Oscillo paints the Bode graph through dessineGraphe, and PaintBox1 paints the two sampled
    // channels through dessineOscillo. They share the height in the ratio 3:2.
    Oscillo->dessine = [this](QPainter &p, const QRect &r) { dessineGraphe(p, r); };
    Oscillo->setMinimumHeight(220);
    PaintBox1 = new TZoneDessin(this);
    PaintBox1->setObjectName(QStringLiteral("PaintBox1"));
    PaintBox1->dessine = [this](QPainter &p, const QRect &r) { dessineOscillo(p, r); };
    PaintBox1->setMinimumHeight(140);
    racine->addWidget(Oscillo, 3);
    racine->addWidget(PaintBox1, 2);

    // The sweep: its status bar appears with the first sweep and keeps its last text.
    balayage_ = new TBalayageFenetre(this);
    BarreEtat = new QWidget(this);
    BarreEtat->setObjectName(QStringLiteral("BarreEtat"));
    auto *etat = new QHBoxLayout(BarreEtat);
    etat->setContentsMargins(0, 0, 0, 0);
    LabelEtat = new QLabel(BarreEtat);
    LabelEtat->setObjectName(QStringLiteral("LabelEtat"));
    LabelEtat->setFrameShape(QFrame::Panel);
    LabelEtat->setFrameShadow(QFrame::Sunken);
    LabelEtat->setMinimumWidth(100);
    // An ignored horizontal size keeps long status texts from widening the window. The full text
    // remains readable in the tooltip.
    LabelEtat->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    etat->addWidget(LabelEtat, 1);
    etat->addWidget(balayage_->barre());
    BarreEtat->hide();
    racine->addWidget(BarreEtat);
    balayage_->texteEtat = [this](const QString &t) {
        LabelEtat->setText(t);
        LabelEtat->setToolTip(t);
    };
    // Called after each sweep point, so the boxes, the graph and the buttons follow the sweep as
    // it runs.
    balayage_->pointEnregistre = [this] {
        majBoiteFrequence();
        Oscillo->update();
        majBoutons();
    };
    // balayage_->execute runs inside lanceBalayage, so the window only stays responsive through
    // this pump.
    balayage_->pompeFenetre = [this] { pompe(); };
    // A starting sweep ends continuous mode and shows the status bar. The reference channel is
    // locked, and Stop is enabled, only while the sweep runs.
    balayage_->etatChange = [this](bool enCours) {
        if (enCours) {
            arreteContinu();
            BarreEtat->show();
        }
        NumVoieRG->setEnabled(!enCours);
        StopBtn->setEnabled(enCours);
        majBoutons();
    };

    // A single shot that Timer1Timer restarts after lance returns. The one-second gap therefore
    // counts from the end of each measurement, not at a fixed period.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);

    // Creation, in order: the graphs, the page dialog, the channels, the settings, the buffers.
    Graphe.couleurFond = Qt::white;
    GrapheOsc.couleurFond = Qt::white;
    // litReglages reads ConstanteDlg_ and NumVoieRG, so both must exist first. InitGrapheBode runs
    // before it, so the graph's defaults become the fallback values for the settings file.
    ConstanteDlg_ = ConstanteDlgProgramme();
    InitGrapheBode(Graphe);
    litReglages();
    majBoiteFrequence();
    majBoutons();

    connect(EnregistreBtn, &QToolButton::clicked, this, &TBodeForm::EnregistreBtnClick);
    connect(BalayageBtn, &QToolButton::clicked, this, &TBodeForm::BalayageBtnClick);
    connect(StopBtn, &QToolButton::clicked, this, &TBodeForm::StopBtnClick);
    connect(UndoBtn, &QToolButton::clicked, this, &TBodeForm::UndoBtnClick);
    connect(ResetDataBtn, &QToolButton::clicked, this, &TBodeForm::ResetDataBtnClick);
    connect(AddDataBtn, &QToolButton::clicked, this, &TBodeForm::AddDataBtnClick);
    connect(RegSaveBtn, &QToolButton::clicked, this, &TBodeForm::RegSaveBtnClick);
    connect(ExitBtn, &QToolButton::clicked, this, &TBodeForm::ExitBtnClick);
    connect(ContinuBtn, &QToolButton::clicked, this, &TBodeForm::ContinuBtnClick);
    connect(Timer1, &QTimer::timeout, this, &TBodeForm::Timer1Timer);
    connect(logCB, &QCheckBox::clicked, this, &TBodeForm::logCBClick);
    // While majBoiteFrequence writes the boxes, the link is skipped. Otherwise Maxi's minimum
    // follows Mini: Mini 50 Hz sets Maxi ≥ 500 Hz. eventFilter sets the mirror bound, Mini ≤
    // Maxi/10.
    connect(EditMini, &QLineEdit::textChanged, this, [this] {
        if (!majFrequence_)
            EditMaxi->setMinValue(EditMini->Value() * 10);
        frequenceEditee();
    });
    connect(EditMaxi, &QLineEdit::textChanged, this, &TBodeForm::frequenceEditee);

    // The window sees the key presses (the space bar) before its controls, and the clicks on
    // the value boxes.
    for (QWidget *w : findChildren<QWidget *>())
        if (w->window() == this)
            w->installEventFilter(this);
    setWindowState(Qt::WindowMaximized);
    FormActivate();
}

// The settings come from Graphe and NumVoieRG, which are still alive here because child widgets
// are destroyed after this body.
TBodeForm::~TBodeForm()
{
    Timer1->stop();
    mesure_->forceArret();
    ecritReglages();
}

// The global session is checked first on every call. A private session is created only when there
// is none, and it lives as long as the window.
TSessionInstrument &TBodeForm::session()
{
    if (TSessionInstrument *s = SessionInstrument())
        return *s;
    if (!sessionPropre_)
        sessionPropre_ = std::make_unique<TSessionInstrument>();
    return *sessionPropre_;
}

// executeDialogue, when set, replaces the modal exec of every dialog opened through here.
int TBodeForm::execute(QDialog *d)
{
    return executeDialogue ? executeDialogue(d) : d->exec();
}

// ---------------------------------------------------------------- settings

void TBodeForm::litReglages()
{
    // The record is first filled with the current values, so whatever ChargeReglagesBode leaves
    // untouched keeps its present value. Everything is then copied back into the dialog, the graph
    // and the channel choice.
    TReglagesBode r;
    const TInfosPage infos = ConstanteDlg_->infos();
    r.nomConstante = infos.parametre.nom;
    r.uniteConstante = infos.parametre.unite;
    const Tvoie &f = Graphe.voie[VoieFrequence], &g = Graphe.voie[VoieGain], &p = Graphe.voie[VoiePhase];
    r.maxiF = f.maxi;
    r.miniF = f.mini;
    r.logX = f.AxeLog;
    r.maxiGain = g.maxi;
    r.miniGain = g.mini;
    // Colours are packed as red in the low byte, then green, then blue: (255, 128, 0) becomes
    // 0x0080FF.
    auto entier = [](const QColor &c) { return quint32(c.red() | (c.green() << 8) | (c.blue() << 16)); };
    auto couleur = [](quint32 v) { return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)); };
    r.couleurG = entier(CouleurVoie[VoieGain]);
    r.logY = g.AxedB;
    r.couleurP = entier(CouleurVoie[VoiePhase]);
    r.degre = angleEnDegre;
    r.maxiPhase = p.maxi;
    r.miniPhase = p.mini;
    r.ref = NumVoieRG->itemIndex() + 1;
    ChargeReglagesBode(FichierReglagesBode(), r);

    ConstanteDlg_->NomConstEdit->setText(r.nomConstante);
    ConstanteDlg_->UniteConstEdit->setText(r.uniteConstante);
    Tvoie &fm = Graphe.voie[VoieFrequence], &gm = Graphe.voie[VoieGain], &pm = Graphe.voie[VoiePhase];
    fm.maxi = r.maxiF;
    fm.mini = r.miniF;
    fm.AxeLog = r.logX;
    gm.maxi = r.maxiGain;
    gm.mini = r.miniGain;
    CouleurVoie[VoieGain] = couleur(r.couleurG);
    gm.AxedB = r.logY;
    CouleurVoie[VoiePhase] = couleur(r.couleurP);
    angleEnDegre = r.degre;
    // The phase bounds are assigned after UnitePhase, so the file's bounds are the ones left in
    // place.
    UnitePhase(Graphe);
    pm.maxi = r.maxiPhase;
    pm.mini = r.miniPhase;
    // A stored reference of 1 or 2 becomes index 0 or 1.
    NumVoieRG->setItemIndex(r.ref - 1);
}

void TBodeForm::ecritReglages()
{
    // The constant's name and unit are not written into the record here; only the graph, colour
    // and channel settings are.
    TReglagesBode r;
    const Tvoie &f = Graphe.voie[VoieFrequence], &g = Graphe.voie[VoieGain], &p = Graphe.voie[VoiePhase];
    auto entier = [](const QColor &c) { return quint32(c.red() | (c.green() << 8) | (c.blue() << 16)); };
    r.maxiF = f.maxi;
    r.miniF = f.mini;
    r.logX = f.AxeLog;
    r.maxiGain = g.maxi;
    r.miniGain = g.mini;
    r.couleurG = entier(CouleurVoie[VoieGain]);
    r.logY = g.AxedB;
    r.couleurP = entier(CouleurVoie[VoiePhase]);
    r.degre = angleEnDegre;
    r.maxiPhase = p.maxi;
    r.miniPhase = p.mini;
    // Index 1 is saved as 2. Any other index, including -1 when nothing is selected, is saved as
    // 1.
    r.ref = NumVoieRG->itemIndex() == 1 ? 2 : 1;
    SauveReglagesBode(FichierReglagesBode(), r);   // a failure is ignored; the old file stays whole
}

// ---------------------------------------------------------------- display

void TBodeForm::couleurBoite(QGroupBox *b, QLabel *l, int couleur)
{
    // The object-name selector confines the title style to this one group box. It does not cascade
    // to other boxes.
    const QColor c = CouleurVoie[size_t(couleur)];
    l->setStyleSheet(QStringLiteral("QLabel { color: white; background-color: %1; border-radius: 3px; }").arg(c.name()));
    b->setStyleSheet(QStringLiteral("QGroupBox#%1 { color: %2; font-weight: bold; }").arg(b->objectName(), c.name()));
}

// Reapplied on each window activation and after Maxi loses focus, so colour and phase-unit changes
// made elsewhere show up.
void TBodeForm::FormActivate()
{
    couleurBoite(GroupBox1, LabelFreq, VoieFrequence);
    couleurBoite(GroupBox2, LabelGain, VoieGain);
    UnitePhase(Graphe);
    couleurBoite(GroupBox3, LabelPhase, VoiePhase);
}

void TBodeForm::majBoiteFrequence()
{
    // The box shows the graph's range even where it leaves the bounds a user may type
    // within (a rescale to 10..20 Hz, a sweep up to 2 MHz).
    const Tvoie &f = Graphe.voie[VoieFrequence];
    // std::exchange keeps the previous flag, so a nested call restores it correctly. While the
    // flag is set, the textChanged handlers ignore the writes made here.
    const bool garde = std::exchange(majFrequence_, true);
    // The bounds are widened to include x before SetValue, so the value is not clamped. For a
    // graph at 10..20 Hz, Maxi's minimum of 100 drops to 20. The text is rewritten only when it
    // differs, to avoid a needless textChanged.
    auto montre = [](TFloatEdit *e, double x) {
        if (!std::isfinite(x) || x <= 0)
            return;
        e->setMinValue(std::min(e->MinValue(), x));
        e->setMaxValue(std::max(e->MaxValue(), x));
        e->SetValue(x);
        const QString t = TexteFloatEdit(e->Value(), e->NomUnite());
        if (e->text() != t)
            e->setText(t);
    };
    montre(EditMini, f.mini);
    montre(EditMaxi, f.maxi);
    logCB->setChecked(f.AxeLog);
    majFrequence_ = garde;
}

void TBodeForm::frequenceEditee()
{
    // A step or a value typed and left: the graph takes the box's range.
    if (majFrequence_)
        return;
    Tvoie &f = Graphe.voie[VoieFrequence];
    const double mini = EditMini->Value(), maxi = EditMaxi->Value();
    // An unchanged range triggers no repaint, which also ends the echo of the writes made by
    // majBoiteFrequence.
    if (mini == f.mini && maxi == f.maxi)
        return;
    // !(mini > 0) also rejects NaN. An inverted pair such as 500..200 puts the graph's range back
    // into the boxes.
    if (!(mini > 0) || !(maxi > mini) || !std::isfinite(maxi)) {
        majBoiteFrequence();
        return;
    }
    f.mini = mini;
    f.maxi = maxi;
    Oscillo->update();
}

void TBodeForm::majBoutons()
{
    // Undo and reset appear from 1 point, add from 2, and send from 4. Visibility depends only on
    // the point count; during a sweep every button is shown but disabled. Recording also stops at
    // NbrePointsBode points.
    const int n = Graphe.NbrePoints;
    // During a sweep the points are the sweep's: nothing else records or removes them.
    const bool libre = !balayageEnCours();
    EnregistreBtn->setEnabled(libre && n < NbrePointsBode);
    UndoBtn->setVisible(n >= 1);
    ResetDataBtn->setVisible(n >= 1);
    AddDataBtn->setVisible(n >= 2);
    RegSaveBtn->setVisible(n >= 4);
    for (QToolButton *b : {UndoBtn, ResetDataBtn, AddDataBtn, RegSaveBtn, ContinuBtn, BalayageBtn})
        b->setEnabled(libre);
}

void TBodeForm::afficheErreur(const QString &texte)
{
    PanelErreur->setText(texte);
    PanelErreur->show();
}

void TBodeForm::effaceErreur() { PanelErreur->hide(); }

// During a sweep, Stop stays enabled whatever the measurement reports.
void TBodeForm::stopActif(bool actif) { StopBtn->setEnabled(actif || balayageEnCours()); }

// setChecked does not emit clicked, so ContinuBtnClick is not called; the icon is reset here
// instead.
void TBodeForm::arreteContinu()
{
    Timer1->stop();
    ContinuBtn->setChecked(false);
    ContinuBtn->setIcon(image(8));
}

void TBodeForm::message(const QString &texte) { Inform(texte); }

// Each true pushes one override cursor, so every true call needs a matching false call.
void TBodeForm::curseurAttente(bool actif)
{
    if (actif)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// Pending events are processed first, then the optional surPompe hook runs.
void TBodeForm::pompe()
{
    QCoreApplication::processEvents();
    if (surPompe)
        surPompe();
}

// Copies the measurement into Graphe and sets pointCourant_, so dessineGraphe draws the current
// squares from then on. Voltages are formatted by Tension and come from VoieOsc entries 1 and 2.
void TBodeForm::resultats()
{
    const TCalculBode &c = mesure_->calcul;
    ResultatsVersGraphe(c, Graphe);
    majBoiteFrequence();
    pointCourant_ = true;
    LabelFreq->setText(Graphe.voie[VoieFrequence].AffVoltmetre());
    LabelGain->setText(Graphe.voie[VoieGain].AffVoltmetre());
    LabelPhase->setText(Graphe.voie[VoiePhase].AffVoltmetre());
    QString v, u;
    Tension.formatValeurEtUnite(c.VoieOsc[1].valeurEff, v, u);
    Label1->setText(v + QLatin1Char(' ') + u);
    Tension.formatValeurEtUnite(c.VoieOsc[2].valeurEff, v, u);
    Label2->setText(v + QLatin1Char(' ') + u);
    Oscillo->update();
    PaintBox1->update();
}

void TBodeForm::dessineGraphe(QPainter &p, const QRect &r)
{
    Tvoie &ph = Graphe.voie[VoiePhase];
    // This adjusts Graphe's own phase bounds on every paint. The drawing then uses the copy
    // returned by GrapheAffiche.
    PhaseAuQuartDeTour(ph.mini, ph.maxi, angleEnDegre);
    Tgraphe a = GrapheAffiche(Graphe);
    a.Canvas = &p;
    a.couleurFond = Qt::white;
    // The margin on each side fits a label as wide as "-100 dB", for the gain scale on the left
    // and the phase scale on the right. TRectangle takes exclusive right and bottom edges, hence
    // the +1 on QRect's inclusive ones.
    const int marge = QFontMetrics(PoliceGraphe(), p.device()).horizontalAdvance(QStringLiteral("-100 dB")) + 6;
    TRectangle zone{r.left() + marge, r.top(), r.right() + 1 - marge, r.bottom() + 1};
    p.fillRect(r, Qt::white);
    a.DrawG(zone);
    // The scale of the gain on the left, of the phase on the right, in their colours.
    const TRectangle &c = a.LimiteCourbe;
    p.setFont(PoliceGraphe());
    const QFontMetrics fm(p.font(), p.device());
    // Puts five labels at 0, ¼, ½, ¾ and 1 of the range: a gain of -40..0 dB gives -40, -30, -20,
    // -10 and 0. Half the ascent centres each text on its level, and the clamp keeps it inside the
    // curve's height.
    auto echelle = [&](int j, bool gauche) {
        const Tvoie &v = a.voie[size_t(j)];
        p.setPen(CouleurVoie[size_t(j)]);
        for (int i = 0; i <= 4; ++i) {
            const double x = v.mini + (v.maxi - v.mini) * i / 4;
            const QString t = FormatGeneral(x, 3) + QLatin1Char(' ') + v.Unite;
            const int y = v.GrandeurToEcran(x) + fm.ascent() / 2;
            const int xt = gauche ? c.left - 3 - fm.horizontalAdvance(t) : c.right + 3;
            p.drawText(xt, std::clamp(y, c.top + fm.ascent(), c.bottom), t);
        }
    };
    echelle(VoieGain, true);
    echelle(VoiePhase, false);
    // The recorded points carry no uncertainty: each is marked by a dot of its channel's colour.
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    const int rayon = a.dimPoint + 2;
    for (int j : {VoieGain, VoiePhase}) {
        p.setBrush(CouleurVoie[size_t(j)]);
        // The clamp keeps the index inside the value arrays. Points outside LimiteCourbe are not
        // drawn.
        for (int i = 0; i < std::clamp(a.NbrePoints, 0, NbrePointsBode); ++i) {
            const int x = a.voie[VoieFrequence].GrandeurToEcran(a.voie[VoieFrequence].valeur[size_t(i)]);
            const int y = a.voie[size_t(j)].GrandeurToEcran(a.voie[size_t(j)].valeur[size_t(i)]);
            if (x >= c.left && x <= c.right && y >= c.top && y <= c.bottom)
                p.drawEllipse(QPoint(x, y), rayon, rayon);
        }
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    // The squares use CouleurVoie[0] and are drawn wherever x and y are non-negative; they are not
    // clipped to the curve area.
    if (pointCourant_) {
        // The current point of the gain and of the phase, a filled square.
        const int d = a.dimPoint + 2;
        const int x = a.voie[VoieFrequence].GrandeurToEcran(a.voie[VoieFrequence].valeurCourante);
        for (int j : {VoieGain, VoiePhase}) {
            const int y = a.voie[size_t(j)].GrandeurToEcran(a.voie[size_t(j)].valeurCourante);
            if (x >= 0 && y >= 0)
                p.fillRect(QRect(x - d, y - d, 2 * d + 1, 2 * d + 1), CouleurVoie[0]);
        }
    }
}

void TBodeForm::dessineOscillo(QPainter &p, const QRect &r)
{
    const TCalculBode &c = mesure_->calcul;
    // The vertical scale spans -32768..32768. Each of channels 1 and 2 gets NbreEchantillonsBode
    // samples, its start and end marks, and its level mark.
    GrapheOsc.NbrePoints = NbreEchantillonsBode;
    GrapheOsc.MaxY = 32768;
    GrapheOsc.MinY = -32768;
    for (int n = 1; n <= 2; ++n) {
        std::copy_n(c.VoieOsc[size_t(n)].Valeur.begin(), NbreEchantillonsBode, GrapheOsc.voie[size_t(n)].begin());
        GrapheOsc.posX[size_t(n)] = {c.marques[size_t(n)].debut, c.marques[size_t(n)].fin};
        GrapheOsc.posY[size_t(n)] = {c.marques[size_t(n)].niveau, 0};
    }
    GrapheOsc.Canvas = &p;
    GrapheOsc.DrawG(TRectangle{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
    // The painter lives only for this paint, so the pointer is cleared once drawing is done.
    GrapheOsc.Canvas = nullptr;
}

// Both export images are rendered anew at the widgets' sizes, not taken from the screen.
QImage TBodeForm::imageGraphe() { return Oscillo->image(); }
QImage TBodeForm::imageOscillo() { return PaintBox1->image(); }

// ---------------------------------------------------------------- actions

void TBodeForm::lance()
{
    // The graph's settings go to the measurement first, and then it runs with reference channel 1
    // or 2. Whatever was requested while it ran is handled after it returns.
    GrapheVersCalcul(Graphe, mesure_->calcul);
    mesure_->Mesure(NumVoieRG->itemIndex() == 1 ? 2 : 1);
    // On/Off pressed while this measurement ran: the continuous measurement follows it.
    if (ContinuBtn->isChecked() && !Timer1->isActive() && !fermerApresMesure_ && !fermetureAcceptee_)
        Timer1->start();
    // A Stop pressed during the read leaves the "*RST" to be sent here. Error text comes from
    // EserieError when the exception is one, otherwise from what().
    if (rstEnAttente_) {
        rstEnAttente_ = false;
        try {
            session().echange.EnvoieCommandeRapide("*RST");
        } catch (const std::exception &e) {
            auto *s = dynamic_cast<const EserieError *>(&e);
            Inform(s ? s->texte : QString::fromUtf8(e.what()));
        }
    }
    if (fermerApresMesure_) {
        fermerApresMesure_ = false;
        // The close is posted to the event loop rather than called here, so it runs after lance
        // and its caller have returned.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

void TBodeForm::EnregistreBtnClick()
{
    if (!EnregistreBtn->isEnabled())
        return;
    // Four cases. Measuring without continuous mode: refused. Measuring in continuous mode: record
    // the last values. Idle with the timer waiting: record the last values. Idle with no timer:
    // measure once, then record.
    if (mesure_->mesureEnCours()) {
        // A single measurement is under way: the record waits for none, it is refused. In
        // continuous mode the values of the last measurement are recorded at once.
        if (!ContinuBtn->isChecked())
            return;
    } else if (!Timer1->isActive()) {
        lance();
    }
    EnregistrePointBode(Graphe);
    Oscillo->update();
    majBoutons();
}

// Stop ends a sweep, or otherwise sets arretAcquisition, ends continuous mode, and resets the
// instrument now or after the running read.
void TBodeForm::StopBtnClick()
{
    if (balayageEnCours()) {
        // The sweep ends after the exchange in progress; the instrument is not reset.
        balayage_->arrete();
        StopBtn->setEnabled(false);
        return;
    }
    arretAcquisition = true;
    StopBtn->setEnabled(false);
    arreteContinu();
    // The reset goes once the read has let go of the line.
    if (mesure_->mesureEnCours()) {
        rstEnAttente_ = true;
        return;
    }
    try {
        session().echange.EnvoieCommandeRapide("*RST");
    } catch (const std::exception &e) {
        auto *s = dynamic_cast<const EserieError *>(&e);
        Inform(s ? s->texte : QString::fromUtf8(e.what()));
    }
}

void TBodeForm::UndoBtnClick()
{
    // Only the count drops. The value stays in the arrays, beyond NbrePoints.
    if (Graphe.NbrePoints >= 1)
        --Graphe.NbrePoints;
    Oscillo->update();
    majBoutons();
}

void TBodeForm::ResetDataBtnClick()
{
    if (!Confirm(QStringLiteral("Suppression des données courantes")))
        return;
    Graphe.NbrePoints = 0;
    Oscillo->update();
    majBoutons();
}

void TBodeForm::RegSaveBtnClick()
{
    // Nothing is sent unless the dialog is accepted. Graphe.tri() runs before the text is built,
    // and the wait cursor is held only while building, not during Execute.
    if (execute(ConstanteDlg_) != QDialog::Accepted)
        return;
    QString texte;
    Tenvoi ordre;
    {
        TCurseurAttente sablier;
        Graphe.tri();
        TInfosPage infos = ConstanteDlg_->infos();
        infos.identification = session().IdentiteScope;
        ordre = ConstanteDlg_->ordre();
        texte = TexteKorvalisBode(Graphe, infos, CheminProgramme());
    }
    // dde_, when set, takes the place of the session's link.
    TFormDDE &dde = dde_ ? *dde_ : session().lienKorvalis();
    dde.Execute(ordre, texte);
    ConstanteDlg_->setChoix(1);
    Oscillo->update();
}

// Same as RegSaveBtnClick, but with no dialog, using the ePlus order and only the graph's text.
void TBodeForm::AddDataBtnClick()
{
    QString texte;
    {
        TCurseurAttente sablier;
        Graphe.tri();
        texte = TexteAjoutBode(Graphe);
    }
    TFormDDE &dde = dde_ ? *dde_ : session().lienKorvalis();
    dde.Execute(ePlus, texte);
    Oscillo->update();
}

// close still goes through closeEvent, which may defer the close or ask for confirmation.
void TBodeForm::ExitBtnClick()
{
    mesure_->forceArret();
    arreteContinu();
    close();
}

void TBodeForm::ContinuBtnClick()
{
    // When checked, it starts at once only if nothing is busy: Stop disabled, the timer idle and
    // no measurement running. Otherwise lance or the running timer takes over.
    if (ContinuBtn->isChecked()) {
        ContinuBtn->setIcon(image(9));
        if (!StopBtn->isEnabled() && !Timer1->isActive() && !mesure_->mesureEnCours())
            Timer1Timer();
    } else {
        ContinuBtn->setIcon(image(8));
    }
}

void TBodeForm::Timer1Timer()
{
    // Stopping first keeps a direct call from ContinuBtnClick from overlapping a pending timeout.
    // The timer is not restarted once the close has been accepted.
    Timer1->stop();
    lance();
    if (ContinuBtn->isChecked() && !fermetureAcceptee_)
        Timer1->start();
}

void TBodeForm::GainClick()
{
    // The dialog is created once, as a child of the window, and shared with PhaseClick.
    if (!VoieBodeDlg_)
        VoieBodeDlg_ = new TVoieBodeDlg(Graphe, this);
    if (execute(VoieBodeDlg_) != QDialog::Accepted)
        return;
    couleurBoite(GroupBox2, LabelGain, VoieGain);
    Oscillo->update();
    majBoutons();
}

void TBodeForm::PhaseClick()
{
    if (!VoieBodeDlg_)
        VoieBodeDlg_ = new TVoieBodeDlg(Graphe, this);
    if (execute(VoieBodeDlg_) != QDialog::Accepted)
        return;
    UnitePhase(Graphe);
    couleurBoite(GroupBox3, LabelPhase, VoiePhase);
    Oscillo->update();
    majBoutons();
}

void TBodeForm::logCBClick()
{
    Graphe.voie[VoieFrequence].AxeLog = logCB->isChecked();
    Oscillo->update();
}

// False when there is no sweep window.
bool TBodeForm::balayageEnCours() const { return balayage_ && balayage_->enCours(); }

void TBodeForm::BalayageBtnClick()
{
    // Refused while a sweep or a measurement runs. The settings come from the sweep dialog, opened
    // through execute.
    if (balayageEnCours() || mesure_->mesureEnCours())
        return;
    arreteContinu();
    TReglagesBalayage r;
    if (!balayage_->demande(r, [this](TBalayageDlg &d) { return execute(&d); }))
        return;
    lanceBalayage(r);
}

void TBodeForm::lanceBalayage(const TReglagesBalayage &r)
{
    // Callable directly with settings, so the busy check is repeated here. execute returns only
    // when the sweep ends, after which the graph and buttons are refreshed and a close requested
    // meanwhile is posted.
    if (balayageEnCours() || mesure_->mesureEnCours())
        return;
    arreteContinu();
    TPointBalayageBode point(*mesure_, Graphe, this);
    balayage_->execute(r, constructeur, &session().echange, session().rigol(), point);
    Oscillo->update();
    majBoutons();
    if (fermerApresBalayage_) {
        fermerApresBalayage_ = false;
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// ---------------------------------------------------------------- events

bool TBodeForm::eventFilter(QObject *obj, QEvent *e)
{
    // A space records only when Enregistre is enabled and the key is not auto-repeated, and it is
    // then consumed. During a sweep, clicks on the value boxes open no dialog.
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Space && !k->isAutoRepeat() && EnregistreBtn->isEnabled()) {
            EnregistreBtnClick();
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton
               && !balayageEnCours()) {
        if (obj == GroupBox2 || obj == LabelGain) {
            GainClick();
            return true;
        }
        if (obj == GroupBox3 || obj == LabelPhase || obj == Label1 || obj == Label2) {
            PhaseClick();
            return true;
        }
    } else if (e->type() == QEvent::MouseButtonPress && obj == EditMaxi) {
        // Pressing Maxi bounds Mini to a tenth of it: Maxi 2000 Hz allows Mini up to 200 Hz.
        EditMini->setMaxValue(EditMaxi->Value() / 10);
    } else if (e->type() == QEvent::FocusOut && (obj == EditMini || obj == EditMaxi)) {
        // The typed text read; one that is no number gives the box back the value in force.
        auto *edit = static_cast<TFloatEdit *>(obj);
        QString t = edit->text();
        // The unit is stripped before parsing. Rewriting the text in its canonical form fires
        // textChanged, which reaches frequenceEditee.
        t.remove(QStringLiteral("Hz"));
        const double v = ParseNumber(t);
        if (std::isfinite(v))
            edit->SetValue(v);
        edit->setText(TexteFloatEdit(edit->Value(), edit->NomUnite()));
        if (obj == EditMaxi)
            FormActivate();
    }
    return QWidget::eventFilter(obj, e);
}

bool TBodeForm::event(QEvent *e)
{
    // Colours are refreshed each time the window is activated. The space check here covers key
    // events that reach the window itself rather than a child.
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    if (e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Space && !k->isAutoRepeat() && EnregistreBtn->isEnabled()) {
            EnregistreBtnClick();
            return true;
        }
    }
    return QWidget::event(e);
}

void TBodeForm::closeEvent(QCloseEvent *e)
{
    // A running sweep is asked to stop and the close is ignored. lanceBalayage posts the close
    // again once the sweep returns.
    if (balayageEnCours()) {
        // The sweep stops first; the window closes once it has returned.
        balayage_->arrete();
        mesure_->forceArret();
        fermerApresBalayage_ = true;
        e->ignore();
        return;
    }
    mesure_->forceArret();
    arreteContinu();
    // Still measuring after forceArret: lance posts the close once Mesure returns.
    if (mesure_->mesureEnCours()) {
        // The read ends at its next step; the window closes once the measurement has let go.
        fermerApresMesure_ = true;
        e->ignore();
        return;
    }
    if (Graphe.NbrePoints > 0 && !Confirm(QStringLiteral("Abandon"))) {
        e->ignore();
        return;
    }
    // This flag keeps lance and Timer1Timer from restarting the timer. WA_DeleteOnClose then
    // deletes the window, and its destructor saves the settings.
    fermetureAcceptee_ = true;
    session().SetMode(mNone);
    e->accept();
}
