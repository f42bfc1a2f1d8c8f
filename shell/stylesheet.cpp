/*
 * Sets the application-wide style sheet. load reads the theme name from the settings file, which
 * is the main window's or else the default one. It then looks the name up in the fixed theme table
 * and, for a theme with a sheet, registers that theme's compiled-in resource collection so that
 * its ":/" path resolves. Finally apply reads the sheet and sets it on the QApplication. An empty
 * path clears any sheet, and a sheet that cannot be read leaves the current one in place and
 * reports a warning.
 */
#include "stylesheet.h"

#include "mainwindow.h"

#include <QApplication>
#include <QSettings>
#include <QTextStream>

// Registration of a compiled-in theme collection; a collection that could not
// be built (its package was unavailable) is simply not registered.
static void initThemeCollection(const QString &name)
{
#ifdef QUILBERN_RC_darkstyle
    if (name == "DarkStyle")
        Q_INIT_RESOURCE(darkstyle);
#endif
#ifdef QUILBERN_RC_lightstyle
    if (name == "LightStyle")
        Q_INIT_RESOURCE(lightstyle);
#endif
#ifdef QUILBERN_RC_dark_blue
    if (name == "Dark_Blue")
        Q_INIT_RESOURCE(dark_blue);
#endif
#ifdef QUILBERN_RC_light_blue
    if (name == "Light_Blue")
        Q_INIT_RESOURCE(light_blue);
#endif
#ifdef QUILBERN_RC_dark_green
    if (name == "Dark_green")
        Q_INIT_RESOURCE(dark_green);
#endif
#ifdef QUILBERN_RC_light_green
    if (name == "Light_green")
        Q_INIT_RESOURCE(light_green);
#endif
#ifdef QUILBERN_RC_qtwin11_dark
    if (name == "Win11_Dark")
        Q_INIT_RESOURCE(qtwin11_dark);
#endif
#ifdef QUILBERN_RC_qtwin11_light
    if (name == "Win11_Light")
        Q_INIT_RESOURCE(qtwin11_light);
#endif
    // Without this, name would be unused when none of the collections is compiled in.
    Q_UNUSED(name);
}

StyleSheet::StyleSheet() {}

const QList<QPair<QString, QString>> &StyleSheet::themes()
{
    static const QList<QPair<QString, QString>> table = {
        {"Normal", QString()},
        {"DarkStyle", ":/qdarkstyle/dark/darkstyle.qss"},
        {"LightStyle", ":/qdarkstyle/light/lightstyle.qss"},
        {"Dark_Blue", ":/material/dark_blue/dark_blue.qss"},
        {"Light_Blue", ":/material/light_blue/light_blue.qss"},
        {"Dark_green", ":/material/dark_green/dark_green.qss"},
        {"Light_green", ":/material/light_green/light_green.qss"},
        {"Win11_Dark", ":/qtwin11/dark/qtwin11_dark.qss"},
        {"Win11_Light", ":/qtwin11/light/qtwin11_light.qss"},
    };
    return table;
}

QString StyleSheet::settingsFile()
{
    MainWindow *window = MainWindow::instance();
    if (window && !window->settingsPath.isEmpty())
        return window->settingsPath;
    return defaultSettingsPath();
}

void StyleSheet::load()
{
    {
        QSettings settings(settingsFile(), QSettings::NativeFormat);
        // When the key is absent, name keeps whatever it held before.
        if (settings.contains("apparence/stylesheet"))
            name = settings.value("apparence/stylesheet").toString();
    }
    // Names are matched exactly; an unknown name keeps the platform style.
    for (const auto &theme : themes()) {
        if (theme.first != name)
            continue;
        // Only a theme that has a sheet needs its resources registered; "Normal" has an empty
        // path.
        if (!theme.second.isEmpty())
            initThemeCollection(name);
        // When no entry matches, the loop never reaches this line and path keeps its earlier
        // value.
        path = theme.second;
        break;
    }
    apply();
}

void StyleSheet::apply()
{
    // The cast yields null under a plain QCoreApplication, which has no widgets to style, so
    // nothing is done.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    if (path.isEmpty()) {
        app->setStyleSheet("");
        return;
    }
    file.setFileName(path);
    // A theme whose collection was never registered has no file at its resource path, so it ends
    // in the warning below.
    if (file.exists() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        app->setStyleSheet(stream.readAll());
        file.close();
        return;
    }
    reportMessage("warning", "Unable to set stylesheet, file not found\n");
}
