/*
 * Builds cursor files byte by byte and checks that ParseCursorFile returns the image, its hotspot
 * and its pixels, and clamps a hotspot that lies outside the image. It also checks that empty,
 * cut, oversized, misplaced or icon-typed data gives no value. LoadCursorFile is checked the same
 * way on a missing file, a written one and a bundled asset.
 */
#include "imaging/CursorFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {
// A cursor file with one 32-bit image of the given size and hotspot.
QByteArray CursorBytes(int size, int hotX, int hotY) {
    QByteArray image;
    auto put32 = [](QByteArray &b, quint32 v) {
        char bytes[4];
        qToLittleEndian(v, bytes);
        b.append(bytes, 4);
    };
    auto put16 = [](QByteArray &b, quint16 v) {
        char bytes[2];
        qToLittleEndian(v, bytes);
        b.append(bytes, 2);
    };
    // A 40-byte info header. The height is doubled because the colour rows are followed by the
    // 1-bit AND mask, as in icon and cursor images. The six zero words leave compression, sizes
    // and palette counts unset.
    put32(image, 40);
    put32(image, quint32(size));
    put32(image, quint32(size * 2));
    put16(image, 1);
    put16(image, 32);
    for (int i = 0; i < 6; ++i)
        put32(image, 0);
    for (int i = 0; i < size * size; ++i)
        put32(image, 0xff112233u);
    // AND-mask rows are padded to 32 bits: for size 32 that is 4 bytes a row, 128 bytes in all.
    image.append(QByteArray(((size + 31) / 32) * 4 * size, '\0'));
    QByteArray file;
    // A six-byte header (reserved, type 2 for a cursor, one entry), then a 16-byte directory
    // entry, so the image starts at offset 22.
    put16(file, 0);
    put16(file, 2);
    put16(file, 1);
    file.append(char(size));
    file.append(char(size));
    file.append('\0');
    file.append('\0');
    put16(file, quint16(hotX));
    put16(file, quint16(hotY));
    put32(file, quint32(image.size()));
    put32(file, 22);
    return file + image;
}
} // namespace

TEST(CursorFile, ReadsImageAndHotspot) {
    const auto cursor = ParseCursorFile(CursorBytes(32, 12, 5));
    ASSERT_TRUE(cursor.has_value());
    EXPECT_EQ(cursor->Image.size(), QSize(32, 32));
    EXPECT_EQ(cursor->HotSpot, QPoint(12, 5));
    EXPECT_EQ(cursor->Image.pixel(3, 3), 0xff112233u);
    // A hotspot outside the image is clamped onto it.
    EXPECT_EQ(ParseCursorFile(CursorBytes(16, 40, 3))->HotSpot, QPoint(15, 3));
}

TEST(CursorFile, BadFilesGiveNoCursor) {
    const QByteArray good = CursorBytes(16, 1, 1);
    QByteArray offsetPastEnd = good;
    // Offset 18 is the entry's image offset (the 6-byte header plus 12) and offset 14 its image
    // size. One is moved 10 bytes past the end and the other claims nearly 4 GB.
    qToLittleEndian<quint32>(quint32(good.size() + 10), offsetPastEnd.data() + 18);
    QByteArray hugeSize = good;
    qToLittleEndian<quint32>(0xfffffff0u, hugeSize.data() + 14);
    QByteArray icon = good; // type 1 is an icon, not a cursor
    // Byte 2 is the low byte of the type field.
    icon[2] = 1;
    for (const QByteArray &bad : {QByteArray(), good.left(30), offsetPastEnd, hugeSize, icon})
        EXPECT_FALSE(ParseCursorFile(bad).has_value());

    TempFolder folder;
    EXPECT_FALSE(LoadCursorFile(folder.file("missing.cur")).has_value());
    EXPECT_TRUE(LoadCursorFile(folder.write("ok.cur", good)).has_value());
    EXPECT_TRUE(LoadCursorFile(QStringLiteral(PICTORA_ASSETS_DIR "/zoom in.cur")).has_value());
}
