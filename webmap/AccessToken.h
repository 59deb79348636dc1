#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace webmap {

// The secret every request must show: 128 random bits from the operating system, written as 32
// lower-case hex digits. It is kept in a file of the user's own, so a bookmarked address keeps
// working from one run to the next.
class AccessToken
{
public:
    // $XDG_CONFIG_HOME/velmap/token, or ~/.config/velmap/token; on Windows %APPDATA%\velmap\token.
    static std::filesystem::path defaultPath();
    // The token stored at path, or a new one written there (mode 0600) when there is none or
    // renew is set. Empty with error set when a file is there but holds no readable token, or
    // when a new one can't be stored.
    static std::optional<AccessToken> loadOrCreate(const std::filesystem::path &path, bool renew,
                                                   std::string &error);
    static std::optional<AccessToken> generate();

    const std::string &text() const { return m_text; }
    // Takes the same time for every candidate of the token's length, wherever it differs.
    bool matches(std::string_view candidate) const;

    static bool isWellFormed(std::string_view text);

private:
    explicit AccessToken(std::string text) : m_text(std::move(text)) {}
    std::string m_text;
};

} // namespace webmap
