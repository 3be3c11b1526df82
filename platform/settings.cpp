#include "platform/settings.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/regular_file.h"
#include "platform/replacement_file.h"

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) b = 3;  // a UTF-8 mark that editors put before the first line
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

bool SameName(const std::string& a, const char* b) {
    size_t n = 0;
    for (; b[n]; ++n) {
        if (n >= a.size()) return false;
        if (std::tolower(static_cast<unsigned char>(a[n])) != std::tolower(static_cast<unsigned char>(b[n])))
            return false;
    }
    return n == a.size();
}

// The file's lines; a missing file has none. The result says whether it could be read:
// anything but a regular file (a FIFO would block) counts as unreadable.
OpenResult ReadLines(const char* path, std::vector<std::string>& lines) {
    lines.clear();
    OpenResult result;
    std::FILE* file = OpenRegularStream(path, result);
    if (!file) return result;
    std::string line;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        if (c != '\n') {
            line.push_back(static_cast<char>(c));
            continue;
        }
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        line.clear();
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
    const bool failed = std::ferror(file);
    std::fclose(file);
    if (failed) result = OpenResult::Failed;
    return result;
}

// "[name]" gives name; any other line gives nothing.
std::optional<std::string> SectionName(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() < 2 || t.front() != '[') return std::nullopt;
    size_t close = t.find(']');
    if (close == std::string::npos) return std::nullopt;
    return Trim(t.substr(1, close - 1));
}

bool IsComment(const std::string& t) { return !t.empty() && (t[0] == ';' || t[0] == '#'); }

// The key of a "key=value" line, or nothing.
std::optional<std::string> KeyOf(const std::string& line) {
    std::string t = Trim(line);
    if (t.empty() || IsComment(t) || t[0] == '[') return std::nullopt;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return std::nullopt;
    return Trim(t.substr(0, eq));
}

std::optional<std::string> Lookup(const char* section, const char* key, const char* path) {
    bool inSection = false;
    std::vector<std::string> lines;
    ReadLines(path, lines);
    for (const std::string& line : lines) {
        if (auto name = SectionName(line)) {
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        auto k = KeyOf(line);
        if (!k || !SameName(*k, key)) continue;
        std::string value = Trim(line.substr(line.find('=') + 1));
        if (value.size() >= 2 && ((value.front() == '"' && value.back() == '"') ||
                                  (value.front() == '\'' && value.back() == '\'')))
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

}  // namespace

int GetProfileInt(const char* section, const char* key, int defaultValue, const char* path) {
    auto value = Lookup(section, key, path);
    // A key with an empty value reads as absent, as with the profile functions.
    if (!value || value->empty()) return defaultValue;
    // Like the profile functions: the leading decimal number, 0 when there is none.
    const char* p = value->c_str();
    bool negative = false;
    if (*p == '-' || *p == '+') negative = *p++ == '-';
    long long n = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        n = n * 10 + (*p++ - '0');
        if (n > 0xFFFFFFFFLL) n = 0xFFFFFFFFLL;
    }
    return static_cast<int>(static_cast<unsigned>(negative ? -n : n));
}

std::string GetProfileString(const char* section, const char* key, const char* defaultValue,
                             size_t maxChars, const char* path) {
    auto value = Lookup(section, key, path);
    std::string result = value ? *value : std::string(defaultValue ? defaultValue : "");
    if (result.size() > maxChars) result.resize(maxChars);
    return result;
}

const char* ProfileFileProblem(const char* path) {
    std::vector<std::string> lines;
    const OpenResult result = ReadLines(path, lines);
    return result == OpenResult::Opened || result == OpenResult::Missing ? nullptr
                                                                         : OpenFailureReason(result);
}

bool WriteProfileString(const char* section, const char* key, const char* value, const char* path,
                        std::string* failure) {
    std::vector<std::string> lines;
    // A file that is there but cannot be read is not rewritten: its other lines would be lost.
    const OpenResult read = ReadLines(path, lines);
    if (read != OpenResult::Opened && read != OpenResult::Missing) {
        if (failure) *failure = OpenFailureReason(read);
        return false;
    }
    const std::string entry = std::string(key) + "=" + (value ? value : "");

    int sectionLine = -1;  // header of the (first) matching section
    int lastInSection = -1;  // last non-blank line of that section
    bool replaced = false;
    bool inSection = false;
    for (size_t i = 0; i < lines.size() && !replaced; ++i) {
        if (auto name = SectionName(lines[i])) {
            if (inSection) break;  // left the section without finding the key
            inSection = SameName(*name, section);
            if (inSection) sectionLine = lastInSection = static_cast<int>(i);
            continue;
        }
        if (!inSection) continue;
        if (!Trim(lines[i]).empty()) lastInSection = static_cast<int>(i);
        auto k = KeyOf(lines[i]);
        if (k && SameName(*k, key)) {
            // The key keeps the spelling it has in the file, as the profile functions leave it.
            if (value)
                lines[i] = *k + "=" + value;
            else
                lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(i));
            replaced = true;
        }
    }
    if (!replaced && !value) return true;  // nothing to remove
    if (!replaced) {
        if (sectionLine < 0) {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
            lines.push_back(std::string("[") + section + "]");
            lines.push_back(entry);
        } else {
            lines.insert(lines.begin() + lastInSection + 1, entry);
        }
    }

    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    std::string why;
    if (ReplaceFileContents(path, text.data(), text.size(), why)) return true;
    if (failure) *failure = why;
    return false;
}
