// GIO's headers use the word "signals", which Qt defines as a macro: they come first.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include "desktop/GSettingsDesktop.h"
#include "desktop/Refusal.h"

#include <QFile>
#include <QUrl>

#include <memory>

namespace {
struct SourceUnref {
    void operator()(GSettingsSchemaSource *source) const { g_settings_schema_source_unref(source); }
};
struct SchemaUnref {
    void operator()(GSettingsSchema *schema) const { g_settings_schema_unref(schema); }
};
struct KeyUnref {
    void operator()(GSettingsSchemaKey *key) const { g_settings_schema_key_unref(key); }
};
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// A string-typed key of the schema that accepts value, or why not.
QString CheckStringKey(GSettingsSchema *schema, const char *name, const QByteArray &value) {
    if (!g_settings_schema_has_key(schema, name))
        return QStringLiteral("has no key %1").arg(QLatin1String(name));
    std::unique_ptr<GSettingsSchemaKey, KeyUnref> key(g_settings_schema_get_key(schema, name));
    if (!g_variant_type_equal(g_settings_schema_key_get_value_type(key.get()),
                              G_VARIANT_TYPE_STRING))
        return QStringLiteral("key %1 is not a string").arg(QLatin1String(name));
    GVariant *candidate = g_variant_ref_sink(g_variant_new_string(value.constData()));
    const bool accepted = g_settings_schema_key_range_check(key.get(), candidate);
    g_variant_unref(candidate);
    if (!accepted)
        return QStringLiteral("key %1 does not accept '%2'")
            .arg(QLatin1String(name), QString::fromUtf8(value));
    return QString();
}

using SchemaPtr = std::unique_ptr<GSettingsSchema, SchemaUnref>;

// The schema from the given directory, or from the system's schemas when it is empty; null
// when it is not there.
SchemaPtr LookupSchema(const QString &directory, const QString &schemaId) {
    std::unique_ptr<GSettingsSchemaSource, SourceUnref> source;
    if (directory.isEmpty()) {
        if (GSettingsSchemaSource *system = g_settings_schema_source_get_default())
            source.reset(g_settings_schema_source_ref(system));
    } else {
        GError *error = nullptr;
        source.reset(g_settings_schema_source_new_from_directory(
            QFile::encodeName(directory).constData(), nullptr, FALSE, &error));
        if (error)
            g_error_free(error);
    }
    SchemaPtr schema;
    if (source)
        schema.reset(
            g_settings_schema_source_lookup(source.get(), schemaId.toUtf8().constData(), TRUE));
    return schema;
}

struct Write {
    const char *Key;
    QByteArray Value;
    bool Required;
};

void WriteAll(GSettingsSchema *schema, const std::vector<const Write *> &accepted) {
    std::unique_ptr<GSettings, ObjectUnref> settings(g_settings_new_full(schema, nullptr, nullptr));
    // One change for the desktop to react to, not five.
    g_settings_delay(settings.get());
    for (const Write *write : accepted)
        g_settings_set_string(settings.get(), write->Key, write->Value.constData());
    g_settings_apply(settings.get());
    // pict4 ends right after this: the writes must have left the process.
    g_settings_sync();
}

// The file of GIO's keyfile back end, or empty for any other back end.
QString KeyfileOf(GSettingsBackend *backend) {
    if (qstrcmp(G_OBJECT_TYPE_NAME(backend), "GKeyfileSettingsBackend") != 0)
        return QString();
    GParamSpec *property = g_object_class_find_property(G_OBJECT_GET_CLASS(backend), "filename");
    if (property && (property->flags & G_PARAM_READABLE)) {
        gchar *name = nullptr;
        g_object_get(backend, "filename", &name, nullptr);
        const QString file = name ? QFile::decodeName(name) : QString();
        g_free(name);
        if (!file.isEmpty())
            return file;
    }
    return QFile::decodeName(g_get_user_config_dir()) +
           QStringLiteral("/glib-2.0/settings/keyfile");
}

// The string the store holds for a key, read past this process's settings objects (the
// keyfile back end answers them from memory even when its file could not be written);
// empty when it holds none.
QByteArray StoredString(GSettingsSchema *schema, const char *key) {
    QByteArray stored;
    std::unique_ptr<GSettingsBackend, ObjectUnref> backend(g_settings_backend_get_default());
    const QString keyfile = backend ? KeyfileOf(backend.get()) : QString();
    if (keyfile.isEmpty()) {
        std::unique_ptr<GSettings, ObjectUnref> fresh(
            g_settings_new_full(schema, nullptr, nullptr));
        gchar *value = g_settings_get_string(fresh.get(), key);
        stored = value;
        g_free(value);
        return stored;
    }
    // "/org/gnome/desktop/background/" holds "picture-uri" as group
    // "org/gnome/desktop/background", key "picture-uri", value in GVariant text.
    QByteArray group(g_settings_schema_get_path(schema) ? g_settings_schema_get_path(schema) : "");
    while (group.startsWith('/'))
        group.remove(0, 1);
    while (group.endsWith('/'))
        group.chop(1);
    GKeyFile *file = g_key_file_new();
    if (g_key_file_load_from_file(file, QFile::encodeName(keyfile).constData(), G_KEY_FILE_NONE,
                                  nullptr)) {
        if (gchar *text = g_key_file_get_value(file, group.constData(), key, nullptr)) {
            if (GVariant *value =
                    g_variant_parse(G_VARIANT_TYPE_STRING, text, nullptr, nullptr, nullptr)) {
                stored = g_variant_get_string(value, nullptr);
                g_variant_unref(value);
            }
            g_free(text);
        }
    }
    g_key_file_free(file);
    return stored;
}
} // namespace

