#pragma once
// A table read back as the system's tools read it.
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

// The rows of a table as Python's csv module reads it, the file opened as strict UTF-8
// (what pandas does): empty when python3 is absent, an error text in `erreur` otherwise.
inline QList<QStringList> lignesPython(const QString &chemin, QChar separateur, QString &erreur)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QList<QStringList> lignes;
    if (python.isEmpty())
        return lignes;
    const QString script = QStringLiteral(
        "import csv, json, sys\n"
        "sep = sys.argv[2]\n"
        "q = csv.QUOTE_NONE if sep == '\\t' else csv.QUOTE_MINIMAL\n"
        "with open(sys.argv[1], encoding='utf-8', errors='strict', newline='') as f:\n"
        "    print(json.dumps(list(csv.reader(f, delimiter=sep, quoting=q))))\n");
    QProcess p;
    p.start(python, {QStringLiteral("-c"), script, chemin, QString(separateur)});
    if (!p.waitForFinished(30000) || p.exitCode() != 0) {
        erreur = QString::fromUtf8(p.readAllStandardError());
        return lignes;
    }
    for (const QJsonValue &l : QJsonDocument::fromJson(p.readAllStandardOutput()).array()) {
        QStringList champs;
        for (const QJsonValue &c : l.toArray())
            champs << c.toString();
        lignes << champs;
    }
    return lignes;
}

