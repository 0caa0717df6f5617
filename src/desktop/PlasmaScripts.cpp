/*
 * Builds the JavaScript the Plasma shell runs and parses what it prints back. ScriptPrelude embeds
 * every monitor's rectangles and image URL as a JSON literal, defines imageFor, and collects the
 * desktops of all activities into `all`. SetScript and ReadBackScript each append a loop over that
 * same list under the same config group, so the read-back compares every desktop against exactly
 * the image the set script gave it. AllConfirmed and UnkeptDesktops read the read-back's
 * "confirmed/total" first line and the "id image" lines that follow it.
 */
#include "desktop/PlasmaDesktop.h"
#include "desktop/PlasmaParts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

// The scripts the Plasma back end has the shell run, and what their answers say.

namespace {
// A JavaScript string literal for any text: JSON's escaping, plus the two line separators
// that JSON leaves raw but older script engines end a line at.
QString ScriptString(const QString &text) {
    // The text is wrapped in a one-element JSON array and the brackets are stripped, leaving one
    // quoted and escaped string: the text a"b becomes the array ["a\"b"], and mid keeps "a\"b".
    QString json =
        QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    json = json.mid(1, json.size() - 2);
    json.replace(QChar(0x2028), QLatin1String("\\u2028"));
    json.replace(QChar(0x2029), QLatin1String("\\u2029"));
    return json;
}

// Picks, for each desktop, the image of the monitor at its screen's geometry, on every
// desktop of every activity (asking for an activity's desktops makes those not yet made).
QString ScriptPrelude(const WallpaperSpec &spec) {
    QJsonArray monitors;
    for (const MonitorWallpaper &monitor : spec.Monitors) {
        QJsonArray rects;
        // Both the device geometry and the logical Layout are offered as matches, so a desktop
        // matches whichever of the two the shell reports; an unset Layout is empty and skipped.
        for (const QRect &rect : {monitor.Screen.Geometry, monitor.Screen.Layout})
            if (!rect.isEmpty())
                rects.append(QJsonArray{rect.x(), rect.y(), rect.width(), rect.height()});
        monitors.append(QJsonObject{
            {QStringLiteral("rects"), rects},
            {QStringLiteral("image"),
             PlasmaDesktop::ImageUrl(monitor.File.isEmpty() ? spec.File : monitor.File)}});
    }
    // The array's JSON is pasted in directly as a script literal, so only the two line separators
    // still need escaping.
    QString json = QString::fromUtf8(QJsonDocument(monitors).toJson(QJsonDocument::Compact));
    json.replace(QChar(0x2028), QLatin1String("\\u2028"));
    json.replace(QChar(0x2029), QLatin1String("\\u2029"));
    // Where screenGeometry is not defined, g is null and every desktop gets the fallback image;
    // where activities() gives nothing, all desktops() are used instead.
    return QStringLiteral("var monitors = %1;\n"
                          "var fallback = %2;\n"
                          "var plugin = %3;\n"
                          "function imageFor(d) {\n"
                          "    var g = typeof screenGeometry == \"function\" ? "
                          "screenGeometry(d.screen) : null;\n"
                          "    for (var i = 0; g && i < monitors.length; ++i)\n"
                          "        for (var j = 0; j < monitors[i].rects.length; ++j) {\n"
                          "            var r = monitors[i].rects[j];\n"
                          "            if (g.x == r[0] && g.y == r[1] && g.width == r[2] && "
                          "g.height == r[3])\n"
                          "                return monitors[i].image;\n"
                          "        }\n"
                          "    return fallback;\n"
                          "}\n"
                          "var all = [];\n"
                          "var ids = typeof activities == \"function\" ? activities() : [];\n"
                          "for (var i = 0; i < ids.length; ++i)\n"
                          "    all = all.concat(desktopsForActivity(ids[i]));\n"
                          "if (all.length == 0)\n"
                          "    all = desktops();\n")
        // One pass: the URLs hold '%' signs that a later arg() would take for its own markers.
        .arg(json, ScriptString(PlasmaDesktop::ImageUrl(spec.File)),
             ScriptString(plasma::ImagePlugin));
}
} // namespace

