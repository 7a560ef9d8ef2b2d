// Process entry: reads the command line, sets up the stand-in phone (screen, OS version,
// sandbox home, user defaults), then hands control to the application loop with AppDelegate.
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

#include "AppDelegate.h"
#include "Application.h"
#include "CommonUtil.h"
#include "CommunityScreens.h"
#include "ContentScreens.h"
#include "Environment.h"
#include "GuideScreens.h"
#include "NavigationController.h"
#include "ScreenRegistry.h"
#include "ScriptRunner.h"
#include "socketViewController.h"
#include "UserDefaults.h"
#include "ViewController.h"
#include "Window.h"

namespace {

// Exit codes: 2 for a bad command line, 1 for a failure while starting or running.
constexpr int kUsageError = 2;
constexpr int kStartError = 1;

// Prints the message to stderr under the program's name and hands back the code, so callers can
// write return fail(...).
int fail(int code, const QString &message)
{
    std::fprintf(stderr, "pocket-shuanglan: %s\n", qUtf8Printable(message));
    return code;
}

// Falls back to ~/.local/share when Qt reports no writable data location.
QString defaultHome()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/pocket-shuanglan");
}

// Any one of these being non-empty counts as having a display; QT_QPA_PLATFORM is included so an
// offscreen run passes without a real display.
bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

} // namespace

