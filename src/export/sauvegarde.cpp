/*
 * Turns a page into a file and writes it so that a failed write never damages an earlier file of
 * the same name. SauveEnregistrement picks the form from the extension, builds the reduced or
 * ranged page, and passes it to EcritPage, which chains TexteFichier, OctetsFichier and
 * EcritFichierOctets. EcritFichierOctets classifies the target with stat. A missing name or a
 * regular file goes through QSaveFile, which writes a temporary file and renames it on commit; a
 * character device or pipe is written into directly; anything else is refused. VerifieEcriture
 * applies the same classification before a long run, then checks the free space and tries a trial
 * file. Failures come back as French messages in the result, and only SauveEnregistrement shows
 * them.
 */
#include "export/sauvegarde.h"

#include "export/windows1252.h"
#include "measure/unites.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// With ouverture true the create-failure text is chosen whatever the error code. Otherwise
// ResourceError reads as a full disk, RenameError as a failed replacement, and any other code as a
// generic write error. The "earlier file intact" wording holds because QSaveFile leaves the target
// untouched until commit.
QString messageErreur(const QString &nom, QFileDevice::FileError erreur, bool ouverture)
{
    const QString f = QStringLiteral("« ") + QDir::toNativeSeparators(nom) + QStringLiteral(" »");
    if (ouverture)
        return QStringLiteral("Erreur d'entrée/sortie : impossible de créer le fichier ") + f
               + QStringLiteral(" (dossier absent ou protégé en écriture). Le fichier n'a pas été enregistré.");
    switch (erreur) {
    case QFileDevice::ResourceError:
        return QStringLiteral("Erreur d'entrée/sortie : disque plein en écrivant le fichier ") + f
               + QStringLiteral(". Le fichier n'a pas été enregistré ; un fichier antérieur de ce nom est intact.");
    case QFileDevice::RenameError:
        return QStringLiteral("Erreur d'entrée/sortie : impossible de remplacer le fichier ") + f
               + QStringLiteral(". Le fichier n'a pas été enregistré ; un fichier antérieur de ce nom est intact.");
    default:
        return QStringLiteral("Erreur d'entrée/sortie en écrivant le fichier ") + f
               + QStringLiteral(". Le fichier n'a pas été enregistré ; un fichier antérieur de ce nom est intact.");
    }
}

QString nomCite(const QString &nom)
{
    return QStringLiteral("« ") + QDir::toNativeSeparators(nom) + QStringLiteral(" »");
}

// What the name stands for on the disk, links followed.
enum class TGenre { Absent, Fichier, Dossier, Peripherique, Disque, Autre };

// stat follows symbolic links, so a link to a folder counts as Dossier. Any stat failure, not only
// a missing name, is reported as Absent; the later open then produces the real error message.
TGenre genre(const QString &nom)
{
    struct stat st {};
    if (::stat(QFile::encodeName(nom).constData(), &st) != 0)
        return TGenre::Absent;
    if (S_ISREG(st.st_mode))
        return TGenre::Fichier;
    if (S_ISDIR(st.st_mode))
        return TGenre::Dossier;
    // Character devices and FIFOs share one kind because neither can be replaced by a rename; both
    // are written into in place.
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))
        return TGenre::Peripherique;
    if (S_ISBLK(st.st_mode))
        return TGenre::Disque;
    return TGenre::Autre;
}

