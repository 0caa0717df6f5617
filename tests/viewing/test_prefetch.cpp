#include "app/Unit2.h"
#include "imaging/JpegCodec.h"
#include "imaging/Pictures.h"
#include "platform/Errors.h"
#include "support/AppFixture.h"
#include "viewing/PictureCache.h"
#include "viewing/PicturePrefetcher.h"
#include "viewing/PreviewPrefetch.h"
#include "viewing/Unit2_2.h"
#include "widgets/FileBrowser.h"
#include "widgets/ImageBox.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

#include <jerror.h>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace {
const QSize PreviewBox(210, 158);

void WriteSolid(const QString &path, int w, int h, QRgb colour, const char *format) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QImageWriter writer(path, format);
    writer.setQuality(90);
    ASSERT_TRUE(writer.write(image.convertToFormat(QImage::Format_RGB888)));
}

// A JPEG whose header reads but whose pixels cannot be decoded: its quantisation tables
// are turned into comments.
QByteArray WithoutQuantTables(QByteArray jpeg) {
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    for (qsizetype at = jpeg.indexOf(QByteArray("\xFF\xDB", 2)); at >= 0 && at < scan;
         at = jpeg.indexOf(QByteArray("\xFF\xDB", 2), at + 2))
        jpeg[at + 1] = char(0xFE);
    return jpeg;
}

BitmapPicture LoadByKind(const QString &path, const QString &kind) {
    BitmapPicture bitmap;
    if (kind == "BMP") {
        bitmap.LoadFromFile(path);
    } else {
        JpegPicture jpeg;
        jpeg.LoadFromFile(path);
        bitmap.Assign(jpeg);
    }
    return bitmap;
}

bool Near(QRgb a, QRgb b, int tolerance = 6) {
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
           qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

QImage DrawFitted(const BitmapPicture &bitmap, QSize box) {
    QImage canvas(box, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    QPainter painter(&canvas);
    StretchDraw(painter,
                QRect(QPoint(0, 0), FittedSize(QSize(bitmap.Width(), bitmap.Height()), box)),
                bitmap);
    return canvas;
}
} // namespace

TEST(PictureCache, KeepsWithinItsLimitsGivingUpTheLeastRecentlyUsed) {
    PictureCache cache({3, 100 * 100 * 4 * 2}); // three entries, two 100 x 100 pictures
    auto key = [](const char *name) { return RenditionKey{name, true, {}, QSize(10, 10)}; };
    auto picture = [](int side) {
        QImage image(side, side, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    };
    EXPECT_TRUE(cache.Insert(key("a"), picture(10)));
    EXPECT_TRUE(cache.Insert(key("b"), picture(10)));
    EXPECT_TRUE(cache.Insert(key("c"), picture(10)));
    ASSERT_TRUE(cache.Find(key("a"))); // a is now the most recently used
    EXPECT_TRUE(cache.Insert(key("d"), picture(10)));
    EXPECT_EQ(cache.Count(), 3);
    EXPECT_FALSE(cache.Contains(key("b")));
    EXPECT_TRUE(cache.Contains(key("a")));

    // A large picture pushes out as many as it needs, oldest first.
    EXPECT_TRUE(cache.Insert(key("big"), picture(100)));
    EXPECT_TRUE(cache.Insert(key("big2"), picture(100)));
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(cache.Bytes(), 2 * 100 * 100 * 4);
    // A key differing in version or drawing size is another entry.
    RenditionKey other = key("big");
    other.Version.Size = 1;
    EXPECT_FALSE(cache.Contains(other));
    other = key("big");
    other.Target = QSize(11, 10);
    EXPECT_FALSE(cache.Contains(other));

    // A picture that could never fit is refused, and replacing an entry by it drops the entry.
    EXPECT_FALSE(cache.Insert(key("big"), picture(150)));
    EXPECT_FALSE(cache.Contains(key("big")));
    EXPECT_FALSE(cache.MakeRoom(150 * 150 * 4));
    EXPECT_LE(cache.Bytes(), cache.Bounds().Bytes);
    EXPECT_TRUE(cache.MakeRoom(2 * 100 * 100 * 4));
    EXPECT_EQ(cache.Count(), 0);
}

TEST(PicturePrefetcher, NeighbourRows) {
    struct Case {
        int row, previous, count;
        std::vector<int> expected;
    } cases[] = {
        {5, -1, 10, {6, 4, 7}},                        // first move: onward is down
        {5, 4, 10, {6, 4, 7}},  {5, 6, 10, {4, 6, 3}}, // moving up
        {0, 1, 10, {1}},        {9, 8, 10, {8}},       {8, 7, 10, {9, 7}},
        {0, -1, 1, {}},         {3, -1, 2, {}}, // a row that is gone
    };
    for (const Case &c : cases)
        EXPECT_EQ(NeighbourRows(c.row, c.previous, c.count), c.expected)
            << c.row << " after " << c.previous;
}

TEST(PicturePrefetcher, AStoppedDecodeEndsAtOnce) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes = EncodeJpeg(image, 90);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const std::atomic<bool> stop{true};
    try {
        DecodeJpeg(buffer, 8, &stop);
        ADD_FAILURE() << "decoded although stopped";
    } catch (const EJpegError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("JPEG error #%1").arg(JpegStoppedCode()));
    }
    const std::atomic<bool> go{false};
    EXPECT_EQ(DecodeJpeg(buffer, 8, &go).size(), QSize(640, 480));
}

