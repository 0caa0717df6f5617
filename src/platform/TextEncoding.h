#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The 8-bit text of the files the program shares with pict4 and with the user (the exported
// list, the state file, list files, options). A file is written in the system's 8-bit
// encoding, byte for byte as it always was, when every character fits it. A name that
// encoding cannot hold (Greek under code page 1251, Cyrillic under 1252, CJK, emoji) is never
// written as "?": the whole file is then UTF-8 after a byte-order mark, and every reader
// takes a file that starts with the mark as UTF-8.

// A code page as Windows numbers them (1251, 1252, 65001 for UTF-8). SystemCodePage is the
// system's own 8-bit encoding: the ANSI code page on Windows, UTF-8 elsewhere.
using CodePage = unsigned;
inline constexpr CodePage SystemCodePage = 0;
inline constexpr CodePage Utf8CodePage = 65001;

// The byte-order mark that opens a file written as UTF-8.
inline constexpr QByteArrayView Utf8Mark("\xEF\xBB\xBF", 3);

// The text in the code page; nothing when a character has no place in it (never a "?").
std::optional<QByteArray> EncodeInCodePage(QStringView text, CodePage codePage);
// Bytes in the code page as text.
QString DecodeFromCodePage(QByteArrayView bytes, CodePage codePage);

// How a file's lines are encoded: in the code page, or as UTF-8 after the mark.
enum class TextForm { InCodePage, Utf8 };
// The form of a file that starts with `start` (its first bytes, at least three when it has them).
TextForm FormOfText(QByteArrayView start);
// One line of a file of that form (the mark already taken off).
QString DecodeLine(QByteArrayView line, TextForm form, CodePage codePage = SystemCodePage);
// A line as it goes into a file of that form; nothing when the code page cannot hold it.
std::optional<QByteArray> EncodeLine(QStringView line, TextForm form,
                                     CodePage codePage = SystemCodePage);
