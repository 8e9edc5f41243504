/*
 * Writes and loads a per-user launch agent that opens the application bundle.
 * launchAgentPropertyList checks that each text can be carried in XML, then builds the property
 * list with QXmlStreamWriter. LaunchAgentLayer names the file after the label inside the
 * configured folder, writes it through writeLoginItemFile, and runs launchctl bootstrap or bootout
 * in the user's gui domain. launchctl is spawned directly, with its output discarded, and is
 * waited for.
 */
#include "launch_agent.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QStringDecoder>
#include <QXmlStreamWriter>
#include <cerrno>

// Declared here so that posix_spawn can pass the current environment to launchctl.
extern char** environ;

namespace quillmar {
namespace {

// Char ::= #x9 | #xA | #xD | [#x20-#xD7FF] | [#xE000-#xFFFD] | [#x10000-#x10FFFF]; surrogates
// cannot come out of valid UTF-8.
bool isXmlCharacter(char32_t c) {
    // For example, 0x9 and 0x1F600 pass, while 0x1, 0x1F and 0xFFFF fail.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xFFFD && c != 0xFFFE) ||
           c >= 0x10000;
}

// The text as Qt holds it; none when it is not UTF-8 or XML cannot carry one of its characters.
std::optional<QString> xmlText(const std::string& text) {
    // Stateless turns a truncated sequence at the end into an error. ConvertInitialBom keeps a
    // leading byte-order mark as a character instead of dropping it, so it is checked like the
    // rest.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                     QStringDecoder::Flag::ConvertInitialBom);
    QString decoded = decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    if (decoder.hasError()) {
        return std::nullopt;
    }
    for (const char32_t c : decoded.toUcs4()) {
        if (!isXmlCharacter(c)) {
            return std::nullopt;
        }
    }
    return decoded;
}

// A carriage return written as it is would read back as a line feed.
void writeStringElement(QXmlStreamWriter& writer, const QString& text) {
    writer.writeStartElement("string");
    // For example, "a\rb" splits into "a" and "b" and is written as a&#13;b, while text without \r
    // is one piece written as it is.
    const QStringList pieces = text.split(u'\r');
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            writer.writeEntityReference("#13");
        }
        writer.writeCharacters(pieces[i]);
    }
    writer.writeEndElement();
}

// Pairs init with destroy, so every early return in runLaunchctl frees the actions.
class SpawnFileActions {
  public:
    SpawnFileActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_;
};

}  // namespace

vantic::Result<std::string, LoginItemError> launchAgentPropertyList(
    const std::string& label, const std::vector<std::string>& programArguments) {
    // The same error is returned for any text that fails, without saying which one.
    const LoginItemError unfit{
        "The launch agent cannot be written: a text holds characters a property list cannot "
        "carry."};
    const auto labelText = xmlText(label);
    if (!labelText) {
        return unfit;
    }
    QStringList arguments;
    for (const std::string& argument : programArguments) {
        const auto text = xmlText(argument);
        if (!text) {
            return unfit;
        }
        arguments.append(*text);
    }

    QByteArray data;
    QXmlStreamWriter writer(&data);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(-1);  // one tab per level
    writer.writeStartDocument();
    writer.writeDTD(
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">");
    writer.writeStartElement("plist");
    writer.writeAttribute("version", "1.0");
    writer.writeStartElement("dict");
    writer.writeTextElement("key", "Label");
    writeStringElement(writer, *labelText);
    writer.writeTextElement("key", "ProgramArguments");
    writer.writeStartElement("array");
    for (const QString& argument : arguments) {
        writeStringElement(writer, argument);
    }
    writer.writeEndElement();
    writer.writeTextElement("key", "RunAtLoad");
    // RunAtLoad makes launchd start the job as soon as it is loaded, and KeepAlive false means the
    // job is not restarted after it exits.
    writer.writeEmptyElement("true");
    writer.writeTextElement("key", "KeepAlive");
    writer.writeEmptyElement("false");
    writer.writeTextElement("key", "ProcessType");
    writer.writeTextElement("string", "Interactive");
    writer.writeEndElement();  // dict
    writer.writeEndElement();  // plist
    writer.writeEndDocument();
    if (writer.hasError()) {
        return unfit;
    }
    return data.toStdString();
}

std::string launchdDomain(uid_t uid) {
    // For example, uid 501 gives "gui/501".
    return "gui/" + std::to_string(uid);
}

LaunchAgentLayer::LaunchAgentLayer(Settings settings, LoggerProtocol& logger)
    : settings_(std::move(settings)), logger_(logger) {}

std::filesystem::path LaunchAgentLayer::itemFile(const std::string& label) const {
    return settings_.launchAgentsFolder / (label + ".plist");
}

LoginItemResult LaunchAgentLayer::writeItem(const std::filesystem::path& file,
                                            const std::string& label) {
    // The agent runs /usr/bin/open -a with the bundle path, so the bundle is started through open
    // rather than through its executable.
    return writeLoginItemFile(
        file, launchAgentPropertyList(label, {"/usr/bin/open", "-a", settings_.bundlePath}));
}

void LaunchAgentLayer::load(const std::filesystem::path& file) {
    runLaunchctl({"bootstrap", launchdDomain(settings_.uid), file.string()});
}

void LaunchAgentLayer::unload(const std::filesystem::path& file) {
    runLaunchctl({"bootout", launchdDomain(settings_.uid), file.string()});
}

bool LaunchAgentLayer::runLaunchctl(const std::vector<std::string>& arguments) {
    logger_.info("AppDelegate runLaunchctl called");
    const std::string program = settings_.launchctl.string();
    // argv[0] is the program path. The pointers point into argv's strings, which must stay alive
    // until posix_spawn returns.
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> argvPointers;
    for (std::string& argument : argv) {
        argvPointers.push_back(argument.data());
    }
    argvPointers.push_back(nullptr);

    SpawnFileActions actions;
    // Standard input reads /dev/null, standard output goes to /dev/null and standard error copies
    // the new standard output, so launchctl prints nothing. fd 1 has to be opened before the dup2.
    if (posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(actions.get(), 1, 2) != 0) {
        return false;
    }
    pid_t pid = -1;
    // posix_spawn does not search PATH, so settings_.launchctl has to name the file itself.
    if (posix_spawn(&pid, program.c_str(), actions.get(), nullptr, argvPointers.data(), environ) !=
        0) {
        return false;
    }
    int status = 0;
    // Retries only when a signal interrupts the wait; any other error counts as failure.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    // Succeeds only on a normal exit with status 0; a signal or a non-zero code gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quillmar