// What the worker prepares is exactly what the drawing would decode, and serving it
// hands over that very picture instead of decoding again.
TEST(PicturePrefetcher, ServesExactlyWhatADecodeGives) {
    TempFolder folder;
    WriteTestJpeg(folder.file("photo.jpg"), 1600, 1200);
    WriteTestBmp(folder.file("small.bmp"), 800, 600);
    struct Case {
        const char *file, *kind;
        QSize box;
    } cases[] = {
        {"photo.jpg", "JPG", PreviewBox},
        {"photo.jpg", "JPG", QSize(1024, 768)},
        {"photo.jpg", "JPG", QSize(1920, 1080)},
        {"small.bmp", "BMP", PreviewBox},
    };
    PicturePrefetcher prefetcher;
    for (const Case &c : cases) {
        const QString path = folder.file(c.file);
        prefetcher.Want({{path, c.kind, c.box}});
        ASSERT_TRUE(prefetcher.WaitUntilIdle(10s));

        BitmapPicture served = LoadByKind(path, c.kind);
        ASSERT_TRUE(prefetcher.Serve(served, c.box)) << c.file << " " << c.box.width();
        const std::optional<RenditionKey> key = RenditionKeyOf(served, c.box);
        ASSERT_TRUE(key);
        EXPECT_EQ(served.ImageAtLeast(key->Target).constBits(),
                  prefetcher.Cache().Find(*key)->Image.constBits());
        EXPECT_EQ(DrawFitted(served, c.box), DrawFitted(LoadByKind(path, c.kind), c.box))
            << c.file << " " << c.box.width();
    }
}

// A folder of camera-sized pictures walked through as the preview and the viewer do:
// neighbours at preview size, each picture once for the screen.
TEST(PicturePrefetcher, MemoryStaysWithinTheBoundOverAFolderOf200LargePictures) {
    TempFolder folder;
    // Large in pixels, small on disk: a smooth picture compresses to little.
    WriteSolid(folder.file("0.jpg"), 3200, 2400, qRgb(90, 140, 200), "jpeg");
    const int count = 200;
    for (int i = 1; i < count; ++i) // the same picture under 200 names
        std::filesystem::create_hard_link(
            QFile::encodeName(folder.file("0.jpg")).constData(),
            QFile::encodeName(folder.file(QString::number(i) + ".jpg")).constData());

    const QSize screen(800, 600);
    const PictureCache::Limits limits{8, qint64(4) << 20}; // a screen rendition is 1.8 MiB
    PicturePrefetcher prefetcher(limits);
    qint64 most = 0;
    for (int i = 0; i < count; ++i) {
        // The user stays long enough on every third picture for its full view.
        std::vector<PrefetchRequest> wanted;
        if (i % 3 == 0)
            wanted.push_back({folder.file(QString::number(i) + ".jpg"), "JPG", screen});
        for (const int row : NeighbourRows(i, i - 1, count))
            wanted.push_back({folder.file(QString::number(row) + ".jpg"), "JPG", PreviewBox});
        prefetcher.Want(wanted);
        ASSERT_TRUE(prefetcher.WaitUntilIdle(10s));
        ASSERT_LE(prefetcher.Cache().Bytes(), limits.Bytes) << i;
        ASSERT_LE(prefetcher.Cache().Count(), limits.Entries) << i;
        most = std::max(most, prefetcher.Cache().Bytes());
    }
    EXPECT_GT(most, limits.Bytes / 2) << "the walk never came near the bound";
    // The last full view and the last neighbours are what is kept.
    BitmapPicture current = LoadByKind(folder.file("198.jpg"), "JPG");
    EXPECT_TRUE(prefetcher.Serve(current, screen));
    BitmapPicture neighbour = LoadByKind(folder.file("197.jpg"), "JPG");
    EXPECT_TRUE(prefetcher.Serve(neighbour, PreviewBox));

    // The default bound holds whatever the pictures: a picture that could not be kept is
    // not decoded, one that can pushes out what it must.
    PicturePrefetcher defaults;
    EXPECT_LT(defaults.Cache().Bounds().Bytes, qint64(64) << 20);
    WriteSolid(folder.file("huge.jpg"), 4200, 4200, qRgb(90, 140, 200), "jpeg"); // 67 MiB whole
    defaults.Want({{folder.file("1.jpg"), "JPG", PreviewBox},
                   {folder.file("huge.jpg"), "JPG", QSize(4200, 4200)},
                   {folder.file("0.jpg"), "JPG", QSize(3200, 2400)}, // 29 MiB whole
                   {folder.file("2.jpg"), "JPG", QSize(3200, 2400)},
                   {folder.file("3.jpg"), "JPG", QSize(3200, 2400)}});
    ASSERT_TRUE(defaults.WaitUntilIdle(10s));
    EXPECT_EQ(defaults.Cache().Count(), 2);
    EXPECT_LE(defaults.Cache().Bytes(), defaults.Cache().Bounds().Bytes);
    BitmapPicture huge = LoadByKind(folder.file("huge.jpg"), "JPG");
    EXPECT_FALSE(defaults.Serve(huge, QSize(4200, 4200)));
    BitmapPicture last = LoadByKind(folder.file("3.jpg"), "JPG");
    EXPECT_TRUE(defaults.Serve(last, QSize(3200, 2400)));
}

