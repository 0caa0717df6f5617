// HEIF, AVIF and JPEG XL are read by a plug-in that is loaded on the first such picture:
// neither program's start loads libheif or libjxl, a picture read through the plug-in is
// read as linked in (its errors included), and a missing plug-in or one of another version
// refuses the picture, naming it, without running anything of the plug-in.
#include "imaging/PictureCodec.h"
#include "imaging/PictureDecoderModule.h"
#include "platform/Errors.h"
#include "support/PictureFiles.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {
bool Mapped(const char *library) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

// What reading `bytes` as `name` through `codec` says, or empty when it read a size.
QString Refusal(const PictureCodec &codec, const QByteArray &bytes, const QString &name) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    try {
        codec.ReadSize(buffer, name);
        return QString();
    } catch (const EPictureError &error) {
        return error.message();
    }
}
} // namespace

// Neither program needs libheif or libjxl to start (the test program itself links libheif
// to write its pictures, so the programs are asked).
TEST(PictureDecoderModule, NeitherProgramLinksTheHeavyDecoders) {
    for (const char *program : {PICTORA_MAIN_PROGRAM, PICTORA_COMPANION_PROGRAM}) {
        QProcess ldd;
        ldd.start(QStringLiteral("ldd"), {QString::fromUtf8(program)});
        ASSERT_TRUE(ldd.waitForFinished(30000));
        const QByteArray needed = ldd.readAllStandardOutput();
        EXPECT_TRUE(needed.contains("libQt6Core")) << needed.constData();
        EXPECT_FALSE(needed.contains("libheif") || needed.contains("libjxl") ||
                     needed.contains("libde265") || needed.contains("libdav1d"))
            << program << ":\n"
            << needed.constData();
    }
}

TEST(PictureDecoderModule, LoadedOnTheFirstPictureAndReadsAsLinkedIn) {
    const PictureCodec *heif = PictureCodecOf(PictureKind::Avif);
    ASSERT_NE(heif, nullptr);
    EXPECT_FALSE(Mapped("pictora_pictures")) << "loaded before any picture was read";

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.avif"));
    ASSERT_TRUE(WriteHeif(path, TestPattern(QSize(40, 30), false, 7), true, 1, false));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(heif->ReadSize(file, path), QSize(40, 30));
    EXPECT_TRUE(Mapped("pictora_pictures"));
    file.seek(0);
    const QImage image = heif->Decode(file.readAll(), QSize(40, 30), QSize(), nullptr, path);
    EXPECT_EQ(image.size(), QSize(40, 30));

    // The library's own refusal comes through the plug-in as the program's error.
    const QString damaged = Refusal(*heif,
                                    QByteArray("\0\0\0\x18"
                                               "ftypheic",
                                               12) +
                                        QByteArray(20, 'x'),
                                    QStringLiteral("/p/b.heic"));
    EXPECT_TRUE(damaged.contains(QStringLiteral("/p/b.heic"))) << damaged.toStdString();
}

TEST(PictureDecoderModule, AMissingOrOtherVersionPluginRefusesThePictureByName) {
    const QString other = QStringLiteral(PICTORA_OTHER_VERSION_DECODERS);
    ASSERT_TRUE(QFile::exists(other));
    qunsetenv("PICTORA_OTHER_DECODERS_LOADED");
    const struct {
        QStringList candidates;
        QString says;
    } cases[] = {
        {{QStringLiteral("/nowhere/pictora_pictures.so")}, QStringLiteral("none of /nowhere")},
        {{other},
         QStringLiteral("built for another version of Pictora (interface "
                        "org.pictora.imaging.PictureDecoders/0,")},
    };
    for (const auto &c : cases) {
        for (const PictureKind kind : {PictureKind::Heif, PictureKind::JpegXl}) {
            const std::unique_ptr<PictureCodec> codec = PluginCodecFrom(kind, c.candidates);
            const QString name = QStringLiteral("/p/c.jxl");
            const QString said = Refusal(*codec, QByteArray("\xff\x0a", 2), name);
            EXPECT_TRUE(said.contains(name) && said.contains(c.says) &&
                        said.contains(kind == PictureKind::Heif ? QStringLiteral("HEIF и AVIF")
                                                                : QStringLiteral("JXL")))
                << said.toStdString();
            EXPECT_EQ(codec->DecodedSize(QSize(400, 300), QSize(40, 30)), QSize(400, 300));
        }
    }
    EXPECT_FALSE(qEnvironmentVariableIsSet("PICTORA_OTHER_DECODERS_LOADED"));
}
