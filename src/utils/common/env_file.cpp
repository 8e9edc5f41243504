/*
 * Finds, parses and applies a .env file. find_env_file walks from the start directory up to the
 * root looking for a regular file named .env, and read_file loads it in binary. parse_env_text
 * rejects text that is not UTF-8 or that holds a NUL, drops a UTF-8 byte order mark and runs
 * EnvParser. EnvParser is a single-pass cursor that returns all entries or nothing. load_env_file
 * then sets each variable in file order without overwriting existing ones.
 */
#include "utils/common/env_file.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "utils/common/utf8_check.hpp"

namespace vantic {
namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
bool is_key_start(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool is_key_char(char c) {
    // Digits and '.' are allowed only after the first character, so "1A" is refused while "A.1" is
    // a key.
    return is_key_start(c) || (c >= '0' && c <= '9') || c == '.';
}

// A cursor over the file text; every reader returns false on malformed input.
class EnvParser {
  public:
    explicit EnvParser(std::string_view text) : text_(text) {}

    std::optional<EnvEntries> parse() {
        EnvEntries entries;
        // Each pass consumes a blank line, a comment line or one whole entry with its line break,
        // so pos_ advances every time.
        while (!at_end()) {
            skip_blanks();
            if (at_end()) {
                break;
            }
            if (peek() == '\n' || peek() == '\r') {
                skip_line_break();
                continue;
            }
            if (peek() == '#') {
                skip_rest_of_line();
                continue;
            }
            std::pair<std::string, std::string> entry;
            // One malformed entry discards all entries read so far.
            if (!read_entry(entry)) {
                return std::nullopt;
            }
            entries.push_back(std::move(entry));
        }
        return entries;
    }

  private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return text_[pos_]; }
    bool at_line_end() const { return at_end() || peek() == '\n' || peek() == '\r'; }

    void skip_blanks() {
        while (!at_end() && is_blank(peek())) {
            ++pos_;
        }
    }
    // CRLF, a lone CR or a lone LF each count as one line break.
    void skip_line_break() {
        if (!at_end() && peek() == '\r') {
            ++pos_;
        }
        if (!at_end() && peek() == '\n') {
            ++pos_;
        }
    }
    void skip_rest_of_line() {
        while (!at_line_end()) {
            ++pos_;
        }
        skip_line_break();
    }

    bool read_entry(std::pair<std::string, std::string>& entry) {
        // The prefix counts only when a blank follows it. "exports=1" is read with the key
        // "exports", and "export=1" with the key "export".
        if (text_.substr(pos_).starts_with("export") && pos_ + 6 < text_.size() &&
            is_blank(text_[pos_ + 6])) {
            pos_ += 6;
            skip_blanks();
        }
        if (at_end() || !is_key_start(peek())) {
            return false;
        }
        const std::size_t key_start = pos_;
        while (!at_end() && is_key_char(peek())) {
            ++pos_;
        }
        entry.first = std::string(text_.substr(key_start, pos_ - key_start));
        skip_blanks();
        // Blanks between the key and '=' are allowed; anything else there, or a missing '=', fails
        // the whole parse.
        if (at_end() || peek() != '=') {
            return false;
        }
        ++pos_;
        skip_blanks();
        if (!at_end() && peek() == '"') {
            return read_double_quoted(entry.second) && finish_quoted_line();
        }
        if (!at_end() && peek() == '\'') {
            return read_single_quoted(entry.second) && finish_quoted_line();
        }
        // A bare value never fails; "A=" gives an empty value.
        read_bare(entry.second);
        return true;
    }

    // Up to an inline comment (a "#" after a blank) or the end of the line, trailing blanks cut.
    void read_bare(std::string& value) {
        const std::size_t start = pos_;
        while (!at_line_end()) {
            // A '#' glued to text stays in the value: "A=b#c" gives "b#c", while "A=b #c" gives
            // "b".
            if (peek() == '#' && pos_ > 0 && is_blank(text_[pos_ - 1])) {
                break;
            }
            ++pos_;
        }
        std::string_view raw = text_.substr(start, pos_ - start);
        while (!raw.empty() && is_blank(raw.back())) {
            raw.remove_suffix(1);
        }
        value = std::string(raw);
        skip_rest_of_line();
    }

    bool read_single_quoted(std::string& value) {
        ++pos_;
        // There are no escapes here: the value runs to the next single quote, across line breaks
        // if needed. A missing closing quote fails.
        const std::size_t close = text_.find('\'', pos_);
        if (close == std::string_view::npos) {
            return false;
        }
        value = std::string(text_.substr(pos_, close - pos_));
        pos_ = close + 1;
        return true;
    }

    bool read_double_quoted(std::string& value) {
        ++pos_;
        while (!at_end()) {
            const char c = peek();
            ++pos_;
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                // Raw line breaks inside double quotes are kept as they are.
                value += c;
                continue;
            }
            if (at_end()) {
                return false;
            }
            const char escaped = peek();
            ++pos_;
            switch (escaped) {
                case 'n':
                    value += '\n';
                    break;
                case 'r':
                    value += '\r';
                    break;
                case 't':
                    value += '\t';
                    break;
                case '"':
                case '\\':
                case '$':
                    value += escaped;
                    break;
                default:
                    // An unknown escape such as \x fails the parse instead of being kept.
                    return false;
            }
        }
        return false;  // no closing quote
    }

    // After a closing quote only blanks and an optional comment may follow on the line.
    bool finish_quoted_line() {
        skip_blanks();
        if (at_line_end()) {
            skip_line_break();
            return true;
        }
        if (peek() == '#') {
            skip_rest_of_line();
            return true;
        }
        // For example, A="b" c fails because text follows the closing quote.
        return false;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
};

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return content;
}

}  // namespace

std::optional<EnvEntries> parse_env_text(std::string_view text) {
    // setenv cannot carry a NUL byte, and the environment holds UTF-8 text.
    if (utf8_error(text) || text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    // The byte order mark is dropped only after the UTF-8 check, which it passes as a valid code
    // point.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    return EnvParser(text).parse();
}

std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start) {
    std::error_code ec;
    std::filesystem::path dir = std::filesystem::absolute(start, ec);
    if (ec) {
        return std::nullopt;
    }
    while (true) {
        const auto candidate = dir / ".env";
        // An error from is_regular_file counts as no file here, and the walk moves on to the
        // parent.
        if (std::filesystem::is_regular_file(candidate, ec)) {
            return candidate;
        }
        // A path with no relative part is a root, whose parent is itself, so stopping here ends
        // the loop.
        if (!dir.has_relative_path()) {
            return std::nullopt;  // reached the root
        }
        dir = dir.parent_path();
    }
}

bool load_env_file(const std::filesystem::path& start) {
    const auto path = find_env_file(start);
    if (!path) {
        return false;
    }
    const auto content = read_file(*path);
    if (!content) {
        return false;
    }
    const auto entries = parse_env_text(*content);
    if (!entries) {
        return false;
    }
    for (const auto& [key, value] : *entries) {
        ::setenv(key.c_str(), value.c_str(), /*overwrite=*/0);
    }
    return true;
}

}  // namespace vantic
