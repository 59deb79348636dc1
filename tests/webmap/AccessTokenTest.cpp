/*
 * Tests the token file that guards the web map, and the token's own checks. loadOrCreate takes a
 * path, a renew flag and an error string. It either returns a token or returns nothing with an
 * error that names the path and the --new-token option. The tests check that it writes the file
 * readable only by its owner and mends loosened permissions. They also check that it refuses
 * contents that hold no well-formed token, and that renewing replaces the file. privateToUser and
 * widen read and loosen permissions on each platform. Each test runs in a fresh temporary folder
 * that the fixture deletes afterwards.
 */
#include "webmap/AccessToken.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <vector>

#ifdef _WIN32
// windows.h first: the others take its types.
// clang-format off
#include <windows.h>
// clang-format on
#include <aclapi.h>
#include <sddl.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// Whether the file's DACL lets none but its owner in (and the system itself, which Wine names for
// every file it maps from Unix modes).
bool privateToUser(const std::filesystem::path &path)
{
    // descriptor owns the memory that owner and dacl point into. After the LocalFree at the end,
    // neither of them may be used.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    PSID owner = nullptr;
    std::wstring name = path.wstring();
    if (GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // A null DACL or one with no entries counts as not private, so a file needs at least one entry
    // to pass.
    bool alone = dacl && dacl->AceCount >= 1;
    for (WORD i = 0; alone && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        // An entry that GetAce cannot fetch, or any entry that is not access-allowed (a deny
        // entry, for one), ends the check as not private.
        if (!GetAce(dacl, i, &ace) ||
            static_cast<ACE_HEADER *>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            alone = false;
            break;
        }
        PSID sid = &static_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart;
        // Each allowed entry must name the owner or the local system account. The first other SID
        // makes alone false, and the loop condition then stops.
        alone = EqualSid(sid, owner) || IsWellKnownSid(sid, WinLocalSystemSid);
    }
    LocalFree(descriptor);
    return alone;
}

// Everyone may read it, as a copy from a backup may allow.
void widen(const std::filesystem::path &path)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // Builds a descriptor from the SDDL text and takes its DACL to apply below. The descriptor is
    // freed only after SetNamedSecurityInfoW, because dacl points into it.
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;;FR;;;WD)(A;;FA;;;OW)",
                                                         SDDL_REVISION_1, &descriptor, nullptr);
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
    std::wstring name = path.wstring();
    // UNPROTECTED_DACL_SECURITY_INFORMATION also lets entries inherited from the parent folder
    // apply, so the file's access ends up wider still.
    SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                          DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
}
#else
bool privateToUser(const std::filesystem::path &path)
{
    struct stat st
    {
    };
    // Only the permission bits are compared, and they must be exactly 0600: 0400 or 0640 count as
    // not private. A failed stat, as for a missing file, also gives false.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 0777) == 0600;
}

void widen(const std::filesystem::path &path)
{
    ::chmod(path.c_str(), 0644);
}
#endif

class AccessTokenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::random_device random;
        // The random number keeps parallel runs apart. create_directory returns false for a folder
        // that already exists, and the assertion then stops the test.
        m_dir = std::filesystem::temp_directory_path() /
                ("velmap-token-test-" + std::to_string(random()));
        ASSERT_TRUE(std::filesystem::create_directory(m_dir));
        // The velmap folder is not created here, so the first loadOrCreate has to create the
        // token's parent folder itself.
        m_path = m_dir / "velmap" / "token";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // Returns the file's first line without its newline, so it compares equal to text(). A missing
    // or unreadable file gives an empty string.
    std::string stored() const
    {
        std::ifstream in(m_path);
        std::string line;
        std::getline(in, line);
        return line;
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_path;
};

TEST_F(AccessTokenTest, isCreatedPrivateThenReusedUntilRenewed)
{
    std::string error;
    // renew is false: an existing token is kept, and a new one is made only when no file exists.
    const auto first = webmap::AccessToken::loadOrCreate(m_path, false, error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(webmap::AccessToken::isWellFormed(first->text()));
    EXPECT_EQ(stored(), first->text());
    EXPECT_TRUE(privateToUser(m_path));

    const auto again = webmap::AccessToken::loadOrCreate(m_path, false, error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), first->text());

    // The owner's token stays usable once it is loosened. Loading succeeds and puts the mode back
    // to private instead of refusing.
    widen(m_path);
    EXPECT_FALSE(privateToUser(m_path));
    EXPECT_TRUE(webmap::AccessToken::loadOrCreate(m_path, false, error));
    EXPECT_TRUE(privateToUser(m_path));

    const auto renewed = webmap::AccessToken::loadOrCreate(m_path, true, error);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->text(), first->text());
    EXPECT_EQ(stored(), renewed->text());
    EXPECT_TRUE(privateToUser(m_path));
}