// A character device or a pipe is written into as it is: nothing is renamed over it. A pipe
// that no program reads is refused at once rather than waited on.
TResultatSauvegarde ecritDirectement(const QString &nom, const QByteArray &octets)
{
    TResultatSauvegarde r;
    // O_NONBLOCK makes the open of a FIFO with no reader fail at once with ENXIO instead of
    // blocking. O_NOCTTY keeps a terminal from becoming the controlling terminal, and O_CLOEXEC
    // keeps the descriptor out of child processes. There is no O_CREAT, because genre has already
    // found the name.
    const int fd = ::open(QFile::encodeName(nom).constData(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        if (e == ENXIO)
            r.message = QStringLiteral("Erreur d'entrée/sortie : aucun programme ne lit le tube ") + nomCite(nom)
                        + QStringLiteral(". Rien n'y a été écrit.");
        else if (e == EACCES || e == EPERM || e == EROFS)
            r.message = QStringLiteral("Erreur d'entrée/sortie : écriture refusée dans ") + nomCite(nom)
                        + QStringLiteral(" (protégé en écriture). Rien n'y a été écrit.");
        else
            r.message = QStringLiteral("Erreur d'entrée/sortie : impossible d'ouvrir ") + nomCite(nom)
                        + QStringLiteral(" en écriture (erreur système %1). Rien n'y a été écrit.").arg(e);
        return r;
    }
    // Non-blocking mode is only wanted for the open. Clearing it afterwards makes the writes wait
    // for a slow reader instead of stopping partway.
    const int drapeaux = ::fcntl(fd, F_GETFL);
    if (drapeaux != -1)
        ::fcntl(fd, F_SETFL, drapeaux & ~O_NONBLOCK);
    // A reader that goes away gives EPIPE here rather than ending the program.
    struct sigaction ignore {}, avant {};
    // The previous SIGPIPE action is kept in avant and restored after close, so the ignore lasts
    // only for this write.
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, &avant);
    qsizetype ecrits = 0;
    int e = 0;
    // The loop handles short writes by advancing ecrits each time: 10000 bytes into a pipe may go
    // as 4096, 4096 and 1808. EINTR is retried. A write of zero bytes is taken as ENOSPC so that
    // the loop cannot spin forever.
    while (ecrits < octets.size()) {
        const ssize_t n = ::write(fd, octets.constData() + ecrits, size_t(octets.size() - ecrits));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            e = n < 0 ? errno : ENOSPC;
            break;
        }
        ecrits += n;
    }
    // A close error is recorded only when no write error came first, and an interrupted close is
    // not counted.
    if (::close(fd) != 0 && e == 0 && errno != EINTR)
        e = errno;
    ::sigaction(SIGPIPE, &avant, nullptr);
    if (e == 0) {
        r.ok = true;
        return r;
    }
    QString cause;
    if (e == ENOSPC)
        cause = QStringLiteral("plus de place");
    else if (e == EPIPE)
        cause = QStringLiteral("le programme qui lisait a fermé le tube");
    else
        cause = QStringLiteral("erreur système %1").arg(e);
    // The count shows how much of the page arrived, for example "(8192 octets écrits sur 10000)".
    r.message = QStringLiteral("Erreur d'entrée/sortie en écrivant dans ") + nomCite(nom) + QStringLiteral(" : ") + cause
                + QStringLiteral(" (%1 octets écrits sur %2). La page n'y est pas entière.").arg(ecrits).arg(octets.size());
    return r;
}

} // namespace

TResultatSauvegarde EcritFichierTexte(const QString &nomFichier, const QString &texte)
{
    int remplaces = 0;
    // The count of replaced characters is copied into the result even when the write fails.
    const QByteArray octets = EnWindows1252(texte, &remplaces);
    TResultatSauvegarde r = EcritFichierOctets(nomFichier, octets);
    r.remplaces = remplaces;
    return r;
}