int PlasmaDesktop::FillMode(WallpaperFit fit) {
    switch (fit) {
    case WallpaperFit::Centre:
        return 6; // pad
    case WallpaperFit::Tile:
        return 3; // tile
    case WallpaperFit::Stretch:
        return 0; // stretch, aspect ignored
    case WallpaperFit::Composed:
        return 2; // cover: the identity at the screen's size
    }
    // A value outside the four cases is treated like Centre, which is pad.
    return 6;
}

QString PlasmaDesktop::ImageUrl(const QString &file) {
    return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
}

// The typeof test keeps the probe from failing where applicationVersion is undefined: it then
// prints an empty version, a space and the desktop count.
QString PlasmaDesktop::ProbeScript() {
    return QStringLiteral("print((typeof applicationVersion == \"string\" ? applicationVersion : "
                          "\"\") + \" \" + desktops().length);");
}

// Markers: %1 is the fill mode number, %2 the border colour as a quoted "#rrggbb" string, and %3
// decides whether placement is written. With KeepPlacement set, only the plugin and the Image
// change, and the desktop keeps its own fill mode, colour and blur. Example: Tile with a black
// border writes FillMode 3 and Color "#000000". The script prints how many desktops it set.
QString PlasmaDesktop::SetScript(const WallpaperSpec &spec) {
    return ScriptPrelude(spec) +
           QStringLiteral("for (var i = 0; i < all.length; ++i) {\n"
                          "    var d = all[i];\n"
                          "    d.wallpaperPlugin = plugin;\n"
                          "    d.currentConfigGroup = [\"Wallpaper\", plugin, \"General\"];\n"
                          "    d.writeConfig(\"Image\", imageFor(d));\n"
                          "    if (%3) {\n"
                          "        d.writeConfig(\"FillMode\", %1);\n"
                          "        d.writeConfig(\"Color\", %2);\n"
                          "        d.writeConfig(\"Blur\", false);\n"
                          "    }\n"
                          "}\n"
                          "print(all.length);\n")
               .arg(QString::number(FillMode(spec.Fit)),
                    ScriptString(spec.Border.name(QColor::HexRgb)),
                    spec.KeepPlacement ? QStringLiteral("false") : QStringLiteral("true"));
}

QString PlasmaDesktop::ReadBackScript(const WallpaperSpec &spec) {
    return ScriptPrelude(spec) +
           QStringLiteral("var confirmed = 0, unkept = [];\n"
                          "for (var i = 0; i < all.length; ++i) {\n"
                          "    var d = all[i];\n"
                          "    d.currentConfigGroup = [\"Wallpaper\", plugin, \"General\"];\n"
                          "    if (d.wallpaperPlugin == plugin && d.readConfig(\"Image\") == "
                          "imageFor(d))\n"
                          "        ++confirmed;\n"
                          "    else\n"
                          "        unkept.push(\"\\n\" + d.id + \" \" + d.readConfig(\"Image\"));\n"
                          "}\n"
                          "print(confirmed + \"/\" + all.length + unkept.join(\"\"));\n");
}

namespace plasma {
bool AllConfirmed(const QString &printed) {
    // Only the first line is read: "3/3" is true, "2/3" false, and "0/0" false because the count
    // must be above zero; text without a '/' gives one part and false.
    const QStringList counts = printed.section(QLatin1Char('\n'), 0, 0).split(QLatin1Char('/'));
    return counts.size() == 2 && counts[0] == counts[1] && counts[1].toInt() > 0;
}

std::vector<UnkeptDesktop> UnkeptDesktops(const QString &printed) {
    std::vector<UnkeptDesktop> unkept;
    const QStringList lines = printed.split(QLatin1Char('\n'));
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (!lines[i].trimmed().isEmpty())
            unkept.push_back(
                {lines[i].section(QLatin1Char(' '), 0, 0), lines[i].section(QLatin1Char(' '), 1)});
    return unkept;
}
} // namespace plasma