TEST_F(AccessTokenTest, aFileThatHoldsNoReadableTokenStopsTheStartUntilRenewed)
{
    const std::string good = "0123456789abcdef0123456789abcdef";
    const std::filesystem::path elsewhere = m_dir / "elsewhere";
    std::ofstream(elsewhere) << good << '\n';
    auto write = [&](const std::string &content) {
        std::ofstream(m_path, std::ios::binary) << content;
    };
    // usable tells whether a plain load returns the good token. renewable tells whether a load
    // with renew set succeeds on what the case left.
    struct Case
    {
        const char *name;
        std::function<void()> make;
        bool usable;
        bool renewable;
    };
    const std::vector<Case> cases = {
#ifndef _WIN32
        // Links, pipes, devices and modes are what a Unix user or another program may put in the
        // token's place; Windows has none of them for its users.
        {"a link to a token", [&] { std::filesystem::create_symlink(elsewhere, m_path); }, false,
         true},
        {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", m_path); },
         false, true},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(m_path.c_str(), 0600), 0); }, false, true},
        // Mode 000 keeps out everyone but root, and root reads it as it reads any file of the
        // user's: the mode then is mended to 0600. For anyone else it stops the start (below).
        {"mode 000",
         [&] {
             // Root can still read a file with mode 000, so this case counts as usable only when
             // the effective uid is 0.
             write(good + "\n");
             ::chmod(m_path.c_str(), 0);
         },
         ::geteuid() == 0, true},
#endif
        {"a folder", [&] { std::filesystem::create_directory(m_path); }, false, false},
        {"CRLF", [&] { write(good + "\r\n"); }, true, true},
        {"too long", [&] { write(good + good + good); }, false, true},
        {"one digit more", [&] { write(good + "0\n"); }, false, true},
        {"upper case", [&] { write("0123456789ABCDEF0123456789ABCDEF\n"); }, false, true},
        {"empty", [&] { write(""); }, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty token folder. remove_all deletes a link itself and not
        // what it points to, so elsewhere survives.
        std::filesystem::remove_all(m_path.parent_path());
        std::filesystem::create_directories(m_path.parent_path());
        c.make();
        std::string error;
        const auto token = webmap::AccessToken::loadOrCreate(m_path, false, error);
        if (c.usable) {
            ASSERT_TRUE(token) << error;
            EXPECT_EQ(token->text(), good);
            EXPECT_TRUE(privateToUser(m_path));
        } else {
            EXPECT_FALSE(token);
            // The refusal must tell the user both which file is at fault and the option that
            // renews it.
            EXPECT_NE(error.find(m_path.string()), std::string::npos) << error;
            EXPECT_NE(error.find("--new-token"), std::string::npos) << error;
        }
        const auto renewed = webmap::AccessToken::loadOrCreate(m_path, true, error);
        EXPECT_EQ(renewed.has_value(), c.renewable) << error;
        if (renewed) {
            EXPECT_EQ(stored(), renewed->text());
            EXPECT_TRUE(privateToUser(m_path));
        }
        // After either call, whether it succeeded or not, no file named the token path plus .new
        // is left behind.
        EXPECT_FALSE(std::filesystem::exists(m_path.string() + ".new"));
        // What the link pointed to is left alone.
        std::ifstream in(elsewhere);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, good);
    }
}

#ifndef _WIN32
TEST_F(AccessTokenTest, aTokenFileItsOwnUserCannotReadStopsTheStart)
{
    const std::string good = "0123456789abcdef0123456789abcdef";
    std::filesystem::create_directories(m_path.parent_path());
    std::ofstream(m_path) << good << '\n';
    ::chmod(m_path.c_str(), 0);
    auto refused = [&] {
        std::string error;
        const auto token = webmap::AccessToken::loadOrCreate(m_path, false, error);
        return !token && error.find(m_path.string()) != std::string::npos &&
               error.find("--new-token") != std::string::npos;
    };
    if (::geteuid() != 0) {
        EXPECT_TRUE(refused());
    } else {
        // Root reads any file; the user who owns it does not, so a child becomes that user.
        constexpr uid_t nobody = 65534;
        // The file goes to uid 65534 so that the child, once it has become that user, is the owner
        // who cannot read it.
        ASSERT_EQ(::chown(m_path.c_str(), nobody, nobody), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group is changed first, because once setuid drops root the process may no longer
            // call setgid.
            const bool dropped = ::setgid(nobody) == 0 && ::setuid(nobody) == 0;
            ::_exit(dropped && refused() ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    // Neither replaced nor mended behind the user's back.
    struct stat st
    {
    };
    ASSERT_EQ(::stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0u);
    // A size of 33 is the 32 characters plus the newline, so the file was not rewritten.
    EXPECT_EQ(st.st_size, 33);
}
#endif

TEST_F(AccessTokenTest, matchesOnlyItself)
{
    const auto token = webmap::AccessToken::generate();
    ASSERT_TRUE(token);
    const std::string t = token->text();
    EXPECT_TRUE(token->matches(t));
    std::string lastDiffers = t;
    // The last character is flipped to a different digit, and the first one below, so exactly one
    // end differs. A comparison that skips either end would fail here.
    lastDiffers.back() = lastDiffers.back() == '0' ? '1' : '0';
    std::string firstDiffers = t;
    firstDiffers.front() = firstDiffers.front() == '0' ? '1' : '0';
    // Also refused: the empty string, one character short, one character too long, and 32 NUL
    // bytes of the right length.
    for (const std::string &other : {std::string(), t.substr(0, 31), t + "0", lastDiffers,
                                     firstDiffers, std::string(32, '\0')}) {
        EXPECT_FALSE(token->matches(other));
    }
    // 128 random bits: a thousand draws never repeat.
    std::set<std::string> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(webmap::AccessToken::generate()->text());
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
