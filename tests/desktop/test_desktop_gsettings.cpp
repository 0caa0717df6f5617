// The GNOME family against the real schemas, written through GIO's keyfile back end into a
// private configuration folder and read back by the gsettings program.
#include <gio/gio.h>

#include "activation/ActivationFiles.h"
#include "activation/Disabling.h"
#include "activation/Enabling.h"
#include "activation/OwnBitmaps.h"
#include "desktop/Desktop.h"
#include "desktop/DesktopSession.h"
#include "desktop/GSettingsDesktop.h"
#include "DesktopTestProcesses.h"
#include "imaging/Pictures.h"
#include "platform/Autostart.h"
#include "platform/FileRegistry.h"
#include "platform/Registry.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <iostream>

#include <gtest/gtest.h>

namespace {
class GSettingsDesktopTest : public ::testing::Test {
protected:
    // GIO settles on its settings back end and the configuration folder at first use, so the
    // whole program shares one private folder.
    static void SetUpTestSuite() {
        Config = new QTemporaryDir;
        // The keyfile back end keeps every write in glib-2.0/settings/keyfile under
        // XDG_CONFIG_HOME, the same folder the refused-write test blocks and the old-schema test
        // reads directly. The gsettings children started by Read inherit both variables through
        // the system environment, so they read what this process wrote.
        qputenv("GSETTINGS_BACKEND", "keyfile");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(Config->path()));
    }
    static void TearDownTestSuite() {
        // Deleting the temporary folder removes the keyfile with it, so nothing written by these
        // tests stays behind.
        delete Config;
        Config = nullptr;
    }
    void SetUp() override {
        // Every test reads its results back through the gsettings program, so none of them can run
        // without it.
        if (!HaveProgram(QStringLiteral("gsettings")))
            SKIP_WITHOUT_SOFTWARE("gsettings (libglib2.0-bin) is not installed");
    }

    static bool SchemaInstalled(const char *id) {
        // Looks up recursively through the default source and its parents. With no schemas
        // installed at all there is no default source, and the answer is false rather than a
        // crash. The schema is only probed for, so its reference is dropped at once.
        GSettingsSchemaSource *source = g_settings_schema_source_get_default();
        GSettingsSchema *schema =
            source ? g_settings_schema_source_lookup(source, id, TRUE) : nullptr;
        if (schema)
            g_settings_schema_unref(schema);
        return schema != nullptr;
    }

    // What the gsettings program reads, as a plain string.
    static QString Read(const QString &schema, const QString &key,
                        const QString &schemaDir = QString()) {
        // The system environment here already carries GSETTINGS_BACKEND and XDG_CONFIG_HOME as set
        // for the suite, so the child reads the same private store. GSETTINGS_SCHEMA_DIR is only
        // added for a test that compiled its own schema.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!schemaDir.isEmpty())
            environment.insert(QStringLiteral("GSETTINGS_SCHEMA_DIR"), schemaDir);
        // gsettings prints the value in GVariant text form, for example 'centered' with its quotes
        // and a newline; trimming leaves just the quoted literal.
        const QByteArray text = RunForOutput(QStringLiteral("gsettings"),
                                             {QStringLiteral("get"), schema, key}, environment)
                                    .trimmed()
                                    .toUtf8();
        // Enum keys also print as quoted strings, so parsing as a string gives the bare nick:
        // 'wallpaper' becomes wallpaper. Output that does not parse, such as an error or an empty
        // line, comes back marked with its raw text so a comparison fails and shows it.
        GVariant *value =
            g_variant_parse(G_VARIANT_TYPE_STRING, text.constData(), nullptr, nullptr, nullptr);
        if (!value)
            return QStringLiteral("<unreadable: %1>").arg(QString::fromUtf8(text));
        const QString result = QString::fromUtf8(g_variant_get_string(value, nullptr));
        g_variant_unref(value);
        return result;
    }

    static QTemporaryDir *Config;
    // A fresh folder for each test, unlike the suite-wide configuration folder.
    TempFolder Pictures;
};
QTemporaryDir *GSettingsDesktopTest::Config = nullptr;

