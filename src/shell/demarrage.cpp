#include "shell/demarrage.h"

#include "measure/dialoguefichier.h"
#include "measure/dialoguewidgets.h"

#include <QCoreApplication>

QString TitreApplication() { return QStringLiteral("Acquisition avec Ondivar"); }

void PrepareApplication(TDialogueWidgets &boites)
{
    QCoreApplication::setApplicationName(QStringLiteral("Ondivar"));
    boites.titre = TitreApplication();
    // Qt's own texts (file dialogs: "Nom de fichier :", "Enregistrer", "Annuler") in French.
    if (!ChargeTraductionsQt())
        qWarning("Traductions françaises de Qt (qtbase_fr) introuvables : les dialogues de fichiers restent en anglais.");
}
