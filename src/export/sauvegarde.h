#pragma once
// Saving a page: its bytes written to a temporary file beside the target, then renamed
// over it, so a failed save leaves any earlier file of that name intact. The Korvalis data
// file is Windows-1252, as Korvalis reads it; the tables are UTF-8, as the system's own
// tools (spreadsheets, Python, editors) read them. Only a regular file is ever replaced: a
// character device or a pipe (/dev/stdout, a FIFO) is written into directly, a pipe that no
// program reads, a folder or a disk device is refused with its message.
#include "export/pages.h"

struct TResultatSauvegarde {
    bool ok = false;
    QString message;     // the French message of a failure; empty on success
    int remplaces = 0;   // characters written as "?" (no Windows-1252 byte)
};

// Writes texte in Windows-1252 to nomFichier, atomically.
TResultatSauvegarde EcritFichierTexte(const QString &nomFichier, const QString &texte);
// Writes octets to nomFichier, atomically (remplaces stays 0).
TResultatSauvegarde EcritFichierOctets(const QString &nomFichier, const QByteArray &octets);

// Before a long run that ends with a save (a sweep): whether nomFichier can take about
// octets bytes — not a folder, its folder there and open to writing, that much room on its
// disk. Empty when it can, else the French message of the cause. Nothing is left behind and
// an earlier file of that name is not touched; a device or a pipe is taken as it is.
QString VerifieEcriture(const QString &nomFichier, qint64 octets);

// The text of a form. Kvx and TableauSimple take the reduced page (PageFichierOsc),
// the tables the page of the selected range (PageTableauOsc).
QString TexteFichier(const TPage &page, TForme forme, const QString &identification,
                     const QString &cheminProgramme = CheminProgramme());

// The bytes of a form's text: Windows-1252 for the Korvalis data file (remplaces counts the
// characters written as "?"), UTF-8 without a byte order mark for the tables.
QByteArray OctetsFichier(const QString &texte, TForme forme, int *remplaces = nullptr);
// The text of a form written to nomFichier in that form's encoding, atomically.
TResultatSauvegarde EcritPage(const QString &nomFichier, const TPage &page, TForme forme,
                              const QString &identification);

// The whole save of an oscilloscope or Rigol window: the form chosen by the extension of
// nomFichier for that save path, the page built from the record, the file written.
// [debut, fin] is the range of the tables (the Rigol window gives 0, nbreLus - 1).
// A failure is shown with Inform and gives false (the window keeps AcqAsauver);
// characters written as "?" are reported with Inform after a successful save.
// commentairePage goes into a Korvalis data file's page comment (the command line's
// --commentaire; the windows give none).
bool SauveEnregistrement(const QString &nomFichier, TCheminSauvegarde chemin,
                         const TEnregistrement &e, int nbrePoints, int debut, int fin,
                         const QString &identification, const QString &commentairePage = QString());
