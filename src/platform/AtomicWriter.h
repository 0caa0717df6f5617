#pragma once

#include <QByteArray>
#include <QString>

// Atomic replacement of a whole file with bytes. Any failed write (a full disk, a size
// limit, a folder in the way) throws EFCreateError and leaves the previous file byte for
// byte, with nothing left beside it; temporary files left by a crashed writer are removed.
// Where the folder forbids new files but the file may be changed, it is overwritten in
// place, and its previous contents are written back should that fail.
void SaveFileAtomically(const QString &path, const QByteArray &bytes);
