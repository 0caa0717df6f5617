/*
 * Checks how a picture's kind is chosen: from an extension, from a type name, from a path's last
 * suffix and from the first bytes of the content. Kinds whose library is not built count as Other.
 * Then checks that LoadPictureByKind reads a file as what its bytes are and falls back to the kind
 * in its name. It also checks that a failed load reports the error of that kind, or of a missing
 * file.
 */
#include "imaging/PictureKind.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>

TEST(PictureKind, FromExtensionsTypesAndPaths) {
    struct Case {
        const char *text;
        PictureKind fromExtension;
        PictureKind fromType;
    };
    // Extensions need their dot and ignore case, while type names are given without a dot. A text
    // of one form never matches as the other, which is why each row has one real kind and one
    // Other.
    const Case cases[] = {
        {".bmp", PictureKind::Bitmap, PictureKind::Other},
        {".BMP", PictureKind::Bitmap, PictureKind::Other},
        {".Jpg", PictureKind::Jpeg, PictureKind::Other},
        {".jpeg", PictureKind::Jpeg, PictureKind::Other},
        {".JPE", PictureKind::Jpeg, PictureKind::Other},
        {".jfif", PictureKind::Jpeg, PictureKind::Other},
        {".Png", PictureKind::Png, PictureKind::Other},
        {".webp", PictureKind::WebP, PictureKind::Other},
        {".HEIC", PictureKind::Heif, PictureKind::Other},
        {".heif", PictureKind::Heif, PictureKind::Other},
        {".avif", PictureKind::Avif, PictureKind::Other},
        {".jxl", PictureKind::JpegXl, PictureKind::Other},
        {".gif", PictureKind::Other, PictureKind::Other},
        {"", PictureKind::Other, PictureKind::Other},
        {"BMP", PictureKind::Other, PictureKind::Bitmap},
        {"jpg", PictureKind::Other, PictureKind::Jpeg},
        {"JPEG", PictureKind::Other, PictureKind::Jpeg},
        {"heic", PictureKind::Other, PictureKind::Heif},
        {"JXL", PictureKind::Other, PictureKind::JpegXl},
        {"TIFF", PictureKind::Other, PictureKind::Other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // A build without a kind's library takes its names for no kind.
        auto built = [](PictureKind kind) {
            return PictureKindIsBuilt(kind) ? kind : PictureKind::Other;
        };
        EXPECT_EQ(PictureKindOfExtension(c.text), built(c.fromExtension));
        EXPECT_EQ(PictureKindOfType(c.text), built(c.fromType));
    }
    // Only the final suffix counts, and a suffix on a folder name is not the file's.
    EXPECT_EQ(PictureKindOfPath("pics/SEA.JPG"), PictureKind::Jpeg);
    EXPECT_EQ(PictureKindOfPath("pics/sea.bmp.txt"), PictureKind::Other);
    EXPECT_EQ(PictureKindOfPath("pics.bmp/sea"), PictureKind::Other);
    for (const PictureKind kind :
         {PictureKind::Bitmap, PictureKind::Jpeg, PictureKind::Png, PictureKind::WebP,
          PictureKind::Heif, PictureKind::Avif, PictureKind::JpegXl})
        if (PictureKindIsBuilt(kind))
            EXPECT_EQ(PictureKindOfType(PictureTypeText(kind)), kind);
    EXPECT_EQ(PictureTypeText(PictureKind::Other), QString());
    // The pattern list begins with the BMP extension and then every JPEG extension from the table.
    EXPECT_TRUE(PictureFilePatterns().startsWith("*.bmp;*.jpg;*.jpeg;*.jpe;*.jfif"));
}

TEST(PictureKind, FromTheFirstBytes) {
    // A RIFF container counts as WebP only with the WEBP form type. An ISO box file counts as HEIF
    // or AVIF only by its brands, so a video brand gives Other. Texts shorter than a signature,
    // such as a lone B, and empty input also give Other.
    const std::pair<QByteArray, PictureKind> cases[] = {
        {"BM\x36\0\0\0", PictureKind::Bitmap},
        {"\xFF\xD8\xFF\xE0", PictureKind::Jpeg},
        {"\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", PictureKind::Png},
        {QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), PictureKind::WebP},
        {QByteArray("RIFF\x10\0\0\0WAVEfmt ", 16), PictureKind::Other},
        {QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0mif1heic",
                    24),
         PictureKind::Heif},
        {QByteArray("\0\0\0\x18"
                    "ftypmif1\0\0\0\0mif1avif",
                    24),
         PictureKind::Avif},
        {QByteArray("\0\0\0\x14"
                    "ftypavis\0\0\0\0avis",
                    20),
         PictureKind::Avif},
        {QByteArray("\0\0\0\x14"
                    "ftypmp42\0\0\0\0isom",
                    20),
         PictureKind::Other},
        {"\xFF\x0A\xFA", PictureKind::JpegXl},
        {QByteArray("\0\0\0\x0CJXL \r\n\x87\n", 12), PictureKind::JpegXl},
        {"GIF89a", PictureKind::Other},
        {"B", PictureKind::Other},
        {"", PictureKind::Other},
    };
    for (const auto &[head, kind] : cases) {
        // Hex in the trace shows which header failed, since most cases are not printable.
        SCOPED_TRACE(head.toHex().toStdString());
        EXPECT_EQ(PictureKindOfContent(head), kind);
    }
}

