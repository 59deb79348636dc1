#include "webmap/AccessToken.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

#ifdef _WIN32
// windows.h first: the others take its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <bcrypt.h>
#include <sddl.h>
#else
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace webmap {

namespace {

constexpr std::size_t tokenBytes = 16;
constexpr std::size_t maxFileBytes = 64;

bool fillRandom(std::array<std::uint8_t, tokenBytes> &bytes)
{
#ifdef _WIN32
    return BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG));
#else
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = getrandom(bytes.data() + done, bytes.size() - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
#endif
}

#ifdef _WIN32
// A security descriptor whose DACL lets the user who runs us alone at the file, not widened by
// what the folder passes on: the Windows form of mode 0600.
class UserOnlySecurity
{
public:
    UserOnlySecurity()
    {
        HANDLE token = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
            return;
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::string buffer(size, '\0');
        LPWSTR sid = nullptr;
        if (GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
            ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &sid)) {
            // P: protected, nothing inherited; FA: full access for that SID alone.
            const std::wstring sddl = L"D:P(A;;FA;;;" + std::wstring(sid) + L")";
            ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                 &m_descriptor, nullptr);
            LocalFree(sid);
        }
        CloseHandle(token);
    }
    ~UserOnlySecurity() { LocalFree(m_descriptor); }
    UserOnlySecurity(const UserOnlySecurity &) = delete;
    UserOnlySecurity &operator=(const UserOnlySecurity &) = delete;

    PSECURITY_DESCRIPTOR descriptor() const { return m_descriptor; }

private:
    PSECURITY_DESCRIPTOR m_descriptor = nullptr;
};

std::string lastError()
{
    return "Windows error " + std::to_string(GetLastError());
}
#endif

// What the token file holds: nothing yet, a token, or a reason to stop.
struct Stored
{
    bool present = false;
    std::string text;
    std::string error;
};

// The token file is read only when it is a plain file of the user's, small enough to be one:
// a link, a pipe or a device put in its place is not followed, waited on or read without end.
Stored readStored(const std::filesystem::path &path)
{
    Stored stored;
#ifdef _WIN32
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return stored;
    stored.present = true;
    std::ifstream in(path, std::ios::binary);
    char buffer[maxFileBytes + 1];
    in.read(buffer, sizeof buffer);
    if (in.bad() || !in.is_open()) {
        stored.error = "can't read " + path.string();
        return stored;
    }
    stored.text.assign(buffer, static_cast<std::size_t>(in.gcount()));
    if (stored.text.size() > maxFileBytes)
        stored.error = path.string() + " is too large to hold a token";
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT) {
            stored.present = true;
            stored.error = "can't read " + path.string() + ": " + std::strerror(errno);
        }
        return stored;
    }
    stored.present = true;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        stored.error = path.string() + " is not a regular file";
    } else if (st.st_size > static_cast<off_t>(maxFileBytes)) {
        stored.error = path.string() + " is too large to hold a token";
    } else {
        char buffer[maxFileBytes + 1];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0)
            stored.error = "can't read " + path.string() + ": " + std::strerror(errno);
        else
            stored.text.assign(buffer, static_cast<std::size_t>(n));
        // A copy restored from a backup may have lost its mode; the token is a password.
        if (n >= 0)
            ::fchmod(fd, 0600);
    }
    ::close(fd);
#endif
    // One line, as written here or by an editor on either system.
    std::string_view text = stored.text;
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    if (text.ends_with('\r'))
        text.remove_suffix(1);
    stored.text = std::string(text);
    return stored;
}

// Written beside the old file and renamed over it, so a reader never sees half a token and the
// file never exists with wider permissions than 0600.
bool store(const std::filesystem::path &path, const std::string &text, std::string &error)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) {
        error = "can't create " + path.parent_path().string() + ": " + ec.message();
        return false;
    }
#ifdef _WIN32
    const std::filesystem::path temporary = path.wstring() + L".new";
    const UserOnlySecurity security;
    if (!security.descriptor()) {
        error = "can't make " + path.string() + " private: " + lastError();
        return false;
    }
    DeleteFileW(temporary.c_str());
    SECURITY_ATTRIBUTES attributes{sizeof attributes, security.descriptor(), FALSE};
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error = "can't write " + temporary.string() + ": " + lastError();
        return false;
    }
    const std::string line = text + '\n';
    DWORD written = 0;
    const bool complete =
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
        written == line.size();
    const bool closed = CloseHandle(file);
    if (!complete || !closed) {
        error = "can't write " + temporary.string();
        DeleteFileW(temporary.c_str());
        return false;
    }
#else
    const std::filesystem::path temporary = path.string() + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "can't write " + temporary.string() + ": " + std::strerror(errno);
        return false;
    }
    const std::string line = text + '\n';
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        error = "can't write " + temporary.string();
        ::unlink(temporary.c_str());
        return false;
    }
#endif
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        error = "can't write " + path.string() + ": " + ec.message();
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

} // namespace

std::filesystem::path AccessToken::defaultPath()
{
    std::filesystem::path base;
#ifdef _WIN32
    if (const char *appData = std::getenv("APPDATA"); appData && *appData)
        base = appData;
#else
    if (const char *config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::filesystem::path(home) / ".config";
#endif
    return base / "velmap" / "token";
}

std::optional<AccessToken> AccessToken::generate()
{
    std::array<std::uint8_t, tokenBytes> bytes{};
    if (!fillRandom(bytes))
        return std::nullopt;
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return AccessToken(std::move(text));
}

std::optional<AccessToken> AccessToken::loadOrCreate(const std::filesystem::path &path, bool renew,
                                                     std::string &error)
{
    if (!renew) {
        const Stored stored = readStored(path);
        if (!stored.error.empty()) {
            error = stored.error + " (velmap-serve --new-token replaces it)";
            return std::nullopt;
        }
        if (stored.present) {
            if (!isWellFormed(stored.text)) {
                // Not silently replaced: the bookmarks on the user's devices hold the old token.
                error =
                    path.string() + " holds no access token (velmap-serve --new-token replaces it)";
                return std::nullopt;
            }
#ifdef _WIN32
            // A copy restored from a backup may have lost its DACL: written anew rather than
            // changed in place, which Wine keeps as wide as the Unix mode it had.
            std::string ignored;
            store(path, stored.text, ignored);
#endif
            return AccessToken(stored.text);
        }
    }
    std::optional<AccessToken> token = generate();
    if (!token) {
        error = "the system gave no random numbers";
        return std::nullopt;
    }
    if (!store(path, token->text(), error))
        return std::nullopt;
    return token;
}

bool AccessToken::isWellFormed(std::string_view text)
{
    if (text.size() != 2 * tokenBytes)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

bool AccessToken::matches(std::string_view candidate) const
{
    // The length is no secret; every byte of an equally long candidate is looked at.
    if (candidate.size() != m_text.size())
        return false;
    volatile unsigned char difference = 0;
    for (std::size_t i = 0; i < m_text.size(); ++i)
        difference = difference | static_cast<unsigned char>(m_text[i] ^ candidate[i]);
    return difference == 0;
}

} // namespace webmap
