/*
 * Turns the program's argument list into a CommandLine. startArgument normalises only the first
 * argument, for the uninstall check. parseCommandLine scans every argument for the drive options,
 * keeping well-formed mappings and recording each malformed one as an error.
 */
#include "app/command_line.h"

namespace tallowin::app {
namespace {

const QString kUninstall = QStringLiteral("/UNINSTALL");
const QString kDrive = QStringLiteral("--drive");
const QString kNoAutoDrives = QStringLiteral("--no-auto-drives");

// Every code point up to and including the space counts as blank, so tabs, newlines and other
// control characters are trimmed too.
bool isBlank(QChar c) { return c.unicode() <= ' '; }

bool isMapping(const QString& text)
{
    // "X:=PATH": a letter, a colon, an equals sign and something after it.
    return text.size() > 3 && text[0].isLetter() && text[0].unicode() < 0x80 && text[1] == QLatin1Char(':')
           && text[2] == QLatin1Char('=');
}

}  // namespace

QString startArgument(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return {};
    QString arg = arguments.front();
    qsizetype begin = 0;
    qsizetype end = arg.size();
    while (begin < end && isBlank(arg[begin]))
        ++begin;
    while (end > begin && isBlank(arg[end - 1]))
        --end;
    arg = arg.mid(begin, end - begin);
    // Only ASCII a to z are raised, so "/uninstall" becomes "/UNINSTALL" while other letters stay
    // as they are.
    for (auto& c : arg)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return arg;
}

CommandLine parseCommandLine(const QStringList& arguments)
{
    CommandLine line;
    line.uninstall = startArgument(arguments) == kUninstall;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        if (arg == kNoAutoDrives) {
            line.autoDrives = false;
        } else if (arg == kDrive || arg.startsWith(kDrive + QLatin1Char('='))) {
            // Bare --drive takes the next argument as its value and skips it; at the end of the
            // list the value is empty, which fails isMapping and becomes an error. "--drive=X:=P"
            // takes everything after the first '='.
            const QString value = arg == kDrive ? (i + 1 < arguments.size() ? arguments[++i] : QString())
                                                : arg.mid(kDrive.size() + 1);
            if (isMapping(value))
                line.driveMappings.push_back(value.toStdString());
            else
                line.errors.push_back("--drive takes X:=PATH: " + value.toStdString());
        }
    }
    return line;
}

}  // namespace tallowin::app