TEST(PictureKind, LoaderReadsByContentAndByNameWhenTheContentShowsNoKind) {
    TempFolder folder;
    WriteTestBmp(folder.file("three.bmp"), 3, 2);
    WriteTestJpeg(folder.file("four.jpg"), 4, 3);
    // The copies under other names make the content and the name disagree.
    QFile::copy(folder.file("four.jpg"), folder.file("four.png"));
    QFile::copy(folder.file("three.bmp"), folder.file("three.jpg"));
    QFile::copy(folder.file("four.jpg"), folder.file("four.gif"));
    struct Case {
        const char *file;
        PictureKind kind;
        OtherKind other;
        bool loaded;
        QSize bitmap; // what the work bitmap holds afterwards
        QSize jpeg;   // what the JPEG object holds afterwards
    };
    // Both objects start at 5 x 5, so a size still at 5 x 5 after loading shows that the object
    // was left alone.
    const QSize untouched(5, 5);
    // A BMP fills only the work bitmap. A JPEG fills the JPEG object and gives the bitmap its size
    // too.
    const Case cases[] = {
        {"three.bmp", PictureKind::Bitmap, OtherKind::LoadsNothing, true, {3, 2}, untouched},
        {"four.jpg", PictureKind::Jpeg, OtherKind::LoadsNothing, true, {4, 3}, {4, 3}},
        // Named otherwise, read as what they are.
        {"four.png", PictureKind::Png, OtherKind::LoadsNothing, true, {4, 3}, {4, 3}},
        {"three.jpg", PictureKind::Jpeg, OtherKind::LoadsNothing, true, {3, 2}, untouched},
        // A name of no kind loads nothing, or is read by its content.
        {"four.gif", PictureKind::Other, OtherKind::LoadsNothing, false, untouched, untouched},
        {"four.gif", PictureKind::Other, OtherKind::ReadAsJpeg, true, {4, 3}, {4, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        BitmapPicture bitmap;
        bitmap.SetSize(5, 5);
        JpegPicture jpeg;
        jpeg.Assign(bitmap);
        // The return value tells whether anything was loaded; it is false here only for a name of
        // no kind with LoadsNothing.
        EXPECT_EQ(LoadPictureByKind(c.kind, c.other, folder.file(c.file), bitmap, jpeg), c.loaded);
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), c.bitmap);
        EXPECT_EQ(QSize(jpeg.Width(), jpeg.Height()), c.jpeg);
    }
    // Bytes of no kind fail with the error of the kind the name says, as they always did.
    QFile junk(folder.file("junk.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // Two hundred 'x' bytes match no signature, so the kind from the name decides which reader
    // fails.
    junk.write(QByteArray(200, 'x'));
    junk.close();
    for (const char *name : {"junk.jpg", "junk.png"})
        QFile::copy(folder.file("junk.bmp"), folder.file(name));
    BitmapPicture bitmap;
    JpegPicture jpeg;
    auto errorOf = [&](const char *name, PictureKind kind) {
        return ErrorText([&] {
            LoadPictureByKind(kind, OtherKind::ReadAsJpeg, folder.file(name), bitmap, jpeg);
        });
    };
    EXPECT_EQ(errorOf("junk.bmp", PictureKind::Bitmap), "Bitmap image is not valid");
    EXPECT_TRUE(errorOf("junk.jpg", PictureKind::Jpeg).startsWith("JPEG error #"));
    // With Other, ReadAsJpeg hands the bytes to the JPEG reader, so its error appears even for a
    // .bmp name.
    EXPECT_TRUE(errorOf("junk.bmp", PictureKind::Other).startsWith("JPEG error #"));
    // PNG errors name the file, and this check runs only in builds that read PNG.
    if (PictureKindIsBuilt(PictureKind::Png)) {
        EXPECT_TRUE(
            errorOf("junk.png", PictureKind::Png)
                .startsWith("Не удаётся прочитать картинку " + folder.file("junk.png") + ": "));
    }
    // A missing file fails before any reader runs, with its path in the message.
    EXPECT_EQ(ErrorText([&] {
                  LoadPictureByKind(PictureKind::Bitmap, OtherKind::LoadsNothing,
                                    folder.file("gone.bmp"), bitmap, jpeg);
              }),
              "Cannot open file " + folder.file("gone.bmp"));
}
