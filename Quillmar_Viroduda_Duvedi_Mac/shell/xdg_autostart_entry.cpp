/*
 * Builds the text of a freedesktop desktop entry that starts this executable at login, and plugs
 * it into the login item code as a LoginItemLayer. Both the name and the path are first checked to
 * be representable. The path then passes through three steps in order: quoteExecArgument for the
 * Exec rules, escapeDesktopEntryValue for the string value rules, and doublePercentSigns so that
 * no field code is read. itemFile places "<label>.desktop" in the given folder, and writing goes
 * through writeLoginItemFile.
 */
#include "xdg_autostart_entry.hpp"

#include <system_error>

#include "utils/common/utf8_check.hpp"
#include "xdg/xdg_folders.hpp"

namespace quillmar {
namespace {

// Desktop entry values are UTF-8; of the control characters only the three that have an escape
// can be carried.
bool fitsDesktopEntry(std::string_view text) {
    // A text that is not valid UTF-8 is refused before any single byte is inspected.
    if (vantic::utf8_error(text)) {
        return false;
    }
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool escapable = c == '\n' || c == '\t' || c == '\r';
        // Other C0 control bytes and DEL have no escape. Bytes of 0x80 and above pass, because
        // they belong to the UTF-8 sequences that were already checked.
        if ((byte < 0x20 && !escapable) || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

// A literal '%' would start a field code.
std::string doublePercentSigns(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        out += c;
        // For example, "100%" becomes "100%%".
        if (c == '%') {
            out += '%';
        }
    }
    return out;
}

}  // namespace

std::filesystem::path autostartFolder() {
    return xdg::configHome() / "autostart";
}

std::string quoteExecArgument(std::string_view argument) {
    // For example, /opt/a$b/app becomes "/opt/a\$b/app", with the surrounding quotes included.
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    out += '"';
    return out;
}

std::string escapeDesktopEntryValue(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    bool leading = true;
    for (const char c : value) {
        // leading stays true only through the run of spaces at the start and stays false after the
        // first other byte. For example, "  a b" becomes "\s\sa b".
        leading = leading && c == ' ';
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                // Readers strip blanks at the start of a value.
                out += leading ? std::string("\\s") : std::string(1, c);
        }
    }
    return out;
}

vantic::Result<std::string, LoginItemError> autostartEntryText(std::string_view name,
                                                               const std::string& executable) {
    // An empty path is what currentExecutablePath returns when /proc/self/exe cannot be read.
    if (executable.empty()) {
        return LoginItemError{
            "The path of this program is unknown, so it cannot be started "
            "at login."};
    }
    if (!fitsDesktopEntry(executable)) {
        return LoginItemError{
            "The path of this program holds characters that an autostart "
            "entry cannot carry."};
    }
    if (!fitsDesktopEntry(name)) {
        return LoginItemError{
            "The name of this program holds characters that an autostart "
            "entry cannot carry."};
    }
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text += escapeDesktopEntryValue(name);
    text += "\nExec=";
    // The order matters. Quoting adds one backslash and value escaping then doubles both, so a\b
    // is stored as "a\\\\b". Percent doubling comes last, so a '%' in the path is written as "%%".
    text += doublePercentSigns(escapeDesktopEntryValue(quoteExecArgument(executable)));
    text += '\n';
    return text;
}

XdgAutostartLayer::XdgAutostartLayer(std::filesystem::path folder, std::string name,
                                     std::string executable)
    : folder_(std::move(folder)), name_(std::move(name)), executable_(std::move(executable)) {}

std::filesystem::path XdgAutostartLayer::itemFile(const std::string& label) const {
    // The label is used as given: "x.loginitem" gives folder_/x.loginitem.desktop.
    return folder_ / (label + ".desktop");
}

LoginItemResult XdgAutostartLayer::writeItem(const std::filesystem::path& file,
                                             const std::string&) {
    // The label is unused, because the content depends only on the name and executable fixed at
    // construction. The Result, whether text or error, goes to writeLoginItemFile.
    return writeLoginItemFile(file, autostartEntryText(name_, executable_));
}

std::string currentExecutablePath() {
    std::error_code error;
    // /proc/self/exe is the Linux link to the running binary. When it cannot be read, the path is
    // empty, and autostartEntryText turns that into an error.
    const std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

}  // namespace quillmar