// Only the file and the placement are set; every other field keeps the WallpaperSpec default.
WallpaperSpec Spec(const QString &file, WallpaperFit fit) {
    WallpaperSpec spec;
    spec.File = file;
    spec.Fit = fit;
    return spec;
}
} // namespace

TEST_F(GSettingsDesktopTest, GnomeGetsPictureBothUrisPlacementAndBlackBorder) {
    if (!SchemaInstalled("org.gnome.desktop.background"))
        SKIP_WITHOUT_SOFTWARE("gsettings-desktop-schemas is not installed");
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    const QString file = Pictures.file(QStringLiteral("a.bmp"));
    WriteTestBmp(file, 4, 3);
    // One desktop object serves every case, so each Apply overwrites the previous placement.
    GSettingsDesktop desktop(GSettingsFamily::Gnome);
    const struct {
        WallpaperFit Fit;
        bool Spanned;
        const char *Options;
    } cases[] = {{WallpaperFit::Centre, false, "centered"},
                 {WallpaperFit::Tile, false, "wallpaper"},
                 {WallpaperFit::Stretch, false, "stretched"},
                 {WallpaperFit::Composed, false, "zoom"},
                 {WallpaperFit::Composed, true, "spanned"}};
    for (const auto &c : cases) {
        WallpaperSpec spec = Spec(file, c.Fit);
        spec.Spanned = c.Spanned;
        const DesktopOutcome outcome = desktop.Apply(spec);
        ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();
        // Read straight after each Apply, because the next case overwrites the key.
        EXPECT_EQ(Read(schema, "picture-options"), c.Options);
    }
    // After the loop both keys hold the same file from the last case, as a fully encoded file URI
    // in the light and the dark key alike.
    EXPECT_EQ(Read(schema, "picture-uri"), QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    EXPECT_EQ(Read(schema, "picture-uri-dark"),
              QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    // GNOME's own default is blue: the border is always written.
    EXPECT_EQ(Read(schema, "primary-color"), "#000000");
    // With solid shading only the primary colour fills the border, so the black written above is
    // what shows.
    EXPECT_EQ(Read(schema, "color-shading-type"), "solid");
}

TEST_F(GSettingsDesktopTest, FileNamesArriveAsUrisThatNameTheSameFile) {
    if (!SchemaInstalled("org.gnome.desktop.background"))
        SKIP_WITHOUT_SOFTWARE("gsettings-desktop-schemas is not installed");
    // The names cover a space, non-ASCII letters, a literal %41 that must not decode to A, a '#',
    // and a %2F that must not become a slash.
    const QStringList names = {"with space.bmp", "Кириллица.bmp", "x%41.bmp", "a#1.bmp",
                               "both %2F #dark.bmp"};
    GSettingsDesktop desktop(GSettingsFamily::Gnome);
    for (const QString &name : names) {
        const QString file = Pictures.file(name);
        WriteTestBmp(file, 2, 2);
        ASSERT_TRUE(desktop.Apply(Spec(file, WallpaperFit::Centre)).Applied) << name.toStdString();
        const QByteArray uri =
            Read(QStringLiteral("org.gnome.desktop.background"), "picture-uri").toUtf8();
        // The shell opens the URI through GIO: it must lead back to this very file.
        GFile *opened = g_file_new_for_uri(uri.constData());
        // g_file_get_path returns a new string that must go back with g_free; comparing it with
        // the written name proves the URI decodes to the same file.
        char *path = g_file_get_path(opened);
        EXPECT_EQ(QFile::decodeName(path), file) << uri.constData();
        g_free(path);
        g_object_unref(opened);
        // A raw space would not be a valid URI, and a raw '#' would start a fragment and cut the
        // file name short.
        EXPECT_FALSE(uri.contains(' ') || uri.contains('#')) << uri.constData();
    }
}

TEST_F(GSettingsDesktopTest, CinnamonTakesAUriAndMateAPlainPath) {
    // The test skips only when both schemas are missing; each family is then checked on its own.
    if (!SchemaInstalled("org.cinnamon.desktop.background") &&
        !SchemaInstalled("org.mate.background"))
        SKIP_WITHOUT_SOFTWARE("neither cinnamon-desktop-data nor mate-desktop-common is installed");
    // A space and a '#' in the name show the difference: Cinnamon needs them encoded, MATE takes
    // them as they are.
    const QString file = Pictures.file(QStringLiteral("my picture #2.bmp"));
    WriteTestBmp(file, 4, 3);
    if (SchemaInstalled("org.cinnamon.desktop.background")) {
        GSettingsDesktop cinnamon(GSettingsFamily::Cinnamon);
        ASSERT_TRUE(cinnamon.Apply(Spec(file, WallpaperFit::Tile)).Applied);
        const QString schema = QStringLiteral("org.cinnamon.desktop.background");
        EXPECT_EQ(Read(schema, "picture-uri"),
                  QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
        EXPECT_EQ(Read(schema, "picture-options"), "wallpaper");
        EXPECT_EQ(Read(schema, "primary-color"), "#000000");
        EXPECT_EQ(Read(schema, "color-shading-type"), "solid");
    } else {
        // A message rather than a skip, so the MATE half still counts.
        std::cout << "cinnamon-desktop-data is not installed: Cinnamon not checked\n";
    }
    if (SchemaInstalled("org.mate.background")) {
        GSettingsDesktop mate(GSettingsFamily::Mate);
        ASSERT_TRUE(mate.Apply(Spec(file, WallpaperFit::Stretch)).Applied);
        const QString schema = QStringLiteral("org.mate.background");
        // MATE's key holds the plain path, with no URI encoding at all.
        EXPECT_EQ(Read(schema, "picture-filename"), file);
        EXPECT_EQ(Read(schema, "picture-options"), "stretched");
        // MATE's default is a blue-green gradient.
        EXPECT_EQ(Read(schema, "primary-color"), "#000000");
        EXPECT_EQ(Read(schema, "color-shading-type"), "solid");
    } else {
        std::cout << "mate-desktop-common is not installed: MATE not checked\n";
    }
}

// A store that refuses the write only makes GIO warn: the outcome must say so. The folder of
// the keyfile becomes a plain file, which stops even a process run as root.
TEST_F(GSettingsDesktopTest, ARefusedWriteIsReportedAndAnUnknownPlacementIsNotWritten) {
    if (!SchemaInstalled("org.gnome.desktop.background"))
        SKIP_WITHOUT_SOFTWARE("gsettings-desktop-schemas is not installed");
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    const QString kept = Pictures.file(QStringLiteral("kept.bmp"));
    const QString refused = Pictures.file(QStringLiteral("refused.bmp"));
    WriteTestBmp(kept, 4, 3);
    WriteTestBmp(refused, 4, 3);
    GSettingsDesktop desktop(GSettingsFamily::Gnome);
    ASSERT_TRUE(desktop.Apply(Spec(kept, WallpaperFit::Tile)).Applied);

    // This is the folder in which the keyfile back end keeps its single keyfile.
    const QString settings = QDir(Config->path()).filePath(QStringLiteral("glib-2.0/settings"));
    // The real folder moves aside and an empty plain file takes its name, so the back end cannot
    // create or replace the keyfile in it.
    ASSERT_TRUE(QDir().rename(settings, settings + QStringLiteral(".away")));
    QFile blocker(settings);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const DesktopOutcome outcome = desktop.Apply(Spec(refused, WallpaperFit::Centre));
    // The store is put back before any assertion, because a failing ASSERT would end the test and
    // leave the store blocked for the tests after it.
    QFile::remove(settings);
    ASSERT_TRUE(QDir().rename(settings + QStringLiteral(".away"), settings));
    EXPECT_FALSE(outcome.Applied);
    EXPECT_TRUE(outcome.Message.startsWith(
        QStringLiteral("GNOME: the settings store did not keep picture-uri")))
        << outcome.Message.toStdString();
    // The earlier picture is still stored, which shows the refused write left nothing behind.
    EXPECT_EQ(Read(schema, "picture-uri"), QUrl::fromLocalFile(kept).toString(QUrl::FullyEncoded));

    // No placement: the picture changes, the desktop's placement and colour stay.
    ASSERT_TRUE(desktop.Apply(Spec(kept, WallpaperFit::Tile)).Applied);
    // Centre and a red border would turn the options to centered and the colour to red if they
    // were written; KeepPlacement must hold both at the Tile values just applied.
    WallpaperSpec keep = Spec(refused, WallpaperFit::Centre);
    keep.KeepPlacement = true;
    keep.Border = Qt::red;
    ASSERT_TRUE(desktop.Apply(keep).Applied);
    EXPECT_EQ(Read(schema, "picture-uri"),
              QUrl::fromLocalFile(refused).toString(QUrl::FullyEncoded));
    EXPECT_EQ(Read(schema, "picture-options"), "wallpaper");
    EXPECT_EQ(Read(schema, "primary-color"), "#000000");
}

// GNOME before 42 has no dark key; a desktop whose schema is not installed must not abort.
TEST_F(GSettingsDesktopTest, OlderSchemaWithoutDarkKeyAndMissingSchema) {
    if (!HaveProgram(QStringLiteral("glib-compile-schemas")))
        SKIP_WITHOUT_SOFTWARE("glib-compile-schemas is not installed");
    TempFolder schemas;
    // The schema reuses GNOME's id but has no picture-uri-dark, and gets a path of its own so its
    // keyfile section stays apart. Its defaults of zoom, a blue colour and vertical shading differ
    // from what Apply writes, so the reads below show real writes.
    schemas.write(QStringLiteral("org.gnome.desktop.background.gschema.xml"), R"(<schemalist>
  <enum id="old.Style">
    <value nick="none" value="0"/><value nick="wallpaper" value="1"/><value nick="centered" value="2"/>
    <value nick="scaled" value="3"/><value nick="stretched" value="4"/><value nick="zoom" value="5"/>
    <value nick="spanned" value="6"/>
  </enum>
  <enum id="old.Shading"><value nick="solid" value="0"/><value nick="vertical" value="1"/></enum>
  <schema id="org.gnome.desktop.background" path="/org/pictora/test/old-gnome/">
    <key name="picture-uri" type="s"><default>''</default></key>
    <key name="picture-options" enum="old.Style"><default>'zoom'</default></key>
    <key name="primary-color" type="s"><default>'#023c88'</default></key>
    <key name="color-shading-type" enum="old.Shading"><default>'vertical'</default></key>
  </schema>
</schemalist>
)");
    // Starts at -1 so a run that never reports an exit code still fails the check.
    int exitCode = -1;
    RunForOutput(QStringLiteral("glib-compile-schemas"), {schemas.path()},
                 QProcessEnvironment::systemEnvironment(), &exitCode);
    ASSERT_EQ(exitCode, 0);

    const QString file = Pictures.file(QStringLiteral("old.bmp"));
    WriteTestBmp(file, 4, 3);
    // This desktop looks up its schema in the test folder only.
    GSettingsDesktop old(GSettingsFamily::Gnome, schemas.path());
    const DesktopOutcome outcome = old.Apply(Spec(file, WallpaperFit::Centre));
    ASSERT_TRUE(outcome.Applied) << outcome.Message.toStdString();
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    EXPECT_EQ(Read(schema, "picture-uri", schemas.path()),
              QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    // Reads solid rather than the schema's default of vertical.
    EXPECT_EQ(Read(schema, "color-shading-type", schemas.path()), "solid");
    // The keyfile is read directly, because gsettings cannot be asked about a key the schema does
    // not declare.
    QFile keyfile(QDir(Config->path()).filePath(QStringLiteral("glib-2.0/settings/keyfile")));
    ASSERT_TRUE(keyfile.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(keyfile.readAll());
    // The text runs from this schema's section header up to the next line that opens a section, so
    // a dark key belonging to another schema does not count.
    const QString section =
        stored.mid(stored.indexOf(QLatin1String("[org/pictora/test/old-gnome]")));
    EXPECT_FALSE(
        section.section(QLatin1String("\n["), 0, 0).contains(QLatin1String("picture-uri-dark")));

    // The same folder has no Cinnamon schema; Apply must report that in its outcome instead of
    // letting GIO abort the process on an unknown schema.
    GSettingsDesktop cinnamon(GSettingsFamily::Cinnamon, schemas.path());
    const DesktopOutcome missing = cinnamon.Apply(Spec(file, WallpaperFit::Centre));
    EXPECT_FALSE(missing.Applied);
    EXPECT_EQ(missing.Message,
              "Cinnamon: the settings schema org.cinnamon.desktop.background is not installed");
}

// After "Выключить" GNOME's setting still names a file that is there: the bitmap it shows
// stays until the next enable, which removes it once GNOME took the new one.
TEST_F(GSettingsDesktopTest, AfterDisablingTheSettingNamesAFileThatExists) {
    if (!SchemaInstalled("org.gnome.desktop.background"))
        SKIP_WITHOUT_SOFTWARE("gsettings-desktop-schemas is not installed");
    const QString schema = QStringLiteral("org.gnome.desktop.background");
    TempFolder root;
    // Autostart entries go to the scratch folder instead of the system one; the last line of the
    // test resets it.
    SetSystemAutostartFolder(root.file(QStringLiteral("autostart")));
    Registry registry(std::make_shared<FileRegistryBackend>(root.file(QStringLiteral("registry"))));
    // The session owns its GNOME desktop, which writes to the private store of this suite.
    DesktopSession session(std::make_unique<GSettingsDesktop>(GSettingsFamily::Gnome));
    const QString picture = Pictures.file(QStringLiteral("a.jpg"));
    WriteTestJpeg(picture, 40, 30);
    EnableRequest request;
    request.ProgramDir = root.path();
    WallpaperRequest &wallpaper = request.Wallpaper;
    wallpaper.WindowsDir = root.file(QStringLiteral("Windows"));
    wallpaper.StateFile = StateFileFor(wallpaper.WindowsDir);
    // Screen and best size are equal, 1024 by 768.
    wallpaper.Screen = QSize(1024, 768);
    wallpaper.BestWidth = 1024;
    wallpaper.BestHeight = 768;
    const std::vector<PictureEntry> entries{{QStringLiteral("a"), QStringLiteral("S"),
                                             QStringLiteral("JPG"), QStringLiteral("0"), picture}};
    // Each enable gets fresh picture objects, and success needs both a result and an empty desktop
    // message, meaning GNOME accepted the picture.
    const auto enable = [&] {
        BitmapPicture bitmap;
        JpegPicture jpeg;
        const auto result = EnableActivation(entries, request, session, registry, bitmap, jpeg);
        EXPECT_TRUE(result && result->DesktopMessage.isEmpty());
    };
    const auto shown = [&] {
        // Turns the stored URI back into a local path, so the result can be compared with files on
        // disk.
        return QUrl(Read(schema, QStringLiteral("picture-uri"))).toLocalFile();
    };

    enable();
    const QString first = shown();
    // Enabling points GNOME at a bitmap of the program's own in the Windows folder, not at the
    // JPEG itself.
    EXPECT_TRUE(IsOwnBitmap(first, wallpaper.WindowsDir)) << first.toStdString();
    // Disabling removes the state file but leaves both the setting and the bitmap it names.
    RemoveActivation(registry, wallpaper.WindowsDir, wallpaper.StateFile);
    EXPECT_EQ(shown(), first);
    EXPECT_TRUE(QFile::exists(first));
    EXPECT_FALSE(QFile::exists(wallpaper.StateFile));

    // The second enable writes a bitmap under a new name, points GNOME at it, and only then
    // deletes the first.
    enable();
    EXPECT_NE(shown(), first);
    EXPECT_TRUE(QFile::exists(shown()));
    EXPECT_FALSE(QFile::exists(first));
    // Disabling once more again leaves the bitmap GNOME shows in place.
    RemoveActivation(registry, wallpaper.WindowsDir, wallpaper.StateFile);
    EXPECT_TRUE(QFile::exists(shown()));
    SetSystemAutostartFolder(QString());
}