TResultatSauvegarde EcritFichierOctets(const QString &nomFichier, const QByteArray &octets)
{
    TResultatSauvegarde r;
    // An empty name is reported as a file that could not be created, with empty quotes in the
    // message.
    if (nomFichier.isEmpty()) {
        r.message = messageErreur(nomFichier, QFileDevice::OpenError, true);
        return r;
    }
    // Only a regular file is replaced by the renamed temporary file.
    switch (genre(nomFichier)) {
    case TGenre::Absent:
    case TGenre::Fichier:
        break;
    case TGenre::Dossier:
        r.message = QStringLiteral("Erreur d'entrée/sortie : ") + nomCite(nomFichier)
                    + QStringLiteral(" est un dossier ; donner un nom de fichier. Rien n'a été enregistré.");
        return r;
    case TGenre::Peripherique:
        return ecritDirectement(nomFichier, octets);
    case TGenre::Disque:
    case TGenre::Autre:
        r.message = QStringLiteral("Erreur d'entrée/sortie : ") + nomCite(nomFichier)
                    + QStringLiteral(" n'est ni un fichier ni un tube (périphérique de disque ou prise) ; donner un nom "
                                     "de fichier. Rien n'a été enregistré.");
        return r;
    }
    // Without this setting, QSaveFile would write straight into the target when it cannot create
    // its temporary file beside it. Turning it off makes the open fail instead, so the earlier
    // file is kept.
    QSaveFile f(nomFichier);
    f.setDirectWriteFallback(false);
    if (!f.open(QIODevice::WriteOnly)) {
        r.message = messageErreur(nomFichier, f.error(), true);
        return r;
    }
    // A full disk may take part of the last buffer without an error being reported (the
    // write just stops short): the size of what reached the file tells.
    if (f.write(octets) != octets.size() || !f.flush() || f.size() != octets.size()) {
        // A short write that sets no error code is taken as a full disk. cancelWriting drops the
        // temporary file, so nothing is renamed.
        const QFileDevice::FileError e = f.error() == QFileDevice::NoError ? QFileDevice::ResourceError : f.error();
        f.cancelWriting();
        r.message = messageErreur(nomFichier, e, false);
        return r;
    }
    // commit renames the temporary file over the target; a failure here is most often RenameError.
    if (!f.commit()) {
        r.message = messageErreur(nomFichier, f.error(), false);
        return r;
    }
    r.ok = true;
    return r;
}

// Uses the same classification as EcritFichierOctets. A device or pipe is accepted with no further
// check, and nothing is written to it.
QString VerifieEcriture(const QString &nomFichier, qint64 octets)
{
    if (nomFichier.isEmpty())
        return messageErreur(nomFichier, QFileDevice::OpenError, true);
    switch (genre(nomFichier)) {
    case TGenre::Absent:
    case TGenre::Fichier:
        break;
    case TGenre::Peripherique:
        return {};
    case TGenre::Dossier:
        return QStringLiteral("Erreur d'entrée/sortie : ") + nomCite(nomFichier)
               + QStringLiteral(" est un dossier ; donner un nom de fichier.");
    case TGenre::Disque:
    case TGenre::Autre:
        return QStringLiteral("Erreur d'entrée/sortie : ") + nomCite(nomFichier)
               + QStringLiteral(" n'est ni un fichier ni un tube ; donner un nom de fichier.");
    }
    // A relative name such as "mesures/bode.csv" gets its folder resolved against the current
    // directory.
    const QString dossier = QFileInfo(nomFichier).absolutePath();
    if (!QFileInfo(dossier).isDir())
        return QStringLiteral("Erreur d'entrée/sortie : le dossier ") + nomCite(dossier)
               + QStringLiteral(" du fichier ") + nomCite(nomFichier) + QStringLiteral(" n'existe pas.");
    struct statvfs disque {};
    if (::statvfs(QFile::encodeName(dossier).constData(), &disque) == 0) {
        // The free space is the blocks open to an unprivileged user times the fragment size: 1000
        // × 4096 gives 4096000 bytes. The check is skipped when statvfs fails.
        const qint64 libre = qint64(disque.f_bavail) * qint64(disque.f_frsize);
        if (libre < octets)
            return QStringLiteral("Erreur d'entrée/sortie : disque plein, %1 octets libres dans ").arg(libre) + nomCite(dossier)
                   + QStringLiteral(" pour le fichier ") + nomCite(nomFichier)
                   + QStringLiteral(" qui en demande environ %1.").arg(octets);
    }
    // A trial file of that size beside it: a folder protected from writing, a quota or a size
    // limit show here rather than after the run.
    QTemporaryFile essai(dossier + QStringLiteral("/.ondivar-essai-XXXXXX"));
    if (!essai.open())
        return messageErreur(nomFichier, essai.error(), true);
    // The trial size is octets clamped to the range 1 to 1 MiB: 300 stays 300, 5000000 becomes
    // 1048576, and 0 becomes 1. The trial file is removed when essai goes out of scope.
    const QByteArray bloc(qsizetype(std::min<qint64>(std::max<qint64>(octets, 1), 1 << 20)), ' ');
    if (essai.write(bloc) != bloc.size() || !essai.flush() || essai.size() != bloc.size())
        return QStringLiteral("Erreur d'entrée/sortie : disque plein ou taille de fichier limitée dans ") + nomCite(dossier)
               + QStringLiteral(" : le fichier ") + nomCite(nomFichier)
               + QStringLiteral(" (environ %1 octets) ne pourrait pas être écrit.").arg(octets);
    return {};
}

