#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// Atomic replacement of a whole file with bytes. Any failed write (a full disk, a size
// limit, a folder in the way) throws EFCreateError and leaves the previous file byte for
// byte, with nothing left beside it; temporary files left by a crashed writer are removed.
// Where the folder forbids new files but the file may be changed, it is overwritten in
// place, and its previous contents are written back should that fail.
void SaveFileAtomically(const QString &path, const QByteArray &bytes);

// Hands a piece of the file to the writer; false once a write failed, after which the
// producer should stop.
using ByteSink = std::function<bool(const char *data, qsizetype size)>;
// The same for a file produced piece by piece, so that a large file never needs a second
// copy of itself in memory. `produce` writes the whole file through the sink it is given
// and returns false if it could not.
void SaveFileAtomically(const QString &path, const std::function<bool(const ByteSink &)> &produce);
