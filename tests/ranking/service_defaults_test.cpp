// The installed service's defaults file as a shell reads it, and the default database each
// command takes from it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "ranking/program/service_defaults.h"

namespace pokoran::ranking {
namespace {

using namespace std::string_literals;

class DefaultsFileTest : public ::testing::Test {
  protected:
    ~DefaultsFileTest() override { std::filesystem::remove_all(directory_); }
    std::filesystem::path Write(const std::string& text) {
        const std::filesystem::path file = directory_ / "pokoran-ranking";
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

    std::filesystem::path directory_ = [] {
        char pattern[] = "/tmp/pokoran-defaults-XXXXXX";
        return std::filesystem::path(::mkdtemp(pattern));
    }();
};

TEST_F(DefaultsFileTest, DatabaseIsReadAsAShellWouldAssignItAndAnythingElseIsSkipped) {
    struct Case {
        std::string Text;
        std::optional<std::string> Expected;
    };
    const Case cases[] = {
        {"DATABASE=sqlite:/var/lib/x/ranking.db\n", "sqlite:/var/lib/x/ranking.db"},
        {"# the service's database\nLISTEN=0.0.0.0:80\nDATABASE=sqlite:/a.db", "sqlite:/a.db"},
        {"  DATABASE=sqlite:/a.db   # as packaged\r\n", "sqlite:/a.db"},
        {"DATABASE=\"postgresql://u@/db?host=/run/postgresql\"",
         "postgresql://u@/db?host=/run/postgresql"},
        {"DATABASE='sqlite:/a b/\"r\".db'", "sqlite:/a b/\"r\".db"},
        {"DATABASE=\"sqlite:/\\\"q\\\" \\\\ $x\"", "sqlite:/\"q\" \\ $x"},
        {"DATABASE=sqlite:'/a b'\"/c\".db", "sqlite:/a b/c.db"},
        {"DATABASE=sqlite:/a#b.db", "sqlite:/a#b.db"},
        {"DATABASE=", ""},
        // The last assignment counts; what is no assignment changes nothing.
        {"DATABASE=sqlite:/a.db\nDATABASE=sqlite:/b.db\n", "sqlite:/b.db"},
        {"DATABASE=sqlite:/a.db\n#DATABASE=sqlite:/b.db\n", "sqlite:/a.db"},
        {"DATABASE=sqlite:/a.db\nDATABASE=\"sqlite:/b.db\n", "sqlite:/a.db"},
        {"DATABASE=sqlite:/a.db\nDATABASE='sqlite:/b.db\n", "sqlite:/a.db"},
        {"DATABASE=sqlite:/a.db\nDATABASE=sqlite:/b.db sqlite:/c.db\n", "sqlite:/a.db"},
        {"DATABASE=sqlite:/a.db\nDATABASE=$(rm -rf /tmp/x)\n", "sqlite:/a.db"},
        {"DATABASE=sqlite:/a.db\nDATABASE=`id`\nDATABASE=x;id\nDATABASE=x\\\n", "sqlite:/a.db"},
        {"#DATABASE=sqlite:/a.db\n", std::nullopt},
        {"DATABASE = sqlite:/a.db\n", std::nullopt},
        {"DATABASES=sqlite:/a.db\nMY_DATABASE=sqlite:/b.db\ndatabase=sqlite:/c.db\n", std::nullopt},
        {"", std::nullopt},
        {"\0\xff\xfe=\"\n\"DATABASE\n=\n'"s, std::nullopt},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(DefaultsFileValue(Write(test.Text), "DATABASE"), test.Expected) << test.Text;
    }
    // Odd bytes, a line far longer than any, and an endless quote: skipped without harm.
    const std::string odd = "DATABASE=sqlite:/a.db\n\0\0\xc3\x28\n"s + std::string(200000, '"') +
                            "\nDATABASE=\"" + std::string(300000, 'x');
    EXPECT_EQ(DefaultsFileValue(Write(odd), "DATABASE"), "sqlite:/a.db");
}

TEST_F(DefaultsFileTest, AFileThatCannotBeReadSetsNothing) {
    EXPECT_EQ(DefaultsFileValue(directory_ / "missing", "DATABASE"), std::nullopt);
    EXPECT_EQ(DefaultsFileValue(directory_, "DATABASE"), std::nullopt);  // a directory
}

TEST_F(DefaultsFileTest, TheDefaultDatabaseIsTheWorkingDirectorysInTheBuildTreeElseTheServices) {
    const std::filesystem::path state = "/var/lib/pokoran-ranking";
    struct Case {
        bool FromBuildTree;
        std::optional<std::string> File;  // none: no file
        std::string Expected;
    };
    const Case cases[] = {
        {true, "DATABASE=postgresql://u@/db\n", "sqlite:ranking.db"},
        {true, std::nullopt, "sqlite:ranking.db"},
        {false, "DATABASE=postgresql://u@/db\n", "postgresql://u@/db"},
        {false, "DATABASE=\n", "sqlite:/var/lib/pokoran-ranking/ranking.db"},
        {false, "LISTEN=127.0.0.1:8080\n", "sqlite:/var/lib/pokoran-ranking/ranking.db"},
        {false, std::nullopt, "sqlite:/var/lib/pokoran-ranking/ranking.db"},
    };
    for (const Case& test : cases) {
        const std::filesystem::path file = test.File ? Write(*test.File) : directory_ / "missing";
        EXPECT_EQ(DefaultDatabaseAddress(test.FromBuildTree, file, state), test.Expected)
            << test.FromBuildTree << " " << test.File.value_or("(no file)");
    }
}

}  // namespace
}  // namespace pokoran::ranking