// CSV gets the locale's separator and LF line ends; the tab table gets CR LF. The final empty
// return is reached only for a value outside the four forms.
QString TexteFichier(const TPage &page, TForme forme, const QString &identification,
                     const QString &cheminProgramme)
{
    switch (forme) {
    case TForme::Kvx:
        return TexteKvx(page, cheminProgramme);
    case TForme::Csv:
        return TexteTableau(page, identification, SeparateurCsv(), QStringLiteral("\n"));
    case TForme::Tabulation:
        return TexteTableau(page, identification, QLatin1Char('\t'), FinLigneCRLF());
    case TForme::TableauSimple:
        return TexteTableauSimple(page, identification);
    }
    return QString();
}

// Only the Korvalis data file is Windows-1252. Every other form is UTF-8 with the count set to
// zero, and remplaces may be null.
QByteArray OctetsFichier(const QString &texte, TForme forme, int *remplaces)
{
    if (forme == TForme::Kvx)
        return EnWindows1252(texte, remplaces);
    if (remplaces)
        *remplaces = 0;
    return texte.toUtf8();
}

TResultatSauvegarde EcritPage(const QString &nomFichier, const TPage &page, TForme forme,
                              const QString &identification)
{
    int remplaces = 0;
    // TexteFichier uses its default program path here, which is the running program.
    const QByteArray octets = OctetsFichier(TexteFichier(page, forme, identification), forme, &remplaces);
    TResultatSauvegarde r = EcritFichierOctets(nomFichier, octets);
    r.remplaces = remplaces;
    return r;
}

bool SauveEnregistrement(const QString &nomFichier, TCheminSauvegarde chemin,
                         const TEnregistrement &e, int nbrePoints, int debut, int fin,
                         const QString &identification, const QString &commentairePage)
{
    const TForme forme = FormeParExtension(nomFichier, chemin);
    // The Korvalis file and the plain table take the page reduced to nbrePoints; the CSV and tab
    // tables take the rows from debut to fin.
    const bool reduite = forme == TForme::Kvx || forme == TForme::TableauSimple;
    TPage page = reduite ? PageFichierOsc(e, nbrePoints) : PageTableauOsc(e, debut, fin);
    page.commentairePage = commentairePage;
    const TResultatSauvegarde r = EcritPage(nomFichier, page, forme, identification);
    if (!r.ok) {
        Inform(r.message);
        return false;
    }
    // Replacements are reported only after a successful write, for example "3 caractère(s) …
    // remplacé(s)".
    if (r.remplaces > 0)
        Inform(QStringLiteral("%1 caractère(s) sans équivalent dans le jeu Windows-1252 remplacé(s) par « ? » "
                              "dans le fichier « %2 ».")
                   .arg(r.remplaces)
                   .arg(QDir::toNativeSeparators(nomFichier)));
    return true;
}
