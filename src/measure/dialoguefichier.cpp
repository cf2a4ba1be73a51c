/*
 * Builds and runs the program's file dialogs and remembers, for the life of the process, the
 * folder of the last file accepted, so the next dialog opens there. DemandeFichier builds its
 * dialog through PrepareDialogueFichier, which starts it in DossierDesDialogues(). When the dialog
 * is accepted, it records the choice through NoteDossierDesDialogues. ChargeTraductionsQt installs
 * Qt's French texts at most once.
 */
#include "measure/dialoguefichier.h"

#include "link/dossiers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
// This function-local static is the one remembered folder that every dialog shares. It stays empty
// until a choice is noted.
QString &dernierDossier()
{
    static QString d;
    return d;
}

bool dossierExiste(const QString &d) { return !d.isEmpty() && QFileInfo(d).isDir(); }
} // namespace

QString DossierDesDialogues()
{
    if (dossierExiste(dernierDossier()))
        return dernierDossier();
    if (dossierExiste(DossierDonnees))
        return DossierDonnees;
    return QDir::homePath();
}

void NoteDossierDesDialogues(const QString &chemin)
{
    if (chemin.isEmpty())
        return;
    const QFileInfo f(chemin);
    // A folder is kept as it is; for a file, its containing folder is kept, e.g. choosing
    // /data/mesure.csv keeps /data.
    dernierDossier() = f.isDir() ? f.absoluteFilePath() : f.absolutePath();
}

std::unique_ptr<QFileDialog> PrepareDialogueFichier(QWidget *parent, const QString &titre, TSensFichier sens,
                                                    const QStringList &filtres, const QString &suffixe)
{
    auto d = std::make_unique<QFileDialog>(parent, titre, DossierDesDialogues());
    d->setOption(QFileDialog::DontUseNativeDialog, true);
    if (sens == TSensFichier::enregistrer) {
        d->setAcceptMode(QFileDialog::AcceptSave);
        d->setFileMode(QFileDialog::AnyFile);
    } else {
        d->setAcceptMode(QFileDialog::AcceptOpen);
        d->setFileMode(QFileDialog::ExistingFile);
    }
    d->setNameFilters(filtres);
    d->setDefaultSuffix(suffixe);
    return d;
}

TFichierChoisi DemandeFichier(QWidget *parent, const QString &titre, TSensFichier sens, const QStringList &filtres,
                              const QString &suffixe)
{
    const auto d = PrepareDialogueFichier(parent, titre, sens, filtres, suffixe);
    TFichierChoisi choix;
    if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty())
        return choix;
    choix.nom = d->selectedFiles().constFirst();
    // indexOf gives -1 when the selected filter is not in the list (for example, when there are no
    // filters); max turns that into 0.
    choix.filtre = std::max<int>(int(d->nameFilters().indexOf(d->selectedNameFilter())), 0);
    NoteDossierDesDialogues(choix.nom);
    return choix;
}

bool ChargeTraductionsQt()
{
    static QTranslator *traduction = nullptr;
    // The translator is set only after both load and install succeed, so a failed attempt leaves
    // it null and the next call tries again.
    if (traduction)
        return true;
    auto t = std::make_unique<QTranslator>();
    if (!t->load(QStringLiteral("qtbase_fr"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        || !QCoreApplication::installTranslator(t.get()))
        return false;
    traduction = t.release();   // for the program's life
    return true;
}
