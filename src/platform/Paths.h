#pragma once

#include <QString>

// Path rules. Cutting names, extensions and folders depends on the path style, so the
// Windows rules can be tested on any system.
enum class PathStyle { Windows, Posix };

PathStyle NativePathStyle();
QChar PathSeparator(PathStyle style = NativePathStyle());

// Text after the last separator (and, on Windows, the last ':').
QString ExtractFileName(const QString &path, PathStyle style = NativePathStyle());
// From the last '.' of the file name on, dot included; empty when the name has none.
QString ExtractFileExt(const QString &path, PathStyle style = NativePathStyle());
// The part from the last separator on, separator included; empty when there is none.
QString LastSeparatorOn(const QString &path, PathStyle style = NativePathStyle());
// Folder and name with exactly one separator between them.
QString JoinPath(const QString &folder, const QString &name, PathStyle style = NativePathStyle());
// The program's own files: ProgramDir followed by a relative name such as "pics/fon.bmp".
QString ProgramFile(const QString &programDir, const QString &relative);
// Turns only a to z into capitals.
QString UpperCaseAscii(const QString &text);
// The path without its last three characters, followed by the new three.
QString ReplaceLastThree(const QString &path, const QString &three);
