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
    const Case cases[] = {
        {".bmp", PictureKind::Bitmap, PictureKind::Other},
        {".BMP", PictureKind::Bitmap, PictureKind::Other},
        {".Jpg", PictureKind::Jpeg, PictureKind::Other},
        {".jpeg", PictureKind::Other, PictureKind::Other},
        {".gif", PictureKind::Other, PictureKind::Other},
        {"", PictureKind::Other, PictureKind::Other},
        {"BMP", PictureKind::Other, PictureKind::Bitmap},
        {"jpg", PictureKind::Other, PictureKind::Jpeg},
        {"JPEG", PictureKind::Other, PictureKind::Other},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PictureKindOfExtension(c.text), c.fromExtension);
        EXPECT_EQ(PictureKindOfType(c.text), c.fromType);
    }
    EXPECT_EQ(PictureKindOfPath("pics/SEA.JPG"), PictureKind::Jpeg);
    EXPECT_EQ(PictureKindOfPath("pics/sea.bmp.txt"), PictureKind::Other);
    EXPECT_EQ(PictureKindOfPath("pics.bmp/sea"), PictureKind::Other);
    for (const PictureKind kind : {PictureKind::Bitmap, PictureKind::Jpeg})
        EXPECT_EQ(PictureKindOfType(PictureTypeText(kind)), kind);
    EXPECT_EQ(PictureTypeText(PictureKind::Other), QString());
}

TEST(PictureKind, LoaderGoesByKindAndTheRuleForOthers) {
    TempFolder folder;
    WriteTestBmp(folder.file("three.bmp"), 3, 2);
    WriteTestJpeg(folder.file("four.jpg"), 4, 3);
    QFile::copy(folder.file("four.jpg"), folder.file("four.png"));
    struct Case {
        const char *file;
        PictureKind kind;
        OtherKind other;
        bool loaded;
        QSize bitmap; // what the work bitmap holds afterwards
        QSize jpeg;   // what the JPEG object holds afterwards
    };
    const QSize untouched(5, 5);
    const Case cases[] = {
        {"three.bmp", PictureKind::Bitmap, OtherKind::LoadsNothing, true, {3, 2}, untouched},
        {"four.jpg", PictureKind::Jpeg, OtherKind::LoadsNothing, true, {4, 3}, {4, 3}},
        {"four.png", PictureKind::Other, OtherKind::LoadsNothing, false, untouched, untouched},
        {"four.png", PictureKind::Other, OtherKind::ReadAsJpeg, true, {4, 3}, {4, 3}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        BitmapPicture bitmap;
        bitmap.SetSize(5, 5);
        JpegPicture jpeg;
        jpeg.Assign(bitmap);
        EXPECT_EQ(LoadPictureByKind(c.kind, c.other, folder.file(c.file), bitmap, jpeg), c.loaded);
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), c.bitmap);
        EXPECT_EQ(QSize(jpeg.Width(), jpeg.Height()), c.jpeg);
    }
    // Read as a JPEG, a bitmap file fails with the JPEG loader's error.
    BitmapPicture bitmap;
    JpegPicture jpeg;
    EXPECT_TRUE(ErrorText([&] {
                    LoadPictureByKind(PictureKind::Other, OtherKind::ReadAsJpeg,
                                      folder.file("three.bmp"), bitmap, jpeg);
                }).startsWith("JPEG error #"));
    EXPECT_EQ(ErrorText([&] {
                  LoadPictureByKind(PictureKind::Bitmap, OtherKind::LoadsNothing,
                                    folder.file("gone.bmp"), bitmap, jpeg);
              }),
              "Cannot open file " + folder.file("gone.bmp"));
}
