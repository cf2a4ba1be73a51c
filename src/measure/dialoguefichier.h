#pragma once
// The program's file dialogs and Qt's own French texts.
#include <QString>
#include <QStringList>
#include <memory>

class QFileDialog;
class QWidget;

enum class TSensFichier { ouvrir, enregistrer };

// What the user chose: the file's path (empty when cancelled) and the index of the name
// filter in force.
struct TFichierChoisi {
    QString nom;
    int filtre = 0;
};

// Qt's own dialog, the same on every desktop and in French, opened in DossierDesDialogues();
// no default suffix unless given. Accepted, its folder becomes the one of the next dialog.
TFichierChoisi DemandeFichier(QWidget *parent, const QString &titre, TSensFichier sens, const QStringList &filtres,
                              const QString &suffixe = QString());
// The dialog DemandeFichier runs, ready to be shown.
std::unique_ptr<QFileDialog> PrepareDialogueFichier(QWidget *parent, const QString &titre, TSensFichier sens,
                                                    const QStringList &filtres, const QString &suffixe = QString());
// The folder the dialogs open in: the last one used while it exists, else the data folder
// (documents + "Korvalis"), else the home folder; never the working directory.
QString DossierDesDialogues();
// Notes the folder of a file chosen (or the folder itself) for the next dialog.
void NoteDossierDesDialogues(const QString &chemin);

// Installs Qt's French translations (qtbase_fr: dialog buttons, labels of the file dialog)
// once; false when they cannot be found, the dialogs then stay in English.
bool ChargeTraductionsQt();