int main(int argc, char **argv)
{
    // An argument that is not text in the system's encoding decodes with U+FFFD in place of
    // its stray bytes; kept aside so a path read from it is refused rather than silently
    // taken for another one.
    QStringList arguments;
    QStringList undecodable;
    for (int i = 0; i < argc; ++i) {
        // A fresh decoder for each argument, so one argument's decoding error does not mark the
        // next.
        QStringDecoder decode(QStringDecoder::System);
        const QString argument = decode(QByteArrayView(argv[i]));
        if (decode.hasError())
            undecodable << argument;
        arguments << argument;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("口袋霜岚传, the companion app of 霜岚传, on a 320-point phone screen."));
    parser.addHelpOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("Sandbox home folder (default %1).").arg(defaultHome()),
                                        QStringLiteral("DIR"));
    // The screen option defaults to 480; any value other than 480 or 568 is refused further down.
    const QCommandLineOption screenOption(QStringLiteral("screen"), QStringLiteral("Screen height in points: 480 or 568."),
                                          QStringLiteral("480|568"), QStringLiteral("480"));
    const QCommandLineOption osOption(QStringLiteral("os-version"), QStringLiteral("OS version text (default 7.0.4)."),
                                      QStringLiteral("TEXT"), QStringLiteral("7.0.4"));
    const QCommandLineOption trackOption(QStringLiteral("location-track"), QStringLiteral("NMEA file of location fixes."),
                                         QStringLiteral("FILE"));
    const QCommandLineOption versionOption(QStringLiteral("version"), QStringLiteral("Print the client version and exit."));
    const QCommandLineOption defaultOption(QStringLiteral("set-default"),
                                           QStringLiteral("Write a user-defaults text before launch (repeatable)."),
                                           QStringLiteral("KEY=VALUE"));
    const QCommandLineOption scriptOption(QStringLiteral("script"), QStringLiteral("Run an automation script."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption quitOption(QStringLiteral("quit-after"), QStringLiteral("Quit after this many seconds."),
                                        QStringLiteral("SECONDS"));
    const QCommandLineOption appsOption(
        QStringLiteral("installed-apps"),
        QStringLiteral("URL schemes of the apps installed on the phone, comma-separated (default %1; "
                       "empty for none; also $SHUANGLAN_INSTALLED_APPS).")
            .arg(Environment::defaultInstalledApps().join(QLatin1Char(','))),
        QStringLiteral("LIST"));
    parser.addOptions({homeOption, screenOption, osOption, trackOption, versionOption, defaultOption, scriptOption, quitOption,
                       appsOption});

    // Parsed before any GUI exists, so --help and --version work without a display.
    if (!parser.parse(arguments))
        return fail(kUsageError, parser.errorText());
    // Looked up by name because addHelpOption's option object is not kept.
    if (parser.isSet(QStringLiteral("help"))) {
        // Without an application object yet, the parser cannot know the program's name.
        QString help = parser.helpText();
        help.replace(QLatin1String("<executable_name>"), QLatin1String("pocket-shuanglan"));
        std::fputs(qUtf8Printable(help), stdout);
        return 0;
    }
    Environment &env = Environment::instance();
    // Checked before positional arguments, so --version prints and exits even with stray arguments
    // after it.
    if (parser.isSet(versionOption)) {
        std::printf("%s\n", qUtf8Printable(CommonUtil::getClientVersion()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return fail(kUsageError, QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().first()));

    const QString screen = parser.value(screenOption);
    if (screen != QLatin1String("480") && screen != QLatin1String("568"))
        return fail(kUsageError, QStringLiteral("--screen takes 480 or 568, not \"%1\"").arg(screen));
    env.setScreenHeight(screen.toInt());
    env.setOsVersion(parser.value(osOption));

    if (parser.isSet(trackOption)) {
        // Made absolute before the readability check, so the error message and the stored track
        // both show the full path.
        const QString track = QFileInfo(parser.value(trackOption)).absoluteFilePath();
        if (!QFileInfo(track).isReadable())
            return fail(kUsageError, QStringLiteral("cannot read location track %1").arg(track));
        env.setLocationTrack(track);
    }

    if (parser.isSet(appsOption))
        env.setInstalledApps(Environment::parseSchemeList(parser.value(appsOption)));

    // Collected and checked now, but written only after the home folder has been set up below.
    QList<QPair<QString, QString>> defaults;
    for (const QString &pair : parser.values(defaultOption)) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        // Refuses a pair with no '=' (index -1) or with an empty key such as "=x" (index 0);
        // "key=" is allowed and stores an empty value.
        if (eq <= 0)
            return fail(kUsageError, QStringLiteral("--set-default takes KEY=VALUE, not \"%1\"").arg(pair));
        defaults.append({pair.left(eq), pair.mid(eq + 1)});
    }

    // -1 means no quit timer; otherwise seconds become milliseconds, for example 2.5 gives 2500.
    int quitAfterMs = -1;
    if (parser.isSet(quitOption)) {
        bool ok = false;
        const double seconds = parser.value(quitOption).toDouble(&ok);
        if (!ok || seconds < 0)
            return fail(kUsageError, QStringLiteral("--quit-after takes a number of seconds"));
        quitAfterMs = int(seconds * 1000);
    }

    const QString home = parser.isSet(homeOption) ? parser.value(homeOption) : defaultHome();
    // Refused only when the home came from the command line, contains U+FFFD, and one undecodable
    // argument ends with it. The endsWith test covers both the "--home=DIR" form and DIR given as
    // a separate argument.
    if (parser.isSet(homeOption) && home.contains(QChar::ReplacementCharacter)
        && std::any_of(undecodable.cbegin(), undecodable.cend(), [&home](const QString &a) { return a.endsWith(home); }))
        return fail(kUsageError, QStringLiteral("the home folder's path is not valid text in the system's encoding"));
    QString homeError;
    // An empty home is reported as "none given" rather than with setHomeDir's error text.
    if (home.isEmpty() || !env.setHomeDir(home, &homeError))
        return fail(kStartError, QStringLiteral("cannot use the home folder: %1").arg(home.isEmpty() ? QStringLiteral("none given") : homeError));

    for (const auto &[key, value] : defaults)
        UserDefaults::standard().setString(key, value);
    // Written to disk only when at least one default was given.
    if (!defaults.isEmpty() && !UserDefaults::standard().synchronize())
        return fail(kStartError, QStringLiteral("cannot write the user defaults in %1").arg(home));

    if (!hasDisplay())
        return fail(kStartError, QStringLiteral("no display: set DISPLAY, or run under xvfb-run "
                                                "(or with QT_QPA_PLATFORM=offscreen for a run without a window)"));

    // The web views' own sandbox cannot run as root.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Must be set before the QApplication object is created for the attribute to take effect.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pocket-shuanglan"));
    QApplication::setApplicationVersion(CommonUtil::getClientVersion());

    QList<ScriptRunner::Command> script;
    if (parser.isSet(scriptOption)) {
        QString error;
        if (!ScriptRunner::parseFile(parser.value(scriptOption), &script, &error))
            return fail(kUsageError, error);
    }

    // Holds the code passed to quitApp, which main returns when the event loop itself ends with 0.
    int exitCode = 0;
    // Records the code, ends the application's lifecycle, then stops the event loop with the same
    // code.
    auto quitApp = [&exitCode](int code) {
        exitCode = code;
        Application::instance().terminate();
        QCoreApplication::exit(code);
    };

    // All screens are registered before launch, so ScreenRegistry::create can find them by name
    // during the launch and in scripts.
    registerGuideScreens();
    registerContentScreens();
    registerCommunityScreens();
    AppDelegate delegate;
    Application &application = Application::instance();
    application.setDelegate(&delegate);
    // On a failed launch the delegate is detached before returning, as it is at normal exit, since
    // it is a local object that is about to be destroyed.
    if (!application.launch()) {
        application.setDelegate(nullptr);
        return fail(kStartError, QStringLiteral("the launch failed (see the messages above)"));
    }
    if (Window *window = delegate.window()) {
        application.watchWindow(window);
        // Closing the last window quits with code 0.
        QObject::connect(&app, &QApplication::lastWindowClosed, &app, [&] { quitApp(0); });
    }

    if (parser.isSet(scriptOption)) {
        ScriptRunner::Hooks hooks;
        hooks.window = [&delegate]() -> QWidget * { return delegate.window(); };
        hooks.topScreen = [&delegate]() -> QWidget * {
            Window *window = delegate.window();
            ViewController *top = window ? window->topViewController() : nullptr;
            return top ? top->view() : nullptr;
        };
        hooks.background = [] { Application::instance().enterBackground(); };
        hooks.foreground = [] { Application::instance().enterForeground(); };
        // The script's quit keeps whatever code has been recorded so far rather than forcing 0.
        hooks.quit = [&] { quitApp(exitCode); };
        // Presents the named registered screen, wrapped in a navigation controller with animation,
        // over the current top screen. It fails with an error text when there is no top screen or
        // no screen by that name.
        hooks.present = [&delegate](const QString &name, QString *error) {
            Window *window = delegate.window();
            ViewController *top = window ? window->topViewController() : nullptr;
            if (!top) {
                *error = QStringLiteral("no screen to present %1 over").arg(name);
                return false;
            }
            ViewController *screen = ScreenRegistry::create(name);
            if (!screen) {
                *error = QStringLiteral("no screen is registered as \"%1\"").arg(name);
                return false;
            }
            // Community screens get the chat store, as their creator hands it to them.
            if (auto *community = qobject_cast<socketViewController *>(screen))
                community->setManagedObjectContext(delegate.managedObjectContext());
            top->presentViewController(new NavigationController(screen), true);
            return true;
        };
        // Parented to the application, so it is destroyed with it.
        auto *runner = new ScriptRunner(hooks, &app);
        runner->setCommands(script);
        // Only a failed script quits, with code 1; a script that succeeds leaves the app running
        // until something else quits it.
        QObject::connect(runner, &ScriptRunner::finished, &app, [&](bool ok, const QString &message) {
            if (!ok) {
                fail(kStartError, message);
                quitApp(kStartError);
            }
        });
        runner->start();
    }
    if (quitAfterMs >= 0)
        QTimer::singleShot(quitAfterMs, &app, [&] { quitApp(0); });

    const int code = app.exec();
    application.terminate();
    application.setDelegate(nullptr);
    // A non-zero code from the event loop takes precedence; otherwise the code recorded by quitApp
    // is returned.
    return code != 0 ? code : exitCode;
}
