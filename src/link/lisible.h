#pragma once
#include <QByteArray>
#include <QString>

// Instrument bytes as a message shows them: what cannot be printed becomes ".".
QString OctetsLisibles(const QByteArray &b);