#ifdef Q_OS_LINUX
// The most memory this process has held since the last reset, and the reset.
qint64 PeakBytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}
bool ResetPeak() {
    QFile refs("/proc/self/clear_refs");
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}
qint64 CurrentBytes() {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
    return -1;
}

// Everything a preparation holds counts against the limit, the file's bytes too, and
// only what the preview draws is kept: a large bitmap neighbour neither pushes the
// process's memory past the limit nor stays in it at full size.
TEST(PicturePrefetcher, PeakMemoryStaysWithinTheLimit) {
    TempFolder folder;
    WriteSolid(folder.file("huge.bmp"), 3800, 3800, qRgb(0, 120, 240), "bmp");  // 41 MiB file
    WriteSolid(folder.file("large.bmp"), 2400, 2000, qRgb(0, 120, 240), "bmp"); // 14 MiB file
    const qint64 limit = PictureCache::Limits{}.Bytes;
    PicturePrefetcher prefetcher;
    struct Case {
        const char *file;
        bool kept;
    } cases[] = {{"huge.bmp", false}, {"large.bmp", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        const QString path = folder.file(c.file);
        prefetcher.Cache().Clear();
        QTest::qWait(50);
        if (!ResetPeak())
            GTEST_SKIP() << "the system cannot reset the peak of memory";
        const qint64 before = CurrentBytes();
        prefetcher.Want({{path, "BMP", PreviewBox}});
        ASSERT_TRUE(prefetcher.WaitUntilIdle(20s));
        EXPECT_LE(PeakBytes() - before, limit);
        BitmapPicture bitmap = LoadByKind(path, "BMP");
        const std::optional<RenditionKey> key = RenditionKeyOf(bitmap, PreviewBox);
        ASSERT_TRUE(key);
        EXPECT_EQ(prefetcher.Cache().Contains(*key), c.kept);
        if (c.kept) {
            EXPECT_EQ(prefetcher.Cache().Bytes(),
                      QFileInfo(path).size() +
                          qint64(key->Target.width()) * key->Target.height() * 4);
        }
    }
}
#endif

class Prefetching : public AppFixture {
protected:
    void Start() {
        StartApp();
        Form1->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1));
        Form1->dir1->SetDirectory(Data.path());
    }
    void Select(const QString &name) {
        const auto items = Form1->file1->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        Form1->file1->setCurrentItem(items[0]);
    }
    PicturePrefetcher &Worker() { return *Form1->Prefetch->Prefetcher(); }
    // Keyed on the path as the file list gives it (with the native separator after the
    // folder), as the preview loads it.
    bool Prepared(const QString &name, const QString &kind) {
        const auto items = Form1->file1->findItems(name, Qt::MatchExactly);
        if (items.size() != 1)
            return false;
        const QString path = Form1->file1->FilePath(Form1->file1->row(items[0]));
        return Worker().Cache().Contains(*RenditionKeyOf(LoadByKind(path, kind), PreviewBox));
    }
    QImage Preview() const { return Form1->image1->Canvas(); }
    QString Label() const { return Form1->Label2->text(); }
};