GSettingsDesktop::GSettingsDesktop(GSettingsFamily family, QString schemaDirectory)
    : Family(family), SchemaDirectory(std::move(schemaDirectory)) {}

QString GSettingsDesktop::Name() const {
    switch (Family) {
    case GSettingsFamily::Gnome:
        return QStringLiteral("GNOME");
    case GSettingsFamily::Cinnamon:
        return QStringLiteral("Cinnamon");
    case GSettingsFamily::Mate:
        return QStringLiteral("MATE");
    }
    return QString();
}

QString GSettingsDesktop::SchemaId(GSettingsFamily family) {
    switch (family) {
    case GSettingsFamily::Gnome:
        return QStringLiteral("org.gnome.desktop.background");
    case GSettingsFamily::Cinnamon:
        return QStringLiteral("org.cinnamon.desktop.background");
    case GSettingsFamily::Mate:
        return QStringLiteral("org.mate.background");
    }
    return QString();
}

QString GSettingsDesktop::PictureOptions(WallpaperFit fit, bool spanned) {
    if (spanned)
        return QStringLiteral("spanned");
    switch (fit) {
    case WallpaperFit::Centre:
        return QStringLiteral("centered");
    case WallpaperFit::Tile:
        return QStringLiteral("wallpaper");
    case WallpaperFit::Stretch:
        return QStringLiteral("stretched");
    // Cover: a picture drawn at the monitor's size is shown as it is.
    case WallpaperFit::Composed:
        return QStringLiteral("zoom");
    }
    return QString();
}

DesktopOutcome GSettingsDesktop::Apply(const WallpaperSpec &spec) {
    const QString schemaId = SchemaId(Family);
    auto refused = [&](const QString &why) {
        return Refused(Name(), QStringLiteral("the settings schema %1 %2").arg(schemaId, why));
    };

    const SchemaPtr schema = LookupSchema(SchemaDirectory, schemaId);
    if (!schema)
        return refused(QStringLiteral("is not installed"));

    // The same picture on every monitor: a per-monitor set arrives already spanned into File.
    const QString file = spec.File;
    const bool mate = Family == GSettingsFamily::Mate;
    const char *pictureKey = mate ? "picture-filename" : "picture-uri";
    const QByteArray picture =
        mate ? file.toUtf8() : QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toUtf8();
    const QByteArray options = PictureOptions(spec.Fit, spec.Spanned).toUtf8();
    const QByteArray colour = spec.Border.name(QColor::HexRgb).toUtf8();
    const QByteArray solid("solid");

    std::vector<Write> writes = {{pictureKey, picture, true}};
    // Without a placement the desktop keeps its own, border colour included.
    if (!spec.KeepPlacement)
        writes.insert(writes.end(), {{"picture-options", options, true},
                                     {"primary-color", colour, false},
                                     {"color-shading-type", solid, false}});
    // GNOME 42 and later show this one in dark mode; older schemas do not have it.
    if (Family == GSettingsFamily::Gnome &&
        g_settings_schema_has_key(schema.get(), "picture-uri-dark"))
        writes.push_back({"picture-uri-dark", picture, true});

    std::vector<const Write *> accepted;
    for (const Write &write : writes) {
        const QString problem = CheckStringKey(schema.get(), write.Key, write.Value);
        if (problem.isEmpty())
            accepted.push_back(&write);
        else if (write.Required)
            return refused(problem);
        else
            qCInfo(lcDesktop).noquote() << Name() << "skips" << write.Key << "-" << problem;
    }

    WriteAll(schema.get(), accepted);
    // A store that refuses the write (a read-only dconf database or keyfile) only warns.
    const QByteArray stored = StoredString(schema.get(), pictureKey);
    if (stored != picture)
        return Refused(Name(),
                       QStringLiteral("the settings store did not keep %1 (it holds \"%2\"); "
                                      "is it read-only?")
                           .arg(QLatin1String(pictureKey), QString::fromUtf8(stored)));

    qCInfo(lcDesktop).noquote() << Name() << "set" << pictureKey << QString::fromUtf8(picture)
                                << "options" << QString::fromUtf8(options) << "colour"
                                << QString::fromUtf8(colour);
    return {true, QString()};
}
