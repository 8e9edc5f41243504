/*
 * Tests the .env parser and loader. A table of texts goes to parse_env_text, each with the
 * expected ordered entries, or nullopt when the file is rejected whole. A temporary-folder fixture
 * then exercises find_env_file and load_env_file. The search goes upward from a start folder and
 * takes the nearest regular file named .env. Loading sets only variables not yet in the
 * environment and applies nothing from a malformed file.
 */
#include "utils/common/env_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace vantic {
namespace {

namespace fs = std::filesystem;

struct ParseCase {
    std::string name;
    std::string text;
    std::optional<EnvEntries> expected;  // none: the file is malformed
};

TEST(ParseEnvText, AcceptsTheUsualFormsAndRejectsMalformedFilesWhole) {
    // A '#' starts a comment only after whitespace. Single quotes are literal, and double quotes
    // allow only the escapes shown and may span lines. A bare "export=" is an ordinary key, and
    // one bad line makes the whole result nullopt.
    const std::vector<ParseCase> cases = {
        {"empty", "", EnvEntries{}},
        {"comments and blank lines", "# top\n\n   \n  # indented\n", EnvEntries{}},
        {"bare values trimmed", "A=1\nB = two words  \nC=\n",
         EnvEntries{{"A", "1"}, {"B", "two words"}, {"C", ""}}},
        {"inline comment after a blank", "A=x # note\nB=x#not-a-comment\nC= # only\n",
         EnvEntries{{"A", "x"}, {"B", "x#not-a-comment"}, {"C", ""}}},
        {"export prefix", "export A=1\nexport  B='2'\nexport=3\n",
         EnvEntries{{"A", "1"}, {"B", "2"}, {"export", "3"}}},
        {"single quotes are literal", "A='x \\n $Y # z'\n", EnvEntries{{"A", "x \\n $Y # z"}}},
        {"double quote escapes", R"(A="say \"hi\"\n\tC:\\dir \$HOME")",
         EnvEntries{{"A", "say \"hi\"\n\tC:\\dir $HOME"}}},
        {"quoted value spanning lines", "KEY=\"-----BEGIN-----\nabc\n-----END-----\"\nB=2\n",
         EnvEntries{{"KEY", "-----BEGIN-----\nabc\n-----END-----"}, {"B", "2"}}},
        {"comment after a quoted value", "A=\"v\"   # why\n", EnvEntries{{"A", "v"}}},
        {"windows line ends and BOM",
         "\xEF\xBB\xBF"
         "A=1\r\nB=\"2\"\r\n",
         EnvEntries{{"A", "1"}, {"B", "2"}}},
        {"dotted and underscored keys", "_a.b_2=v\n", EnvEntries{{"_a.b_2", "v"}}},
        {"duplicate keys kept in order", "A=1\nA=2\n", EnvEntries{{"A", "1"}, {"A", "2"}}},
        {"line without equals sign", "A=1\nJUSTTEXT\n", std::nullopt},
        {"key starting with a digit", "1A=x\n", std::nullopt},
        {"key with a dash", "MY-KEY=x\n", std::nullopt},
        {"missing key", "=x\n", std::nullopt},
        {"unterminated double quote", "A=1\nB=\"open\n", std::nullopt},
        {"unterminated single quote", "B='open\n", std::nullopt},
        {"text after closing quote", "A=\"x\"y\n", std::nullopt},
        {"unknown escape", R"(A="\q")", std::nullopt},
        {"not UTF-8", "A=\xFF\n", std::nullopt},
        {"NUL byte", std::string("A=x\0y\n", 6), std::nullopt},
    };
    for (const auto& c : cases) {
        // EnvEntries keeps duplicates in order, so the comparison also checks order.
        EXPECT_EQ(parse_env_text(c.text), c.expected) << c.name;
    }
}

// A fresh directory tree under the system's temporary folder, removed afterwards.
class EnvFileTree : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces XXXXXX in place, so pattern then names the folder it created.
        std::string pattern = (fs::temp_directory_path() / "qv-env-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "child" / "grandchild");
    }
    // Removes the whole tree, including any .env files a test wrote.
    void TearDown() override { fs::remove_all(root_); }

    void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    fs::path root_;
};

TEST_F(EnvFileTree, NearestFileFromTheStartFolderUpwardsWins) {
    // With none in the tree the search ends wherever it would from above the tree.
    EXPECT_EQ(find_env_file(root_ / "child" / "grandchild"), find_env_file(root_.parent_path()));
    write(root_ / ".env", "QV_ENV_DEPTH=root\n");
    EXPECT_EQ(find_env_file(root_ / "child" / "grandchild"), root_ / ".env");
    write(root_ / "child" / ".env", "QV_ENV_DEPTH=child\n");
    EXPECT_EQ(find_env_file(root_ / "child" / "grandchild"), root_ / "child" / ".env");
    // A folder named ".env" is not the file.
    fs::create_directory(root_ / "child" / "grandchild" / ".env");
    // A directory named .env is skipped, and the search goes on to child.
    EXPECT_EQ(find_env_file(root_ / "child" / "grandchild"), root_ / "child" / ".env");
}

TEST_F(EnvFileTree, LoadingKeepsVariablesAlreadySet) {
    ::setenv("QV_ENV_KEPT", "from the process", 1);
    ::unsetenv("QV_ENV_ADDED");
    write(root_ / ".env", "QV_ENV_KEPT=from the file\nQV_ENV_ADDED=\"added\"\n");

    // child has no file, so the root file is found by searching upward; true means it was loaded.
    EXPECT_TRUE(load_env_file(root_ / "child"));
    EXPECT_STREQ(std::getenv("QV_ENV_KEPT"), "from the process");
    EXPECT_STREQ(std::getenv("QV_ENV_ADDED"), "added");
}

TEST_F(EnvFileTree, MalformedFileIsIgnoredAsAWhole) {
    ::unsetenv("QV_ENV_BEFORE_BAD_LINE");
    write(root_ / ".env", "QV_ENV_BEFORE_BAD_LINE=1\nthis line is not an assignment\n");
    // Returns false for the rejected file, and its valid first line is not applied.
    EXPECT_FALSE(load_env_file(root_ / "child"));
    EXPECT_EQ(std::getenv("QV_ENV_BEFORE_BAD_LINE"), nullptr);
}

}  // namespace
}  // namespace vantic