// The picture next to the previewed one is prepared, then changed on disk: the preview
// shows what the file holds now, never what was prepared.
TEST_F(Prefetching, AChangedFileIsNeverShownFromTheCache) {
    struct Case {
        const char *what, *file, *kind;
        std::function<void(const QString &)> change;
    } cases[] = {
        {"new content", "b.jpg", "JPG",
         [](const QString &path) { WriteSolid(path, 640, 400, qRgb(0, 0, 230), "jpeg"); }},
        {"same size, new time", "b.bmp", "BMP",
         [](const QString &path) {
             const QDateTime before = QFileInfo(path).lastModified();
             WriteSolid(path, 800, 600, qRgb(0, 0, 230), "bmp");
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             ASSERT_TRUE(file.setFileTime(before.addSecs(5), QFileDevice::FileModificationTime));
         }},
#ifdef Q_OS_LINUX
        // As a copy that keeps times would leave it: size and modification time as before.
        {"same size and time", "b.bmp", "BMP",
         [](const QString &path) {
             struct stat before;
             ASSERT_EQ(stat(QFile::encodeName(path).constData(), &before), 0);
             WriteSolid(path, 800, 600, qRgb(0, 0, 230), "bmp");
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
             struct stat after;
             ASSERT_EQ(stat(QFile::encodeName(path).constData(), &after), 0);
             ASSERT_EQ(after.st_size, before.st_size);
         }},
#endif
    };
    Start();
    for (const Case &c : cases) {
        for (const QString &name : QDir(Data.path()).entryList(QDir::Files))
            QFile::remove(Data.file(name));
        WriteSolid(Data.file("a.bmp"), 800, 600, qRgb(230, 0, 0), "bmp");
        const bool jpeg = QString(c.kind) == "JPG";
        WriteSolid(Data.file(c.file), jpeg ? 1200 : 800, 600, qRgb(0, 230, 0),
                   jpeg ? "jpeg" : "bmp");
        Form1->file1->Update();

        Select("a.bmp");
        ASSERT_TRUE(Worker().WaitUntilIdle(10s));
        ASSERT_TRUE(Prepared(c.file, c.kind)) << c.what;
        c.change(Data.file(c.file));

        Select(c.file);
        EXPECT_TRUE(Near(Preview().pixel(105, 79), qRgb(0, 0, 230))) << c.what;
        EXPECT_TRUE(Label().startsWith(jpeg ? "640x400" : "800x600")) << c.what;
        // And the viewer shows it too.
        QTest::mouseClick(Form1->image1, Qt::LeftButton);
        EXPECT_TRUE(Near(Form2->Image1->Canvas().pixel(512, 384), qRgb(0, 0, 230))) << c.what;
        Form2->hide();
    }
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
}

// The preview comes from what was prepared; then the file is removed or replaced: the
// viewer still shows the picture the preview shows.
TEST_F(Prefetching, TheViewerShowsThePreviewedPictureAfterTheFileIsGone) {
    const std::function<void(const QString &)> changes[] = {
        [](const QString &path) { ASSERT_TRUE(QFile::remove(path)); },
        [](const QString &path) {
            QFile::remove(path);
            WriteSolid(path, 1200, 600, qRgb(0, 0, 230), "jpeg");
        },
    };
    Start();
    for (const auto &change : changes) {
        WriteSolid(Data.file("a.jpg"), 640, 480, qRgb(230, 0, 0), "jpeg");
        WriteSolid(Data.file("b.jpg"), 1200, 600, qRgb(0, 230, 0), "jpeg");
        Form1->file1->Update();
        Select("a.jpg");
        ASSERT_TRUE(Worker().WaitUntilIdle(10s));
        ASSERT_TRUE(Prepared("b.jpg", "JPG"));
        Select("b.jpg");
        ASSERT_TRUE(Near(Preview().pixel(105, 79), qRgb(0, 230, 0)));
        change(Data.file("b.jpg"));
        QTest::mouseClick(Form1->image1, Qt::LeftButton);
        ASSERT_TRUE(Form2->isVisible());
        EXPECT_TRUE(Near(Form2->Image1->Canvas().pixel(512, 384), qRgb(0, 230, 0)));
        Form2->hide();
        EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
        Form1->dir1->SetDirectory(QDir::rootPath()); // away, so that the folder is read again
        Form1->dir1->SetDirectory(Data.path());
    }
}

