#include "webmap/AccessToken.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace {

class AccessTokenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/velmap-token-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_path = m_dir / "velmap" / "token";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string stored() const
    {
        std::ifstream in(m_path);
        std::string line;
        std::getline(in, line);
        return line;
    }
    unsigned mode() const
    {
        struct stat st
        {
        };
        ::stat(m_path.c_str(), &st);
        return st.st_mode & 0777;
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_path;
};

TEST_F(AccessTokenTest, isCreatedPrivateThenReusedUntilRenewed)
{
    std::string error;
    const auto first = webmap::AccessToken::loadOrCreate(m_path, false, error);
    ASSERT_TRUE(first) << error;
    EXPECT_TRUE(webmap::AccessToken::isWellFormed(first->text()));
    EXPECT_EQ(stored(), first->text());
    EXPECT_EQ(mode(), 0600u);

    const auto again = webmap::AccessToken::loadOrCreate(m_path, false, error);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->text(), first->text());

    ::chmod(m_path.c_str(), 0644);
    EXPECT_TRUE(webmap::AccessToken::loadOrCreate(m_path, false, error));
    EXPECT_EQ(mode(), 0600u);

    const auto renewed = webmap::AccessToken::loadOrCreate(m_path, true, error);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->text(), first->text());
    EXPECT_EQ(stored(), renewed->text());
    EXPECT_EQ(mode(), 0600u);
}

TEST_F(AccessTokenTest, anUnusableStoredTokenIsReplaced)
{
    for (const char *content :
         {"", "short", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcdef0"}) {
        SCOPED_TRACE(content);
        std::filesystem::create_directories(m_path.parent_path());
        std::ofstream(m_path) << content << '\n';
        std::string error;
        const auto token = webmap::AccessToken::loadOrCreate(m_path, false, error);
        ASSERT_TRUE(token);
        EXPECT_TRUE(webmap::AccessToken::isWellFormed(token->text()));
        EXPECT_EQ(stored(), token->text());
    }
}

TEST_F(AccessTokenTest, matchesOnlyItself)
{
    const auto token = webmap::AccessToken::generate();
    ASSERT_TRUE(token);
    const std::string t = token->text();
    EXPECT_TRUE(token->matches(t));
    std::string lastDiffers = t;
    lastDiffers.back() = lastDiffers.back() == '0' ? '1' : '0';
    std::string firstDiffers = t;
    firstDiffers.front() = firstDiffers.front() == '0' ? '1' : '0';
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
