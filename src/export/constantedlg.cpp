/*
 * Builds the page dialog and keeps one shared copy of it for the program. The constructor lays out
 * a parameter group (name, unit, value), a comment line, a choice of where the data go and the OK,
 * Cancel and Help buttons. Each time the dialog is shown, FormShow first adjusts the list of
 * choices, then the dialog is centred on its screen. infos() reads the fields as typed into a
 * TInfosPage. ConstanteDlgProgramme makes the dialog on first call, hands the same one back
 * afterwards and deletes it when the application quits.
 */
#include "export/constantedlg.h"

#include "export/groupechoix.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TConstanteDlg::TConstanteDlg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConstanteDlg"));
    setWindowTitle(QStringLiteral("Renseignements sur la page courante"));
    auto *racine = new QVBoxLayout(this);

    auto *gParam = new QGroupBox(QStringLiteral("Paramètre"), this);
    auto *lParam = new QGridLayout(gParam);
    NomConstEdit = new QLineEdit(gParam);
    NomConstEdit->setObjectName(QStringLiteral("NomConstEdit"));
    UniteConstEdit = new QLineEdit(gParam);
    UniteConstEdit->setObjectName(QStringLiteral("UniteConstEdit"));
    ValeurConstEdit = new QLineEdit(gParam);
    ValeurConstEdit->setObjectName(QStringLiteral("ValeurConstEdit"));
    lParam->addWidget(new QLabel(QStringLiteral("Nom"), gParam), 0, 0);
    lParam->addWidget(new QLabel(QStringLiteral("Unité"), gParam), 0, 1);
    lParam->addWidget(new QLabel(QStringLiteral("Valeur"), gParam), 0, 2);
    lParam->addWidget(NomConstEdit, 1, 0);
    lParam->addWidget(UniteConstEdit, 1, 1);
    lParam->addWidget(ValeurConstEdit, 1, 2);
    racine->addWidget(gParam);

    auto *gComm = new QGroupBox(QStringLiteral("Commentaire"), this);
    auto *lComm = new QVBoxLayout(gComm);
    EditComm = new QLineEdit(gComm);
    EditComm->setObjectName(QStringLiteral("EditComm"));
    lComm->addWidget(EditComm);
    racine->addWidget(gComm);

    NewPageCB = new TGroupeChoix(QStringLiteral("Données vers Korvalis"), 2, this);
    NewPageCB->setObjectName(QStringLiteral("NewPageCB"));
    NewPageCB->setItems({QStringLiteral("Nouveau fichier"), QStringLiteral("Nouvelle page")});
    // The list starts with its two choices and "Nouveau fichier" selected, so the first showing
    // adds no third choice.
    NewPageCB->setItemIndex(0);
    racine->addWidget(NewPageCB);

    auto *boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    boutons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Annuler"));
    boutons->button(QDialogButtonBox::Help)->setText(QStringLiteral("Aide"));
    connect(boutons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(boutons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(boutons, &QDialogButtonBox::helpRequested, this, [this] {
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("Le paramètre (nom, unité, valeur) et le commentaire accompagnent "
                                                "la page envoyée à Korvalis. Le paramètre n'est écrit que si son "
                                                "nom n'est pas vide et que sa valeur est un nombre."));
    });
    racine->addWidget(boutons);
    // With a fixed size constraint the dialog takes the size of its contents and cannot be resized
    // by hand.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TConstanteDlg::FormShow()
{
    // With two items and index 1, "Ajout page courante" is appended. With three items and index 0,
    // it is removed. With three items and index 1 or 2, nothing changes, so the third choice stays
    // as long as "Nouveau fichier" is not selected.
    if (NewPageCB->count() == 2 && NewPageCB->itemIndex() == 1)
        NewPageCB->addItem(QStringLiteral("Ajout page courante"));
    else if (NewPageCB->count() == 3 && NewPageCB->itemIndex() == 0)
        NewPageCB->removeItem(2);
}

void TConstanteDlg::showEvent(QShowEvent *e)
{
    // FormShow runs before the base class shows the dialog, so the list is already right when it
    // appears. Centring uses the dialog's current width and height, on its own screen or else on
    // the primary one.
    FormShow();
    if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(e);
}

// A negative index from the group is read as 0, "Nouveau fichier".
int TConstanteDlg::choix() const { return std::max(NewPageCB->itemIndex(), 0); }

void TConstanteDlg::setChoix(int i) { NewPageCB->setItemIndex(i); }

TInfosPage TConstanteDlg::infos() const
{
    TInfosPage p;
    p.choix = choix();
    p.commentaire = EditComm->text();
    // The texts are copied as typed; whether the parameter is written out is decided later by
    // ParametreEcrit.
    p.parametre = TParametre{NomConstEdit->text(), UniteConstEdit->text(), ValeurConstEdit->text()};
    return p;
}

TConstanteDlg *ConstanteDlgProgramme()
{
    // The QPointer turns null once the dialog is deleted, so a call after that makes a new dialog.
    static QPointer<TConstanteDlg> dialogue;
    if (!dialogue) {
        dialogue = new TConstanteDlg;
        // The deleting lambda has the dialog as its context, so the connection ends with it.
        // Without an application object nothing here deletes the dialog.
        if (QCoreApplication *app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, dialogue.data(), [] { delete dialogue.data(); });
    }
    return dialogue.data();
}