TEST_F(Prefetching, ADamagedNeighbourIsReportedOnlyWhenSelected) {
    WriteSolid(Data.file("a.jpg"), 640, 480, qRgb(230, 0, 0), "jpeg");
    Data.write("b.jpg", WithoutQuantTables(Data.read("a.jpg")));
    Data.write("c.jpg", "just some text, not a picture");
    Start();
    Select("a.jpg");
    ASSERT_TRUE(Worker().WaitUntilIdle(10s));
    QTest::qWait(PreviewPrefetch::DwellMilliseconds + 50); // the full view as well
    ASSERT_TRUE(Worker().WaitUntilIdle(10s));
    EXPECT_TRUE(Errors->messages.isEmpty()) << Errors->last().toStdString();
    const QImage before = Preview();
    const QString label = Label();
    ASSERT_TRUE(label.startsWith("640x480"));

    struct Case {
        const char *file;
        QString error;
    } cases[] = {
        {"b.jpg", QStringLiteral("JPEG error #%1").arg(int(JERR_NO_QUANT_TABLE))},
        {"c.jpg", QStringLiteral("JPEG error #%1").arg(int(JERR_NO_SOI))},
    };
    for (const Case &c : cases) {
        Errors->messages.clear();
        Select(c.file);
        EXPECT_EQ(Errors->messages, QStringList{c.error}) << c.file;
        EXPECT_EQ(Preview(), before) << c.file;
        EXPECT_EQ(Label(), label) << c.file;
        EXPECT_EQ(Form1->WorkBitmap.Width(), 640) << c.file;
    }
}

// Closing the program while the worker decodes a large picture neither waits for the
// decode nor leaves anything behind (the sanitizer build checks the latter).
TEST_F(Prefetching, ClosingWhileDecodingEndsPromptly) {
    // Noise, so that decoding takes long enough to be caught at it.
    QImage noise(3000, 2000, QImage::Format_RGB32);
    quint32 seed = 2463534242u;
    for (int y = 0; y < noise.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x) {
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            row[x] = seed | 0xff000000;
        }
    }
    Data.write("a.jpg", EncodeJpeg(noise, 90));
    WriteSolid(Data.file("b.jpg"), 64, 48, qRgb(0, 200, 200), "jpeg");
    Screen = noise.size(); // the full view is a whole decode
    QElapsedTimer decode;
    decode.start();
    LoadByKind(Data.file("a.jpg"), "JPG").ImageAtLeast(Screen);
    const qint64 decodeTime = decode.elapsed();

    Start();
    Select("a.jpg");
    QTest::qWait(PreviewPrefetch::DwellMilliseconds);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Worker().WaitUntilIdle(0ms); }, 2000))
        << "the full view is being prepared";
    QElapsedTimer closing;
    closing.start();
    StopApp();
    // Closing itself tears the windows down too, which takes a while in the sanitizer
    // build on a busy machine; waiting for the decode would take at least the whole of it.
    EXPECT_LT(closing.elapsed(), std::max<qint64>(decodeTime / 2, 100))
        << "a whole decode takes " << decodeTime << " ms";
}

#ifdef Q_OS_LINUX
// A neighbour that hangs on opening (a FIFO nobody writes, as a hung network file would):
// closing the program does not wait for it.
TEST_F(Prefetching, ClosingDoesNotWaitForAHungRead) {
    WriteSolid(Data.file("a.jpg"), 64, 48, qRgb(0, 200, 200), "jpeg");
    const QByteArray fifo = QFile::encodeName(Data.file("hung.jpg"));
    ASSERT_EQ(mkfifo(fifo.constData(), 0600), 0);
    Start();
    PictureEntry first{"a", "C", "JPG", "0", Data.file("a.jpg")};
    PictureEntry hung{"hung", "C", "JPG", "0", Data.file("hung.jpg")};
    Form1->Pictures->AppendMany({first, hung});
    const QRect rect = Form1->List1->visualRect(Form1->Pictures->index(0, 0));
    QTest::mouseClick(Form1->List1->viewport(), Qt::LeftButton, {}, rect.center());
    QTest::mouseDClick(Form1->List1->viewport(), Qt::LeftButton, {}, rect.center());
    ASSERT_TRUE(Near(Preview().pixel(105, 79), qRgb(0, 200, 200)));
    QTest::qWait(200);
    ASSERT_FALSE(Worker().WaitUntilIdle(0ms)) << "the worker is not held by the FIFO";

    QElapsedTimer closing;
    closing.start();
    StopApp();
    EXPECT_LT(closing.elapsed(), 1000);

    // Released, the worker ends on its own.
    const int writer = open(fifo.constData(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    close(writer);
}
#endif
